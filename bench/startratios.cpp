// lxe_start_ratios: the whole-program figures of `make bench`, each beside a
// floor, in alternating runs (the order flips every round, so drift on a
// shared machine falls on both), medians and their spread:
//
// - start-up: the time from exec to the first mapped window of the real
//   level-xp-editor (config.cfg naming a 250-level server, English captions)
//   and of lxe_bare_window, a 470 x 352 Qt Widgets window with one label in
//   the captions' font that links nothing of the project. The map is seen
//   through the X server itself (MapNotify on the root window), so it needs
//   an X server: `make bench` starts Xvfb for it.
// - peak resident memory (VmHWM from /proc) of both, read when the map is seen;
//   and of `lxe_window_probe editor-load` (250 levels loaded) beside the floor.
// - `expdat show FILE` and `expdat check FILE` on a Level Max 150 file beside
//   `cat FILE` and `lxe_expdat_reader FILE`, a plain C++ reader that prints
//   the same text as `expdat show`.
//
//   lxe_start_ratios --editor PATH --floor PATH --probe PATH --expdat PATH
//                    --reader PATH [--pairs N] [--expdat-pairs N]
#include "benchdata.h"
#include "childprocess.h"
#include "expdatlayout.h"
#include "windowwatcher.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using lxe::bench::Child;
using lxe::bench::ChildEnvironment;
using lxe::bench::Clock;
using lxe::bench::kWindowHeight;
using lxe::bench::kWindowWidth;
using lxe::bench::milliseconds;
using lxe::bench::WindowTimes;
using lxe::bench::WindowWatcher;

constexpr int kWarmUpRounds = 3;

struct Options {
    std::string editor;
    std::string probe;
    std::string expdat;
    std::string reader;
    std::string floor;
    int pairs = 31;
    int expdatPairs = 101;
};

std::optional<Options> parseOptions(int argc, char* argv[]) {
    Options options;
    const std::map<std::string, std::string*> paths{{"--editor", &options.editor},
                                                    {"--probe", &options.probe},
                                                    {"--expdat", &options.expdat},
                                                    {"--reader", &options.reader},
                                                    {"--floor", &options.floor}};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (const auto found = paths.find(name); found != paths.end()) {
            *found->second = argv[i + 1];
        } else if (name == "--pairs") {
            options.pairs = std::max(1, std::atoi(argv[i + 1]));
        } else if (name == "--expdat-pairs") {
            options.expdatPairs = std::max(1, std::atoi(argv[i + 1]));
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || options.editor.empty() || options.probe.empty() ||
        options.expdat.empty() || options.reader.empty() || options.floor.empty()) {
        return std::nullopt;
    }
    return options;
}

// A scratch folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "lxe-start-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Median and quartiles of a sample.
struct Spread {
    double median = 0.0;
    double low = 0.0;  // 25th percentile
    double high = 0.0; // 75th percentile
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&values](double fraction) {
        const double position = fraction * static_cast<double>(values.size() - 1);
        const auto below = static_cast<std::size_t>(position);
        const std::size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - double(below));
    };
    return {at(0.5), at(0.25), at(0.75)};
}

// Measured and floor runs taken in pairs.
struct Pairs {
    std::vector<double> measured;
    std::vector<double> floor;

    std::vector<double> ratios() const {
        std::vector<double> values;
        for (std::size_t i = 0; i < measured.size(); ++i) {
            values.push_back(measured[i] / floor[i]);
        }
        return values;
    }
};

struct Row {
    std::string what;
    std::string floorIs;
    std::string unit;
    Pairs pairs;
    double goal;
};

std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.starts_with("model name")) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown processor";
}

void printRows(const std::vector<Row>& rows) {
    std::printf("| figure | measured: median [quartiles] | floor: median [quartiles] | floor is "
                "| ratio of medians | ratio per pair: median [quartiles] | goal |\n");
    std::printf("|---|---:|---:|---|---:|---:|---|\n");
    for (const Row& row : rows) {
        const Spread measured = spreadOf(row.pairs.measured);
        const Spread floor = spreadOf(row.pairs.floor);
        const Spread ratio = spreadOf(row.pairs.ratios());
        const double ofMedians = measured.median / floor.median;
        std::printf("| %s | %.2f %s [%.2f-%.2f] | %.2f %s [%.2f-%.2f] | %s | %.2fx | %.2fx "
                    "[%.2f-%.2f] | ",
                    row.what.c_str(), measured.median, row.unit.c_str(), measured.low,
                    measured.high, floor.median, row.unit.c_str(), floor.low, floor.high,
                    row.floorIs.c_str(), ofMedians, ratio.median, ratio.low, ratio.high);
        if (row.goal > 0) {
            std::printf("within %.2fx: %s |\n", row.goal, ofMedians <= row.goal ? "met" : "missed");
        } else {
            std::printf("- |\n");
        }
    }
}

// Runs a program to its end with its output thrown away; its wall time in ms.
double timedRun(const std::vector<std::string>& arguments, const ChildEnvironment& environment) {
    Child child(arguments, environment, false);
    const auto status = child.exitStatus(true);
    const Clock::time_point ended = Clock::now();
    if (!status || *status != 0) {
        throw std::runtime_error(arguments.front() + " failed");
    }
    return milliseconds(ended - child.started());
}

std::string outputOf(const std::vector<std::string>& arguments,
                     const ChildEnvironment& environment) {
    Child child(arguments, environment, true);
    std::string text = child.output();
    child.exitStatus(true);
    return text;
}

double peakKiB(const std::vector<std::string>& arguments, const ChildEnvironment& environment) {
    const std::string text = outputOf(arguments, environment);
    const double kib = std::atof(text.c_str());
    if (kib <= 0) {
        throw std::runtime_error(arguments.front() + " printed no peak memory");
    }
    return kib;
}

int run(const Options& options) {
    const ScratchFolder scratch;
    // A 250-level server for the editor, and a Level Max 150 file for expdat.
    const auto& bytes250 = lxe::bench::file250();
    writeFile(scratch.path() / "server/Script/Exp.dat", {bytes250.data(), bytes250.size()});
    const auto bytes150 = lxe::expdat::encodeFile(lxe::bench::table250(), 150, 1, '.');
    if (!bytes150) {
        throw std::runtime_error("cannot encode the Level Max 150 file");
    }
    const std::string file150 = (scratch.path() / "Exp150.dat").string();
    writeFile(file150, {bytes150.value().data(), bytes150.value().size()});
    const std::string config =
        "server path = " + (scratch.path() / "server").string() + "\r\nlangue = en\r\n";
    writeFile(scratch.path() / "config/level-xp-editor/config.cfg", config);
    writeFile(scratch.path() / "program/config.cfg", config);
    const ChildEnvironment environment(scratch.path() / "config");

    WindowWatcher watcher;
    const std::vector<std::string> editor{options.editor};
    const std::vector<std::string> bare{options.floor};
    // When the window was mapped and first drawn, the peak resident memory at
    // the map, and the processor time the program used until its first frame
    // (it is stopped at once), which varies less on a busy machine.
    struct Run {
        WindowTimes times;
        double processor = 0.0;
        double peakMiB = 0.0;
    };
    const auto startOnce = [&](const std::vector<std::string>& arguments) {
        Child child(arguments, environment, false);
        long peakKiB = -1;
        const auto times = watcher.watch(
            child.started(), [&] { return child.exitStatus(false).has_value(); },
            [&] { peakKiB = child.peakResidentKiB(); });
        if (!times || peakKiB <= 0) {
            throw std::runtime_error(arguments.front() + " showed no " +
                                     std::to_string(kWindowWidth) + "x" +
                                     std::to_string(kWindowHeight) + " window");
        }
        return Run{*times, child.stop(), static_cast<double>(peakKiB) / 1024.0};
    };

    const std::string floorIs =
        "lxe_bare_window: a 470x352 Qt Widgets window with one QLabel in "
        "the captions' font, linking Qt6::Widgets and nothing of the project";
    std::vector<Row> rows;
    Row mapped{
        "start-up: exec to the first mapped window, level-xp-editor", floorIs, "ms", {}, 1.05};
    Row painted{"the same, exec to the window's first frame (its first drawing, seen by DAMAGE)",
                "lxe_bare_window",
                "ms",
                {},
                0.0};
    Row processor{"the same, processor time (user and system) until the first frame",
                  "lxe_bare_window",
                  "ms",
                  {},
                  0.0};
    Row memory{"peak resident memory (VmHWM) at the first map, level-xp-editor",
               "lxe_bare_window",
               "MiB",
               {},
               1.05};
    for (int round = -kWarmUpRounds; round < options.pairs; ++round) {
        const bool editorFirst = round % 2 == 0;
        const Run first = startOnce(editorFirst ? editor : bare);
        const Run second = startOnce(editorFirst ? bare : editor);
        if (round < 0) {
            continue;
        }
        const Run& editorRun = editorFirst ? first : second;
        const Run& bareRun = editorFirst ? second : first;
        mapped.pairs.measured.push_back(editorRun.times.mapped);
        mapped.pairs.floor.push_back(bareRun.times.mapped);
        painted.pairs.measured.push_back(editorRun.times.painted);
        painted.pairs.floor.push_back(bareRun.times.painted);
        processor.pairs.measured.push_back(editorRun.processor);
        processor.pairs.floor.push_back(bareRun.processor);
        memory.pairs.measured.push_back(editorRun.peakMiB);
        memory.pairs.floor.push_back(bareRun.peakMiB);
    }
    rows.push_back(mapped);
    rows.push_back(painted);
    rows.push_back(processor);
    rows.push_back(memory);

    // The editor with a table loaded, as its own report gives it, beside the
    // floor's peak at its first map.
    Row loadedMemory{"peak resident memory with 250 levels loaded (lxe_window_probe editor-load)",
                     "lxe_bare_window at its first map",
                     "MiB",
                     {},
                     0.0};
    const std::vector<std::string> loaded{options.probe, "editor-load",
                                          (scratch.path() / "program").string()};
    for (int round = 0; round < options.pairs; ++round) {
        const bool editorFirst = round % 2 == 0;
        double editorPeak = 0.0;
        double floorPeak = 0.0;
        if (editorFirst) {
            editorPeak = peakKiB(loaded, environment) / 1024.0;
            floorPeak = startOnce(bare).peakMiB;
        } else {
            floorPeak = startOnce(bare).peakMiB;
            editorPeak = peakKiB(loaded, environment) / 1024.0;
        }
        loadedMemory.pairs.measured.push_back(editorPeak);
        loadedMemory.pairs.floor.push_back(floorPeak);
    }
    rows.push_back(loadedMemory);

    const std::vector<std::string> show{options.expdat, "show", file150};
    const std::vector<std::string> check{options.expdat, "check", file150};
    const std::vector<std::string> cat{"/bin/cat", file150};
    const std::vector<std::string> reader{options.reader, file150};
    const bool sameText = outputOf(show, environment) == outputOf(reader, environment);
    // Each round runs all four, starting one further along each time.
    const std::array<const std::vector<std::string>*, 4> programs{&show, &check, &cat, &reader};
    std::array<std::vector<double>, 4> times;
    for (int round = -kWarmUpRounds; round < options.expdatPairs; ++round) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const std::size_t which = (i + static_cast<std::size_t>(round + kWarmUpRounds)) % 4;
            const double time = timedRun(*programs[which], environment);
            if (round >= 0) {
                times[which].push_back(time);
            }
        }
    }
    rows.push_back({"expdat show on a Level Max 150 file",
                    "cat of the same file",
                    "ms",
                    {times[0], times[2]},
                    1.3});
    rows.push_back(
        {"expdat check on the same file", "cat of the same file", "ms", {times[1], times[2]}, 1.3});
    rows.push_back({"expdat show",
                    "lxe_expdat_reader: open, read, print the same text",
                    "ms",
                    {times[0], times[3]},
                    0.0});
    rows.push_back({"lxe_expdat_reader", "cat of the same file", "ms", {times[3], times[2]}, 0.0});

    // ld.so lists the libraries a program loads when asked to trace them.
    const std::string libraries =
        outputOf({options.expdat}, environment.withExtra("LD_TRACE_LOADED_OBJECTS=1"));
    const auto libraryCount = std::count(libraries.begin(), libraries.end(), '\n');

    std::printf("\nMachine: %s, %u cores; X server: %s; start-up and memory: %d pairs, "
                "expdat: %d rounds of four, alternating\n\n",
                cpuModel().c_str(), std::thread::hardware_concurrency(), watcher.vendor().c_str(),
                options.pairs, options.expdatPairs);
    printRows(rows);
    std::printf("\nexpdat loads %ld shared objects (ld.so's list: vdso and ld.so included); "
                "lxe_expdat_reader prints %s text as expdat show.\n",
                static_cast<long>(libraryCount), sameText ? "the same" : "NOT the same");
    return sameText ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: lxe_start_ratios --editor PATH --probe PATH --expdat PATH "
                             "--reader PATH --floor PATH [--pairs N] [--expdat-pairs N]\n");
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lxe_start_ratios: %s\n", error.what());
        return 1;
    }
}

// lxe_start_ratios: the whole-program figures of `make bench`, each beside a
// floor, in alternating runs (the order flips every round, so drift on a
// shared machine falls on both), medians and their spread:
//
// - start-up: the time from exec to the first mapped window of the real
//   level-xp-editor (config.cfg naming a 250-level server, English captions)
//   and of `lxe_window_probe bare-text`, a bare 470 x 352 Qt Widgets window
//   with one label, so that both pay for setting up fonts. The map is seen
//   through the X server itself (MapNotify on the root window), so it needs
//   an X server: `make bench` starts Xvfb for it.
// - peak resident memory with 250 levels loaded: `lxe_window_probe
//   editor-load` beside `lxe_window_probe bare-text`, on the same X server.
// - `expdat show FILE` and `expdat check FILE` on a Level Max 150 file beside
//   `cat FILE` and `lxe_expdat_reader FILE`, a plain C++ reader that prints
//   the same text as `expdat show`.
//
//   lxe_start_ratios --editor PATH --probe PATH --expdat PATH --reader PATH
//                    [--pairs N] [--expdat-pairs N]
#include "benchdata.h"
#include "expdatlayout.h"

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
using Clock = std::chrono::steady_clock;

constexpr int kWindowWidth = 470;
constexpr int kWindowHeight = 352;
constexpr int kWarmUpRounds = 3;
constexpr auto kMapTimeout = std::chrono::seconds(20);

struct Options {
    std::string editor;
    std::string probe;
    std::string expdat;
    std::string reader;
    int pairs = 31;
    int expdatPairs = 101;
};

std::optional<Options> parseOptions(int argc, char* argv[]) {
    Options options;
    const std::map<std::string, std::string*> paths{{"--editor", &options.editor},
                                                    {"--probe", &options.probe},
                                                    {"--expdat", &options.expdat},
                                                    {"--reader", &options.reader}};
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
        options.expdat.empty() || options.reader.empty()) {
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

// The environment of every program started here: this one's, on the X
// server's platform (never offscreen), config.cfg looked for in configHome.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const fs::path& configHome) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text = *entry;
            if (!text.starts_with("QT_QPA_PLATFORM=") && !text.starts_with("XDG_CONFIG_HOME=")) {
                texts_.emplace_back(text);
            }
        }
        texts_.push_back("XDG_CONFIG_HOME=" + configHome.string());
        for (std::string& text : texts_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return pointers_.data(); }
    ChildEnvironment withExtra(const std::string& extra) const {
        ChildEnvironment copy = *this;
        copy.texts_.push_back(extra);
        copy.pointers_.clear();
        for (std::string& text : copy.texts_) {
            copy.pointers_.push_back(text.data());
        }
        copy.pointers_.push_back(nullptr);
        return copy;
    }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// A started program; killed and reaped when it goes out of scope, unless
// waited for. Its standard output goes to a pipe when captured, else to
// /dev/null; standard error always to /dev/null.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const ChildEnvironment& environment,
          bool captureOutput) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::array<int, 2> pipeEnds{-1, -1};
        if (captureOutput && ::pipe2(pipeEnds.data(), O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        started_ = Clock::now();
        const int failed =
            ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environment.get());
        posix_spawn_file_actions_destroy(&actions);
        if (pipeEnds[1] >= 0) {
            ::close(pipeEnds[1]);
        }
        output_ = pipeEnds[0];
        if (failed != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + arguments.front() + ": " +
                                     std::strerror(failed));
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    Clock::time_point started() const { return started_; }

    // Everything it writes to standard output, until it closes it.
    std::string output() {
        std::string text;
        std::array<char, 4096> buffer{};
        for (ssize_t got;
             output_ >= 0 && (got = ::read(output_, buffer.data(), buffer.size())) != 0;) {
            if (got < 0 && errno != EINTR) {
                break;
            }
            text.append(buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        }
        return text;
    }

    // Its exit status once it has ended, or nullopt while it runs (or when
    // block, after it ended).
    std::optional<int> exitStatus(bool block) {
        int status = 0;
        rusage usage{};
        const pid_t ended = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
        if (ended != pid_) {
            return std::nullopt;
        }
        pid_ = -1;
        const auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
        cpuMilliseconds_ = ms(usage.ru_utime) + ms(usage.ru_stime);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Ends it now (if it still runs); the processor time it used, user and system.
    double stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            exitStatus(true);
        }
        return cpuMilliseconds_;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    double cpuMilliseconds_ = 0.0;
    Clock::time_point started_;
};

double milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// When a started program's window reached the screen, milliseconds from exec.
struct WindowTimes {
    double mapped = 0.0;  // its first top-level window mapped
    double painted = 0.0; // the first drawing into that window (its first frame)
};

// The X server the windows are shown on, watching its root window for new
// top-level windows and each new window for drawing into it (DAMAGE).
class WindowWatcher {
public:
    WindowWatcher()
        : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        if (xcb_connection_has_error(connection_.get())) {
            throw std::runtime_error("cannot connect to the X server named by DISPLAY");
        }
        const xcb_setup_t* setup = xcb_get_setup(connection_.get());
        root_ = xcb_setup_roots_iterator(setup).data->root;
        vendor_.assign(xcb_setup_vendor(setup),
                       static_cast<std::size_t>(xcb_setup_vendor_length(setup)));
        vendor_ += " " + std::to_string(setup->release_number);
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(connection_.get(), &xcb_damage_id);
        if (damage == nullptr || !damage->present) {
            throw std::runtime_error("the X server has no DAMAGE extension");
        }
        damageNotify_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(connection_.get(),
                                            xcb_damage_query_version(connection_.get(),
                                                                     XCB_DAMAGE_MAJOR_VERSION,
                                                                     XCB_DAMAGE_MINOR_VERSION),
                                            nullptr));
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_.get(), root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_.get());
    }

    const std::string& vendor() const { return vendor_; }

    // When the child's first top-level window, which must be the editor's
    // size, was mapped and first drawn into; nullopt if the child ended
    // first, took too long, or mapped a window of another size (a message
    // box, say).
    std::optional<WindowTimes> watch(Child& child) {
        // Events of earlier runs: a round trip first, so that all have arrived.
        roundTrip();
        while (auto event = pollEvent()) {
        }
        sizes_.clear();
        std::optional<xcb_window_t> shown;
        WindowTimes times;
        const int fd = xcb_get_file_descriptor(connection_.get());
        for (bool ended = false; !ended && Clock::now() - child.started() < kMapTimeout;) {
            // A child that ended may have drawn its window just before: a
            // round trip brings in the events sent until then, looked at once more.
            ended = child.exitStatus(false).has_value();
            if (ended) {
                roundTrip();
            }
            while (auto event = pollEvent()) {
                const double now = milliseconds(Clock::now() - child.started());
                const int type = event->response_type & 0x7f;
                if (type == damageNotify_) {
                    const auto* damage =
                        reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
                    if (shown && damage->drawable == *shown) {
                        times.painted = now;
                        return times;
                    }
                } else if (type == XCB_CREATE_NOTIFY) {
                    // The size of each new top-level window from its creation and later
                    // changes (it may be gone by the time it could be asked), and
                    // any drawing into it from now on.
                    const auto* create =
                        reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
                    sizes_[create->window] = {create->width, create->height};
                    xcb_damage_create(connection_.get(), xcb_generate_id(connection_.get()),
                                      create->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(connection_.get());
                } else if (type == XCB_CONFIGURE_NOTIFY) {
                    const auto* configure =
                        reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
                    sizes_[configure->window] = {configure->width, configure->height};
                } else if (type == XCB_MAP_NOTIFY && !shown) {
                    const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
                    if (map->event != root_ || map->override_redirect) {
                        continue;
                    }
                    const auto size = sizes_.find(map->window);
                    if (size == sizes_.end() ||
                        size->second != std::pair<int, int>(kWindowWidth, kWindowHeight)) {
                        return std::nullopt;
                    }
                    shown = map->window;
                    times.mapped = now;
                }
            }
            if (xcb_connection_has_error(connection_.get())) {
                return std::nullopt;
            }
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 50);
        }
        return std::nullopt;
    }

private:
    void roundTrip() {
        free(xcb_get_input_focus_reply(connection_.get(), xcb_get_input_focus(connection_.get()),
                                       nullptr));
    }

    std::unique_ptr<xcb_generic_event_t, decltype(&free)> pollEvent() {
        return {xcb_poll_for_event(connection_.get()), &free};
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t root_ = 0;
    int damageNotify_ = -1;
    std::string vendor_;
    std::map<xcb_window_t, std::pair<int, int>> sizes_;
};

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
    const std::vector<std::string> bare{options.probe, "bare-text"};
    // When the window was mapped and first drawn, and the processor time the
    // program used until then (it is stopped at once), which varies less on
    // a busy machine.
    struct Run {
        WindowTimes times;
        double processor = 0.0;
    };
    const auto startOnce = [&](const std::vector<std::string>& arguments) {
        Child child(arguments, environment, false);
        const auto times = watcher.watch(child);
        if (!times) {
            throw std::runtime_error(arguments.front() + " showed no " +
                                     std::to_string(kWindowWidth) + "x" +
                                     std::to_string(kWindowHeight) + " window");
        }
        return Run{*times, child.stop()};
    };

    std::vector<Row> rows;
    Row mapped{"start-up: exec to the first mapped window, level-xp-editor",
               "a bare 470x352 Qt Widgets window with one QLabel (lxe_window_probe bare-text)",
               "ms",
               {},
               1.05};
    Row painted{"the same, exec to the window's first frame (its first drawing, seen by DAMAGE)",
                "the bare window with one QLabel",
                "ms",
                {},
                0.0};
    Row processor{"the same, processor time (user and system) until the first frame",
                  "the bare window with one QLabel",
                  "ms",
                  {},
                  0.0};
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
    }
    rows.push_back(mapped);
    rows.push_back(painted);
    rows.push_back(processor);

    Row memory{"peak resident memory with 250 levels loaded (lxe_window_probe editor-load)",
               "the same bare window with one QLabel",
               "MiB",
               {},
               1.05};
    const std::vector<std::string> loaded{options.probe, "editor-load",
                                          (scratch.path() / "program").string()};
    for (int round = 0; round < options.pairs; ++round) {
        const bool editorFirst = round % 2 == 0;
        const double first = peakKiB(editorFirst ? loaded : bare, environment) / 1024.0;
        const double second = peakKiB(editorFirst ? bare : loaded, environment) / 1024.0;
        memory.pairs.measured.push_back(editorFirst ? first : second);
        memory.pairs.floor.push_back(editorFirst ? second : first);
    }
    rows.push_back(memory);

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
                    2.0});
    rows.push_back(
        {"expdat check on the same file", "cat of the same file", "ms", {times[1], times[2]}, 2.0});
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
                             "--reader PATH [--pairs N] [--expdat-pairs N]\n");
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lxe_start_ratios: %s\n", error.what());
        return 1;
    }
}

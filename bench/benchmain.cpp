// lxe_bench: runs the benchmarks (Google Benchmark's usual flags apply), then
// prints each figure beside its floor, measured in the same run, as a
// Markdown table with the machine it ran on.

#include <QApplication>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/sysinfo.h>
#include <thread>

namespace {

// The console report, and each benchmark's real time per iteration in
// nanoseconds: the median when repetitions were asked for.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Each batch goes to the console report first, then its real times are kept per benchmark, so
    // the printed table and the ratio table come from the same runs.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A run that stopped with an error leaves no time behind and makes main return 1.
            if (run.error_occurred) {
                ++errors_;
                continue;
            }
            // Aggregates other than the median (mean, stddev and the like) are dropped. Plain runs
            // keep overwriting each other until a median for that name arrives, and a stored
            // median is never replaced by a later plain run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) {
                continue;
            }
            // Keyed by the name given with ->Name(), the same strings kPairings looks up.
            const std::string& name = run.run_name.function_name;
            if (median || !medians_.count(name)) {
                // The adjusted time is in the run's own unit, so dividing by that unit's
                // multiplier gives seconds: 850 at kMicrosecond is 850 / 1e6 s, or 850000 ns.
                nanoseconds_[name] = run.GetAdjustedRealTime() * 1e9 /
                                     benchmark::GetTimeUnitMultiplier(run.time_unit);
                if (median) {
                    medians_[name] = true;
                }
            }
        }
    }

    // Nullopt when that benchmark did not run, for example when a filter left it out.
    std::optional<double> nanoseconds(const std::string& name) const {
        const auto found = nanoseconds_.find(name);
        return found == nanoseconds_.end() ? std::nullopt : std::optional(found->second);
    }

    // Benchmarks that stopped with an error (a Save that failed, say).
    int errors() const { return errors_; }

private:
    int errors_ = 0;
    std::map<std::string, double> nanoseconds_;
    std::map<std::string, bool> medians_;
};

// Picks the unit by size: 1234567 ns gives "1.23 ms", 850000 gives "850.0 us" and 999 gives "999
// ns".
std::string duration(double nanoseconds) {
    char text[32];
    if (nanoseconds >= 1e6) {
        std::snprintf(text, sizeof text, "%.2f ms", nanoseconds / 1e6);
    } else if (nanoseconds >= 1e3) {
        std::snprintf(text, sizeof text, "%.1f us", nanoseconds / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.0f ns", nanoseconds);
    }
    return text;
}

std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        // rfind from position 0 matches only at the line's start. The name follows the ": " after
        // the key.
        if (line.rfind("model name", 0) == 0) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown processor";
}

struct Pairing {
    const char* measured;
    const char* floor;
    const char* what;
    const char* goal;
};

// Each row divides the first named figure by the second. Both names must match a benchmark's
// ->Name() exactly, and one floor can serve several rows.
constexpr Pairing kPairings[] = {
    {"Decode250", "Decode250Floor",
     "decode a 250-level Exp.dat / std::from_chars of its 753 numbers", "within 2x of the floor"},
    {"Encode250", "Encode250Floor", "encode a 250-level Exp.dat / std::to_chars of its numbers",
     "-"},
    {"ListFill250", "ListFill250Floor",
     "250 list lines made and put into the list / 250 fixed strings into a bare QListWidget", "-"},
    {"ListFillShown250", "ListFillShown250Floor", "the same, laid out and painted (offscreen)",
     "-"},
    {"ListFillShown250Uniform", "ListFillShown250Floor",
     "the same with uniform item sizes set on the list / the bare list as above", "-"},
    {"SpinClickRebuild250", "ListFillShown250Floor",
     "list rebuild after a spin-button click / fixed strings, laid out and painted", "under 1 ms"},
    {"SpinClickRebuild250Uniform", "ListFillShown250Floor",
     "the same with uniform item sizes set on the list / the bare list as above", "under 1 ms"},
    {"Save250", "Save250NoFlush",
     "whole Save (no Reload) with the flushes / with fsync and fdatasync skipped", "-"},
    {"Reload250", "Decode250",
     "whole Reload through the window (read, decode, list, paint) / decoding alone", "under 1 ms"},
    {"SpinClickWindow250", "ListFillShown250Floor",
     "spin-button click through the window / fixed strings, laid out and painted", "under 1 ms"},
};

void printRatios(const CollectingReporter& reporter) {
    // totalram counts units of mem_unit bytes, so the product over 2^30 gives GiB. __VERSION__ is
    // the compiler's version string.
    struct sysinfo memory {};
    ::sysinfo(&memory);
    std::printf("\nMachine: %s, %u cores, %.0f GiB; Qt %s; %s\n\n", cpuModel().c_str(),
                std::thread::hardware_concurrency(),
                static_cast<double>(memory.totalram) * memory.mem_unit / (1 << 30), qVersion(),
                __VERSION__);
    std::printf("| figure / floor | measured | floor | ratio | goal |\n");
    std::printf("|---|---:|---:|---:|---|\n");
    for (const Pairing& pairing : kPairings) {
        const auto measured = reporter.nanoseconds(pairing.measured);
        const auto floor = reporter.nanoseconds(pairing.floor);
        if (!measured || !floor) {
            continue; // filtered out of this run
        }
        // Ratio is measured over floor: 1.6 ms against 0.8 ms prints 2.00x.
        std::printf("| %s | %s | %s | %.2fx | %s |\n", pairing.what, duration(*measured).c_str(),
                    duration(*floor).c_str(), *measured / *floor, pairing.goal);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen is the default so widgets need no display. A platform the caller set is kept, and
    // it must be set before QApplication exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Initialize removes the benchmark flags from argc and argv, so QApplication sees only what is
    // left. Any flag neither one knows exits with 2.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    // The QApplication must outlive every benchmark run, because the benchmarks create widgets.
    QApplication application(argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios(reporter);
    return reporter.errors() == 0 ? 0 : 1;
}

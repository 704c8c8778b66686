// Kill-during-save trials: again and again, a child process runs a whole Save
// of a 250-level table (the bytes from the editor's boxes, then the backup and
// the atomic replace) on a scratch server folder, and is killed with SIGKILL
// at a random moment. After each kill, Exp.dat must hold exactly the old bytes
// or exactly the new ones, never be missing; the old bytes must be whole in
// Exp.dat or in Exp.dat.sav, and once Exp.dat holds the new bytes, Exp.dat.sav
// must hold the old ones; every version kept in the history must be whole; the backup the trial
// started with must be whole as Exp.dat.sav or set aside beside it, unless Exp.dat was replaced.
// What a kill leaves behind is for the next save to clear: the trials leave it there, and a last
// uninterrupted save must leave nothing but the two files.
//
//   lxe_killsave [--trials N] [--seed S] [--folder DIR]
//
// The scratch folder is made under DIR (default: the system's temporary
// folder) and removed at the end. Exit status 0 when every trial passed.

#include "editsession.h"
#include "expdatfile.h"
#include "trialfiles.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace lxe;
using namespace lxe::trials;
using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::microseconds;

struct Options {
    int trials = 500;
    std::uint64_t seed = 0;
    fs::path folder = fs::temp_directory_path();
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    options.seed = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--trials") {
            options.trials = std::atoi(value);
        } else if (name == "--seed") {
            options.seed = std::strtoull(value, nullptr, 10);
        } else if (name == "--folder") {
            options.folder = value;
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || options.trials < 1) {
        return std::nullopt;
    }
    return options;
}

// A scratch server folder with its Script folder, removed when done.
class ScratchServer {
public:
    explicit ScratchServer(const fs::path& parent) {
        std::string pattern = (parent / "lxe-killsave-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
            fs::create_directory(script());
        }
    }
    ~ScratchServer() {
        if (!root_.empty()) {
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }
    ScratchServer(const ScratchServer&) = delete;
    ScratchServer& operator=(const ScratchServer&) = delete;

    bool ok() const { return !root_.empty() && fs::is_directory(script()); }
    fs::path script() const { return root_ / "Script"; }
    fs::path file() const { return script() / "Exp.dat"; }
    fs::path backup() const { return script() / "Exp.dat.sav"; }
    // Where a save keeps the previous backup until Exp.dat is replaced.
    fs::path previousBackup() const { return script() / "Exp.dat.sav.lxe-prev"; }

private:
    fs::path root_;
};

// Runs Save in a child: the bytes from the boxes, then the backup and the replace.
[[noreturn]] void saveInChild(const ScratchServer& server, int tableSeed) {
    editor::EditSession session('.');
    expdat::LoadedTable edited;
    edited.table = table250(tableSeed);
    edited.levelMax = 250;
    if (const auto adopted = session.adopt(server.file().string(), edited); !adopted) {
        std::fprintf(stderr, "child: %s\n", adopted.error().message.c_str());
        ::_exit(3);
    }
    const auto saved = session.save();
    if (!saved) {
        std::fprintf(stderr, "child: %s\n", saved.error().message.c_str());
        ::_exit(2);
    }
    ::_exit(0);
}

struct ChildEnd {
    bool killed = false;
    int exitCode = 0;
    Microseconds lifetime{};
};

// Starts a Save and, unless killAfter is empty, kills it after that long.
std::optional<ChildEnd> runSave(const ScratchServer& server, int tableSeed,
                                std::optional<Microseconds> killAfter) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        saveInChild(server, tableSeed);
    }
    if (killAfter) {
        std::this_thread::sleep_until(start + *killAfter);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return std::nullopt;
    }
    ChildEnd end;
    end.lifetime = std::chrono::duration_cast<Microseconds>(Clock::now() - start);
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

// The durations of the latest uninterrupted saves.
class SaveTimes {
public:
    void add(Microseconds lifetime) {
        latest_.push_back(lifetime);
        if (latest_.size() > kKept) {
            latest_.pop_front();
        }
        shortest_ = std::min(shortest_, lifetime);
        longest_ = std::max(longest_, lifetime);
    }
    // A little more than the median of the latest ones.
    Microseconds window() const {
        std::vector<Microseconds> sorted(latest_.begin(), latest_.end());
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const Microseconds median = sorted[sorted.size() / 2];
        return median + median / 10;
    }
    Microseconds shortest() const { return shortest_; }
    Microseconds longest() const { return longest_; }

private:
    static constexpr std::size_t kKept = 15;
    std::deque<Microseconds> latest_;
    Microseconds shortest_ = Microseconds::max();
    Microseconds longest_{0};
};

// A version in the history that is not one of the known whole files, or "".
std::string brokenVersion(const ScratchServer& server, const std::vector<KnownFile>& known) {
    const auto versions = expdat::listHistory(server.file().string());
    if (!versions) {
        return versions.error().message;
    }
    for (const expdat::Version& version : versions.value()) {
        const std::string name = identify(readWhole(version.path), known);
        if (name != known[0].name && name != known[1].name && name != known[2].name) {
            return version.path + " is " + name;
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--trials N] [--seed S] [--folder DIR]\n", argv[0]);
        return 2;
    }
    ScratchServer server(options->folder);
    if (!server.ok()) {
        std::fprintf(stderr, "cannot make a scratch folder under %s\n", options->folder.c_str());
        return 2;
    }

    // Two whole files that take turns as the old and the new Exp.dat, and a
    // stale backup that a trial may start with.
    const KnownFile first{"table A", saveBytes250(1)};
    const KnownFile second{"table B", saveBytes250(2)};
    const KnownFile staleBackup{"the stale backup", saveBytes250(3)};
    if (first.bytes.empty() || second.bytes.empty() || !writeWhole(server.file(), first.bytes)) {
        std::fprintf(stderr, "cannot lay out the scratch server in %s\n", server.script().c_str());
        return 2;
    }
    const std::vector<KnownFile> known{first, second, staleBackup};
    bool oldIsFirst = true;

    // How long an uninterrupted Save takes here, from the latest of those run
    // before the trials and after every tenth: kills are spread over a little
    // more than their median, so they land in every step of a Save.
    SaveTimes times;
    const auto timeSave = [&] {
        const auto end = runSave(server, oldIsFirst ? 2 : 1, std::nullopt);
        if (!end || end->killed || end->exitCode != 0) {
            return false;
        }
        times.add(end->lifetime);
        oldIsFirst = !oldIsFirst;
        return true;
    };
    for (int i = 0; i < 15; ++i) {
        if (!timeSave()) {
            std::fprintf(stderr, "an uninterrupted Save failed in %s\n", server.script().c_str());
            return 1;
        }
    }

    std::mt19937_64 random(options->seed);
    std::map<std::string, int> outcomes;
    int passed = 0;
    int failed = 0;
    int strays = 0;

    for (int trial = 1; trial <= options->trials; ++trial) {
        if (trial % 10 == 0 && !timeSave()) {
            std::fprintf(stderr, "an uninterrupted Save failed in %s\n", server.script().c_str());
            return 1;
        }
        const KnownFile& oldFile = oldIsFirst ? first : second;
        const KnownFile& newFile = oldIsFirst ? second : first;
        // Odd trials start without a backup, even ones with a stale one.
        const bool startsWithBackup = trial % 2 == 0;
        std::error_code ignored;
        fs::remove(server.backup(), ignored);
        if (startsWithBackup && !writeWhole(server.backup(), staleBackup.bytes)) {
            std::fprintf(stderr, "cannot write the stale backup\n");
            return 1;
        }

        const Microseconds window = times.window();
        const Microseconds killAfter{
            std::uniform_int_distribution<long long>(0, window.count())(random)};
        const auto end = runSave(server, oldIsFirst ? 2 : 1, killAfter);
        if (!end) {
            std::fprintf(stderr, "cannot start or reap the child process\n");
            return 1;
        }

        const std::string file = identify(readWhole(server.file()), known);
        const std::string backup = identify(readWhole(server.backup()), known);
        const std::string setAside = identify(readWhole(server.previousBackup()), known);
        const std::string backupBefore = startsWithBackup ? staleBackup.name : "missing";
        const bool previousBackupWhole = backupBefore == "missing" || backup == backupBefore ||
                                         setAside == backupBefore || file == newFile.name;
        std::string problem;
        std::string outcome;
        if (!end->killed && end->exitCode != 0) {
            problem = "the Save failed by itself (exit code " + std::to_string(end->exitCode) + ")";
        } else if (file != oldFile.name && file != newFile.name) {
            problem = "Exp.dat is " + file;
        } else if (file != oldFile.name && backup != oldFile.name) {
            problem = "the loaded bytes are whole in neither Exp.dat nor Exp.dat.sav";
        } else if (!previousBackupWhole) {
            problem = "the backup the save started with is lost; Exp.dat.sav is " + backup;
        } else if (const std::string broken = brokenVersion(server, known); !broken.empty()) {
            problem = "a kept version is not a whole file: " + broken;
        } else if (file == newFile.name && backup != oldFile.name) {
            problem = "Exp.dat holds the new bytes but Exp.dat.sav is " + backup;
        } else if (!end->killed && file != newFile.name) {
            problem = "the Save finished but Exp.dat holds the old bytes";
        } else if (!end->killed) {
            outcome = "the Save finished before the kill";
        } else if (file == newFile.name) {
            outcome = "killed after Exp.dat was replaced";
        } else if (backup == oldFile.name) {
            outcome = "killed after the backup, before the replace";
        } else {
            outcome = "killed before the backup was in place";
        }

        strays += static_cast<int>(strayFiles(server.script()).size());
        if (problem.empty()) {
            ++passed;
            ++outcomes[outcome];
        } else {
            ++failed;
            std::printf("trial %d (killed after %lld us): %s; Exp.dat.sav is %s\n", trial,
                        static_cast<long long>(killAfter.count()), problem.c_str(), backup.c_str());
            // Go on from whole files, so later trials still mean something.
            if (!writeWhole(server.file(), oldFile.bytes)) {
                return 1;
            }
            continue;
        }
        if (file == newFile.name) {
            oldIsFirst = !oldIsFirst;
        }
    }

    // The next save clears what the kills left.
    if (!timeSave()) {
        std::fprintf(stderr, "the save after the trials failed in %s\n", server.script().c_str());
        return 1;
    }
    const auto leftovers = strayFiles(server.script());
    for (const std::string& name : leftovers) {
        ++failed;
        std::printf("left after the next save: %s\n", name.c_str());
    }

    std::printf("Kill-during-save trials in %s, seed %llu\n", server.script().c_str(),
                static_cast<unsigned long long>(options->seed));
    std::printf("  an uninterrupted Save of 250 levels took %.2f to %.2f ms; the last kills came"
                " within %.2f ms\n",
                times.shortest().count() / 1000.0, times.longest().count() / 1000.0,
                times.window().count() / 1000.0);
    for (const auto& [outcome, count] : outcomes) {
        std::printf("  %-46s %5d\n", outcome.c_str(), count);
    }
    std::printf("  %-46s %5d\n", "leftovers of kills seen (cleared by the next save)", strays);
    std::printf("kill trials: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

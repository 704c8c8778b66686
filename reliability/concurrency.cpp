// Concurrency trial: round after round, several `expdat set FILE LEVEL=XP`
// processes (every other one with --wait 0) and one editing session without
// a window (in a child process: load, a pause, store, save) edit one Exp.dat
// at the same moment, each a level and value of its own. Afterwards every
// edit that reported success must be in the file, every other one must have
// been refused with a message on standard error naming the file and be absent
// from it, the levels nobody edited must hold their old values, Exp.dat.sav
// must be a whole file that loads, so must every version in the history, and
// no temporary file may be left in the folder.
//
//   lxe_concurrency [--rounds N] [--setters K] [--seed S] [--folder DIR] [--expdat PROGRAM]
//
// The scratch folder is made under DIR (default: the system's temporary
// folder) and removed at the end. Exit status 0 when no round broke a rule.

#include "editsession.h"
#include "expdatfile.h"
#include "trialfiles.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef LXE_EXPDAT_PROGRAM
#define LXE_EXPDAT_PROGRAM "expdat"
#endif

namespace {

using namespace lxe;
using namespace lxe::trials;

constexpr int kLevelMax = 50;
// How long the session's save waits for a save of expdat to end: short, so
// that a refusal for the lock happens too.
constexpr std::chrono::milliseconds kSessionLockWait{20};

struct Options {
    int rounds = 30;
    int setters = 4;
    std::uint64_t seed = 0;
    fs::path folder = fs::temp_directory_path();
    std::string expdat = LXE_EXPDAT_PROGRAM;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    options.seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (argc % 2 == 0) {
        return std::nullopt;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--rounds") {
            options.rounds = std::atoi(value);
        } else if (name == "--setters") {
            options.setters = std::atoi(value);
        } else if (name == "--seed") {
            options.seed = std::strtoull(value, nullptr, 10);
        } else if (name == "--folder") {
            options.folder = value;
        } else if (name == "--expdat") {
            options.expdat = value;
        } else {
            return std::nullopt;
        }
    }
    // Level 40 is the session's; the setters take 2, 5, 8, ...
    if (options.rounds < 1 || options.setters < 1 || options.setters > 12) {
        return std::nullopt;
    }
    return options;
}

// A scratch folder with Script/ for the file and logs/ for what the editors print.
class Scratch {
public:
    explicit Scratch(const fs::path& parent) {
        std::string pattern = (parent / "lxe-concurrency-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
            std::error_code ignored;
            fs::create_directory(script(), ignored);
            fs::create_directory(logs(), ignored);
        }
    }
    ~Scratch() {
        if (!root_.empty()) {
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool ok() const {
        return !root_.empty() && fs::is_directory(script()) && fs::is_directory(logs());
    }
    fs::path script() const { return root_ / "Script"; }
    fs::path logs() const { return root_ / "logs"; }
    fs::path file() const { return script() / "Exp.dat"; }
    fs::path backup() const { return script() / "Exp.dat.sav"; }

private:
    fs::path root_;
};

// One editor of a round: which level it sets to which value, and how it ended.
struct Editor {
    std::string name;
    int level = 0;
    long value = 0;
    bool waitsForLock = true;
    pid_t pid = -1;
    fs::path errors;
    int exitCode = -1;
};

// Exit codes of the session's child.
constexpr int kSessionSaved = 0;
constexpr int kSessionRefused = 1; // changed on disk since its load
constexpr int kSessionLocked = 4;  // the folder stayed locked for kSessionLockWait
constexpr int kSessionFailed = 5;  // anything else

// A pipe nobody writes to: children read from it until the parent closes its
// write end, so that all of them start at once.
struct Gate {
    int readEnd = -1;
    int writeEnd = -1;
};

void waitAtGate(const Gate& gate) {
    ::close(gate.writeEnd);
    char byte = 0;
    while (::read(gate.readEnd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(gate.readEnd);
}

void redirect(const fs::path& path, int target) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::dup2(fd, target);
        ::close(fd);
    }
}

pid_t startSetter(const Options& options, const Scratch& scratch, const Editor& editor,
                  const Gate& gate) {
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    redirect(scratch.logs() / (editor.name + ".out"), STDOUT_FILENO);
    redirect(editor.errors, STDERR_FILENO);
    waitAtGate(gate);
    const std::string file = scratch.file().string();
    const std::string edit = std::to_string(editor.level) + "=" + std::to_string(editor.value);
    // Every other one does not wait for the lock: it is refused while another
    // save runs.
    const char* wait = editor.waitsForLock ? "10" : "0";
    ::execl(options.expdat.c_str(), "expdat", "set", "--wait", wait, file.c_str(), edit.c_str(),
            static_cast<char*>(nullptr));
    std::fprintf(stderr, "cannot start %s\n", options.expdat.c_str());
    ::_exit(127);
}

// The window's way: load without the lock, a pause as a person takes, the
// edit typed into the XP Level box, then Save.
pid_t startSession(const Scratch& scratch, const Editor& editor, const Gate& gate,
                   std::chrono::microseconds pause) {
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    redirect(editor.errors, STDERR_FILENO);
    waitAtGate(gate);
    editor::EditSession session('.');
    const std::string file = scratch.file().string();
    if (const auto loaded = session.reload(file); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().message.c_str());
        ::_exit(kSessionFailed);
    }
    std::this_thread::sleep_for(pause);
    if (const auto stored = session.setExperience(editor.level, static_cast<double>(editor.value));
        !stored) {
        std::fprintf(stderr, "%s\n", stored.error().message.c_str());
        ::_exit(kSessionFailed);
    }
    editor::SaveOptions options;
    options.lockWait = kSessionLockWait;
    const auto saved = session.save(options);
    if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().message.c_str());
        const ErrorCode code = saved.error().code;
        ::_exit(code == ErrorCode::ChangedOnDisk ? kSessionRefused
                : code == ErrorCode::Locked      ? kSessionLocked
                                                 : kSessionFailed);
    }
    ::_exit(kSessionSaved);
}

std::string textOf(const fs::path& path) {
    const auto bytes = readWhole(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

struct Tally {
    int setsSaved = 0;
    int setsRefused = 0;
    int sessionSaved = 0;
    int sessionRefusedChanged = 0;
    int sessionRefusedLocked = 0;
    int violations = 0;
};

// Runs one round; returns its violations as lines. `window` is how long the
// editors of the last round took: the session's pause between its load and
// its save is drawn from it, so that its save lands before, between and
// during those of expdat.
std::vector<std::string> runRound(const Options& options, const Scratch& scratch, int round,
                                  std::mt19937_64& random, Tally& tally,
                                  std::chrono::microseconds& window) {
    std::vector<std::string> problems;
    std::error_code ignored;
    fs::remove(scratch.backup(), ignored);
    const LevelTable original = table250(round);
    const auto start = editor::saveBytes(original, std::to_string(kLevelMax), "1", '.');
    if (!start || !writeWhole(scratch.file(), start.value())) {
        return {"cannot lay out Exp.dat"};
    }

    std::vector<Editor> editors;
    for (int i = 0; i < options.setters; ++i) {
        Editor setter;
        setter.name = "expdat-set-" + std::to_string(i + 1);
        setter.level = 2 + 3 * i;
        setter.value = 1'000'000L * (i + 1) + round;
        setter.waitsForLock = i % 2 == 0;
        setter.errors = scratch.logs() / (setter.name + ".err");
        editors.push_back(setter);
    }
    Editor session;
    session.name = "session";
    session.level = 40;
    session.value = 77'000'000L + round;
    session.errors = scratch.logs() / "session.err";
    editors.push_back(session);

    int ends[2];
    if (::pipe(ends) != 0) {
        return {"cannot make a pipe"};
    }
    const Gate gate{ends[0], ends[1]};
    const std::chrono::microseconds pause{
        std::uniform_int_distribution<long long>(0, window.count())(random)};
    for (Editor& editor : editors) {
        editor.pid = editor.name == "session" ? startSession(scratch, editor, gate, pause)
                                              : startSetter(options, scratch, editor, gate);
        if (editor.pid < 0) {
            problems.push_back("cannot start " + editor.name);
        }
    }
    const auto opened = std::chrono::steady_clock::now();
    ::close(gate.readEnd);
    ::close(gate.writeEnd); // all of them go at once
    for (Editor& editor : editors) {
        int status = 0;
        if (editor.pid > 0 && ::waitpid(editor.pid, &status, 0) == editor.pid) {
            editor.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    window = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - opened);
    if (!problems.empty()) {
        return problems;
    }

    const auto after = expdat::loadFile(scratch.file().string(), '.');
    if (!after) {
        return {"Exp.dat does not load: " + after.error().message};
    }
    const LevelTable& table = after.value().table;
    const std::string file = scratch.file().string();
    std::map<int, const Editor*> editedLevels;
    int saves = 0;
    for (const Editor& editor : editors) {
        editedLevels[editor.level] = &editor;
        const double inFile = table[static_cast<std::size_t>(editor.level)].Xp;
        const bool isSession = editor.name == "session";
        const bool saved = editor.exitCode == (isSession ? kSessionSaved : 0);
        const bool refused =
            isSession ? editor.exitCode == kSessionRefused || editor.exitCode == kSessionLocked
                      : editor.exitCode == 1;
        const std::string said = textOf(editor.errors);
        if (saved) {
            ++saves;
            if (inFile != static_cast<double>(editor.value)) {
                problems.push_back(
                    editor.name + " reported success, but level " + std::to_string(editor.level) +
                    " holds " + std::to_string(inFile) + ", not " + std::to_string(editor.value));
            }
        } else if (refused) {
            if (said.find(file) == std::string::npos) {
                problems.push_back(editor.name + " was refused without naming the file: \"" + said +
                                   "\"");
            }
            if (inFile == static_cast<double>(editor.value)) {
                problems.push_back(editor.name + " was refused, but its edit is in the file");
            }
        } else {
            problems.push_back(editor.name + " ended with exit code " +
                               std::to_string(editor.exitCode) + ": " + said);
        }
        if (isSession) {
            tally.sessionSaved += saved;
            tally.sessionRefusedChanged += editor.exitCode == kSessionRefused;
            tally.sessionRefusedLocked += editor.exitCode == kSessionLocked;
        } else {
            tally.setsSaved += saved;
            tally.setsRefused += refused;
        }
    }
    for (int level = 1; level < kLevelMax; ++level) {
        const auto index = static_cast<std::size_t>(level);
        if (editedLevels.count(level) == 0 && table[index].Xp != original[index].Xp) {
            problems.push_back("level " + std::to_string(level) + ", edited by nobody, holds " +
                               std::to_string(table[index].Xp));
        }
    }

    // The backup: the file as one of the saves found it, so whole and loadable.
    if (saves > 0) {
        const auto backup = expdat::loadFile(scratch.backup().string(), '.');
        if (!backup) {
            problems.push_back("Exp.dat.sav does not load: " + backup.error().message);
        } else {
            for (int level = 1; level < kLevelMax; ++level) {
                const auto index = static_cast<std::size_t>(level);
                const double value = backup.value().table[index].Xp;
                const auto editor = editedLevels.find(level);
                const bool known = value == original[index].Xp ||
                                   (editor != editedLevels.end() &&
                                    value == static_cast<double>(editor->second->value));
                if (!known) {
                    problems.push_back("Exp.dat.sav holds " + std::to_string(value) + " at level " +
                                       std::to_string(level) + ", which no editor wrote");
                }
            }
            if (readWhole(scratch.backup()) == readWhole(scratch.file())) {
                problems.push_back("Exp.dat.sav holds the final bytes, not those before the "
                                   "last save");
            }
        }
    } else if (fs::exists(scratch.backup())) {
        problems.push_back("no save reported success, yet Exp.dat.sav exists");
    }
    // The history: every version kept is a whole file that loads.
    const auto versions = expdat::listHistory(scratch.file().string());
    if (!versions) {
        problems.push_back("the history cannot be listed: " + versions.error().message);
    } else {
        for (const expdat::Version& version : versions.value()) {
            if (const auto kept = expdat::loadFile(version.path, '.'); !kept) {
                problems.push_back("a kept version does not load: " + kept.error().message);
            }
        }
    }
    const std::string history = expdat::historyFolderOf("Exp.dat");
    for (const std::string& name : strayFiles(scratch.script())) {
        if (name != history) {
            problems.push_back("left in the folder: " + name);
            fs::remove(scratch.script() / name, ignored);
        }
    }
    fs::remove_all(scratch.script() / history, ignored);
    return problems;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s [--rounds N] [--setters K (1 to 12)] [--seed S] [--folder DIR] "
                     "[--expdat PROGRAM]\n",
                     argv[0]);
        return 2;
    }
    if (::access(options->expdat.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "cannot run %s\n", options->expdat.c_str());
        return 2;
    }
    Scratch scratch(options->folder);
    if (!scratch.ok()) {
        std::fprintf(stderr, "cannot make a scratch folder under %s\n", options->folder.c_str());
        return 2;
    }

    std::mt19937_64 random(options->seed);
    Tally tally;
    std::chrono::microseconds window{200'000};
    int passed = 0;
    int failed = 0;
    for (int round = 1; round <= options->rounds; ++round) {
        const auto problems = runRound(*options, scratch, round, random, tally, window);
        if (problems.empty()) {
            ++passed;
            continue;
        }
        ++failed;
        tally.violations += static_cast<int>(problems.size());
        for (const std::string& problem : problems) {
            std::printf("round %d: %s\n", round, problem.c_str());
        }
    }

    std::printf("Concurrency trial in %s, seed %llu: each round %d expdat set processes and one "
                "editing session on one Exp.dat\n",
                scratch.script().c_str(), static_cast<unsigned long long>(options->seed),
                options->setters);
    std::printf("  %-52s %5d\n", "expdat set: saved, edit found in the file", tally.setsSaved);
    std::printf("  %-52s %5d\n", "expdat set: refused, file named, edit absent", tally.setsRefused);
    std::printf("  %-52s %5d\n", "session: saved, edit found in the file", tally.sessionSaved);
    std::printf("  %-52s %5d\n", "session: refused, the file changed since its load",
                tally.sessionRefusedChanged);
    std::printf("  %-52s %5d\n", "session: refused, the folder stayed locked",
                tally.sessionRefusedLocked);
    std::printf("  %-52s %5d\n", "violations", tally.violations);
    std::printf("concurrency rounds: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

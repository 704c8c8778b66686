// Full-disk trials: Save while the disk is full or a file-size limit stops
// its writes, at every size from nothing left up to room for everything.
// Each trial replaces a 50-level Exp.dat with a 250-level one. A Save that
// cannot finish must report an error naming Exp.dat and the system's reason,
// and leave Exp.dat with exactly its old bytes, Exp.dat.sav whole, and no
// temporary file behind; a Save that reports success must have written both.
//
//   lxe_fulldisk [--tmpfs DIR]
//
// Always runs the file-size-limit trials (setrlimit RLIMIT_FSIZE in a child
// process, in the system's temporary folder). With --tmpfs, DIR must be an
// empty, small tmpfs mount (reliability/fulldisk.sh makes one); its free
// space is used up with a filler file before each Save.

#include "editsession.h"
#include "expdatfile.h"
#include "trialfiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace lxe;
using namespace lxe::trials;

constexpr std::size_t kPage = 4096;

struct Layout {
    fs::path script;
    fs::path file() const { return script / "Exp.dat"; }
    fs::path backup() const { return script / "Exp.dat.sav"; }
};

struct Files {
    KnownFile oldFile{"the old 50-level file", {}};
    KnownFile newFile{"the new 250-level file", {}};
    KnownFile staleBackup{"the stale backup", {}};
    std::vector<KnownFile> all() const { return {oldFile, newFile, staleBackup}; }
};

Files makeFiles() {
    Files files;
    const auto old = editor::saveBytes(table250(1), "50", "1", '.');
    files.oldFile.bytes = old ? old.value() : Bytes{};
    files.newFile.bytes = saveBytes250(2);
    const auto stale = editor::saveBytes(table250(3), "20", "1", '.');
    files.staleBackup.bytes = stale ? stale.value() : Bytes{};
    return files;
}

// Exp.dat with the old bytes; Exp.dat.sav stale or missing.
bool layOut(const Layout& layout, const Files& files, bool withBackup) {
    std::error_code ignored;
    fs::create_directories(layout.script, ignored);
    fs::remove(layout.backup(), ignored);
    for (const std::string& name : strayFiles(layout.script)) {
        fs::remove(layout.script / name, ignored);
    }
    return writeWhole(layout.file(), files.oldFile.bytes) &&
           (!withBackup || writeWhole(layout.backup(), files.staleBackup.bytes));
}

struct SaveReport {
    bool saved = false;
    std::string message;
};

// Checks what a Save left on disk against what it reported; empty when all is well.
std::string judge(const Layout& layout, const Files& files, bool withBackup,
                  const SaveReport& report, const std::string& expectedReason) {
    const auto known = files.all();
    const std::string file = identify(readWhole(layout.file()), known);
    const std::string backup = identify(readWhole(layout.backup()), known);
    const std::string backupBefore = withBackup ? files.staleBackup.name : "missing";
    const auto strays = strayFiles(layout.script);
    if (!strays.empty()) {
        return "left " + std::to_string(strays.size()) + " temporary file(s), first " +
               strays.front();
    }
    if (report.saved) {
        if (file != files.newFile.name || backup != files.oldFile.name) {
            return "reported success, but Exp.dat is " + file + " and Exp.dat.sav " + backup;
        }
        return {};
    }
    if (file != files.oldFile.name) {
        return "failed, and Exp.dat is " + file;
    }
    if (backup != backupBefore && backup != files.oldFile.name) {
        return "failed, and Exp.dat.sav is " + backup;
    }
    if (report.message.find(layout.file().string()) == std::string::npos ||
        report.message.find(expectedReason) == std::string::npos) {
        return "failed with a message that does not name Exp.dat and the reason \"" +
               expectedReason + "\": " + report.message;
    }
    return {};
}

struct Tally {
    int passed = 0;
    int failed = 0;
    std::map<std::string, int> outcomes;

    void add(int trialLimit, const std::string& unit, const SaveReport& report,
             const std::string& problem) {
        if (!problem.empty()) {
            ++failed;
            std::printf("  %s %d: %s\n", unit.c_str(), trialLimit, problem.c_str());
            return;
        }
        ++passed;
        if (report.saved) {
            ++outcomes["saved"];
        } else if (report.message.find("cannot write the backup") != std::string::npos) {
            ++outcomes["refused at the backup; Exp.dat untouched"];
        } else {
            ++outcomes["refused at the replace; Exp.dat kept its old bytes"];
        }
    }
    void print(const std::string& title) const {
        std::printf("%s\n", title.c_str());
        for (const auto& [outcome, count] : outcomes) {
            std::printf("  %-52s %4d\n", outcome.c_str(), count);
        }
    }
};

SaveReport save(const Layout& layout, const Files& files) {
    editor::EditSession session('.');
    const auto table = expdat::decodeFile(files.newFile.bytes, '.');
    if (!table) {
        return {false, table.error().message};
    }
    if (const auto adopted = session.adopt(layout.file().string(), table.value()); !adopted) {
        return {false, adopted.error().message};
    }
    const auto saved = session.save();
    return {saved.ok(), saved ? std::string() : saved.error().message};
}

// Save in a child whose files may not grow beyond `limit` bytes; the child
// sends back its result through a pipe.
std::optional<SaveReport> saveUnderSizeLimit(const Layout& layout, const Files& files,
                                             std::size_t limit) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        const rlimit rlim{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &rlim);
        const SaveReport report = save(layout, files);
        const std::string reply = (report.saved ? "1" : "0") + report.message;
        const bool sent =
            ::write(channel[1], reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string reply;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        reply.empty()) {
        return std::nullopt;
    }
    return SaveReport{reply[0] == '1', reply.substr(1)};
}

int sizeLimitTrials(const Files& files) {
    std::string pattern = (fs::temp_directory_path() / "lxe-fulldisk-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return -1;
    }
    const fs::path root = pattern;
    const Layout layout{root / "Script"};
    Tally tally;
    // From no room at all to room for both files, in half pages and at the sizes themselves.
    std::vector<std::size_t> limits;
    for (std::size_t limit = 0; limit <= files.newFile.bytes.size() + kPage; limit += kPage / 2) {
        limits.push_back(limit);
    }
    for (std::size_t size : {files.oldFile.bytes.size(), files.newFile.bytes.size()}) {
        limits.insert(limits.end(), {size - 1, size, size + 1});
    }
    for (const std::size_t limit : limits) {
        for (const bool withBackup : {false, true}) {
            if (!layOut(layout, files, withBackup)) {
                std::fprintf(stderr, "cannot lay out %s\n", layout.script.c_str());
                return -1;
            }
            const auto report = saveUnderSizeLimit(layout, files, limit);
            if (!report) {
                std::fprintf(stderr, "the child process for limit %zu failed\n", limit);
                return -1;
            }
            tally.add(static_cast<int>(limit), "file-size limit", *report,
                      judge(layout, files, withBackup, *report, std::strerror(EFBIG)));
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    tally.print("Save under a file-size limit (setrlimit RLIMIT_FSIZE), 0 to 69,368 bytes:");
    std::printf("full-disk trials (file-size limit): %d passed, %d failed\n", tally.passed,
                tally.failed);
    return tally.failed;
}

std::optional<std::size_t> freeBytes(const fs::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(info.f_bavail) * info.f_frsize;
}

// Takes all but `leave` bytes of the file system's free space.
bool fillUp(const fs::path& filler, std::size_t leave) {
    const auto free = freeBytes(filler.parent_path());
    if (!free) {
        return false;
    }
    if (*free <= leave) {
        return true;
    }
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(*free - leave));
    ::close(fd);
    return error == 0;
}

int tmpfsTrials(const Files& files, const fs::path& mount) {
    const Layout layout{mount / "server" / "Script"};
    const fs::path filler = mount / "filler";
    Tally tally;
    const std::size_t room = files.oldFile.bytes.size() + files.newFile.bytes.size() +
                             files.staleBackup.bytes.size() + 4 * kPage;
    for (std::size_t leave = 0; leave <= room; leave += kPage) {
        for (const bool withBackup : {false, true}) {
            std::error_code ignored;
            fs::remove(filler, ignored);
            if (!layOut(layout, files, withBackup) || !fillUp(filler, leave)) {
                std::fprintf(stderr, "cannot lay out or fill %s\n", mount.c_str());
                return -1;
            }
            const SaveReport report = save(layout, files);
            tally.add(static_cast<int>(leave), "bytes left", report,
                      judge(layout, files, withBackup, report, std::strerror(ENOSPC)));
        }
    }
    std::error_code ignored;
    fs::remove(filler, ignored);
    fs::remove_all(mount / "server", ignored);
    tally.print("Save on a full tmpfs (" + mount.string() + "), 0 to " + std::to_string(room) +
                " bytes left free:");
    std::printf("full-disk trials (tmpfs): %d passed, %d failed\n", tally.passed, tally.failed);
    return tally.failed;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> mount;
    if (argc == 3 && std::string_view(argv[1]) == "--tmpfs") {
        mount = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--tmpfs DIR]\n", argv[0]);
        return 2;
    }
    const Files files = makeFiles();
    if (files.oldFile.bytes.empty() || files.newFile.bytes.empty() ||
        files.staleBackup.bytes.empty()) {
        std::fprintf(stderr, "cannot build the trial files\n");
        return 2;
    }
    const int sizeLimitFailures = sizeLimitTrials(files);
    const int tmpfsFailures = mount ? tmpfsTrials(files, *mount) : 0;
    return sizeLimitFailures == 0 && tmpfsFailures == 0 ? 0 : 1;
}

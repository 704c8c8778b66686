#include "fileaccess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lxe::files {

namespace {

// Names of a save's temporary files: "<file>.lxe-tmp-XXXXXX" for the new file
// and the new backup, "<backup>.lxe-prev" for the previous backup.
constexpr std::string_view kTempInfix = ".lxe-tmp-";
constexpr std::string_view kPreviousSuffix = ".lxe-prev";
constexpr auto kLockPoll = std::chrono::milliseconds(20);
constexpr std::size_t kLeftoverCompareBytes = 64 * 1024 * 1024;

Error systemError(ErrorCode code, int errnoValue, std::string value = {}) {
    Error error;
    error.code = code;
    error.systemError = errnoValue;
    error.value = std::move(value);
    return finished(std::move(error));
}

Error plainError(ErrorCode code, std::string value = {}) {
    Error error;
    error.code = code;
    error.value = std::move(value);
    return finished(std::move(error));
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Closes now and says whether the close succeeded (a late write error shows here).
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, std::span<const char> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// fsync, where the file system has one: EINVAL and ENOTSUP mean nothing to sync.
bool syncToDisk(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

void syncFolder(const std::string& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

struct Ownership {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

// A temporary file beside `path` holding `bytes`, with the given ownership,
// on disk; removed again unless kept.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }

    // errno is set when this fails; `ownerFailed` tells a refused chown or chmod.
    bool create(const std::string& beside, std::span<const char> bytes,
                const std::optional<Ownership>& ownership, bool& ownerFailed) {
        std::string name = beside + std::string(kTempInfix) + "XXXXXX";
        Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
        if (fd.get() < 0) {
            return false;
        }
        path_ = name;
        if (ownership) {
            struct stat now {};
            ::fstat(fd.get(), &now);
            if ((now.st_uid != ownership->owner || now.st_gid != ownership->group) &&
                ::fchown(fd.get(), ownership->owner, ownership->group) != 0) {
                ownerFailed = true;
                return false;
            }
            // After the chown, which clears set-id bits.
            if (::fchmod(fd.get(), ownership->mode) != 0) {
                ownerFailed = true;
                return false;
            }
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd.get(), 0666 & ~mask);
        }
        // fsync rather than fdatasync: the owner and mode must reach the disk too.
        return writeAll(fd.get(), bytes) && syncToDisk(fd.get()) && fd.close();
    }

    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool sameBytes(const Result<Bytes>& file, std::span<const char> bytes) {
    return file.ok() &&
           std::equal(file.value().begin(), file.value().end(), bytes.begin(), bytes.end());
}

// What a killed save can leave, cleared under the lock: temporary files, and
// a previous backup set aside. That one goes back when the save never
// replaced the file (the backup still equals it) or when the backup is gone.
void clearLeftovers(const ReplaceRequest& request) {
    const std::string folder = folderOf(request.path);
    const std::string prefix = nameOf(request.path) + std::string(kTempInfix);
    const std::string backupPrefix = nameOf(request.backup) + std::string(kTempInfix);
    if (DIR* dir = ::opendir(folder.c_str())) {
        std::vector<std::string> stale;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name.starts_with(prefix) || name.starts_with(backupPrefix)) {
                stale.emplace_back(name);
            }
        }
        ::closedir(dir);
        for (const std::string& name : stale) {
            ::unlink((folder + "/" + name).c_str());
        }
    }
    if (!request.historyFolder.empty()) {
        if (auto entries = listFolder(request.historyFolder)) {
            for (const FolderEntry& entry : entries.value()) {
                if (entry.name.find(kTempInfix) != std::string::npos) {
                    ::unlink((request.historyFolder + "/" + entry.name).c_str());
                }
            }
        }
    }
    const std::string previous = request.backup + std::string(kPreviousSuffix);
    if (!exists(previous)) {
        return;
    }
    // Bounded, but not by this save's file: another program may have changed it.
    const auto backup = readWholeFile(request.backup, kLeftoverCompareBytes);
    const auto current = readWholeFile(request.path, kLeftoverCompareBytes);
    if (!exists(request.backup) ||
        (backup.ok() && current.ok() && backup.value() == current.value())) {
        ::rename(previous.c_str(), request.backup.c_str());
    } else {
        ::unlink(previous.c_str());
    }
    syncFolder(folder);
}

std::string octalMode(mode_t mode) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
    return text.data();
}

// The history of a save: adds the loaded bytes as the next version before the
// replace, removes that version again if the save fails, and trims the
// oldest versions once it succeeded.
class History {
public:
    explicit History(const ReplaceRequest& request)
        : request_(request) {}

    Result<void> keep(const Ownership& ownership) {
        if (request_.historyKeep == 0) {
            return {};
        }
        if (auto made = makeFolder(); !made) {
            return made;
        }
        auto versions = serials();
        if (!versions) {
            return versions.error();
        }
        const std::uint64_t newest = versions.value().empty() ? 0 : versions.value().back();
        if (newest != 0) {
            const auto held = readWholeFile(pathOf(newest), request_.expected.size());
            if (sameBytes(held, request_.expected)) {
                return {}; // never two versions in a row with the same bytes
            }
        }
        bool ownerFailed = false;
        TempFile version;
        if (!version.create(request_.historyFolder + "/" + versionName(newest + 1),
                            request_.expected, ownership, ownerFailed)) {
            return failure(errno);
        }
        const std::string added = pathOf(newest + 1);
        if (::rename(version.path().c_str(), added.c_str()) != 0) {
            return failure(errno);
        }
        version.release();
        added_ = added;
        syncFolder(request_.historyFolder);
        return {};
    }

    // The save failed: the history is as it was.
    void undo() {
        if (!added_.empty()) {
            ::unlink(added_.c_str());
            syncFolder(request_.historyFolder);
        }
        if (madeFolder_) {
            ::rmdir(request_.historyFolder.c_str());
        }
    }

    // The save succeeded: only the newest versions stay.
    void trim() {
        if (request_.historyKeep == 0) {
            return;
        }
        const auto versions = serials();
        if (!versions || versions.value().size() <= request_.historyKeep) {
            return;
        }
        const std::size_t excess = versions.value().size() - request_.historyKeep;
        for (std::size_t i = 0; i < excess; ++i) {
            ::unlink(pathOf(versions.value()[i]).c_str());
        }
        syncFolder(request_.historyFolder);
    }

private:
    std::string pathOf(std::uint64_t serial) const {
        return request_.historyFolder + "/" + versionName(serial);
    }

    Error failure(int errnoValue) const {
        return systemError(ErrorCode::CannotKeepVersion, errnoValue, request_.historyFolder);
    }

    // The folder, made with the owner, group and mode of the file's own folder.
    Result<void> makeFolder() {
        if (::mkdir(request_.historyFolder.c_str(), 0700) != 0) {
            if (errno != EEXIST) {
                return failure(errno);
            }
            // Only a real folder: a link there could lead the versions, and their
            // trimming, into any folder of the system.
            struct stat existing {};
            if (::lstat(request_.historyFolder.c_str(), &existing) != 0) {
                return failure(errno);
            }
            return S_ISDIR(existing.st_mode) ? Result<void>() : Result<void>(failure(ENOTDIR));
        }
        madeFolder_ = true;
        struct stat parent {};
        const std::string folder = folderOf(request_.path);
        if (::stat(folder.c_str(), &parent) == 0) {
            if (::chown(request_.historyFolder.c_str(), parent.st_uid, parent.st_gid) != 0 &&
                ::geteuid() == 0) {
                return failure(errno);
            }
            ::chmod(request_.historyFolder.c_str(), parent.st_mode & 07777);
        }
        syncFolder(folder);
        return {};
    }

    Result<std::vector<std::uint64_t>> serials() const {
        auto entries = listFolder(request_.historyFolder);
        if (!entries) {
            return failure(entries.error().systemError);
        }
        std::vector<std::uint64_t> found;
        for (const FolderEntry& entry : entries.value()) {
            if (const auto serial = versionSerial(entry.name); serial != 0 && entry.regular) {
                found.push_back(serial);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    const ReplaceRequest& request_;
    std::string added_;
    bool madeFolder_ = false;
};

} // namespace

Result<Bytes> readWholeFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK: opening a pipe must not wait for a writer.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return plainError(ErrorCode::NotRegularFile);
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        return plainError(ErrorCode::TooLarge, std::to_string(info.st_size));
    }
    Bytes bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes) {
                return plainError(ErrorCode::TooLarge, "more than " + std::to_string(maxBytes));
            }
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemError(ErrorCode::CannotRead, errno);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxBytes) {
        return plainError(ErrorCode::TooLarge, std::to_string(filled));
    }
    bytes.resize(filled);
    return bytes;
}

Result<std::string> resolvedPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    if (!S_ISLNK(info.st_mode)) {
        return path;
    }
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    return std::string(real.get());
}

Result<FileIdentity> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

Result<FolderLock> FolderLock::acquire(const std::string& fileInFolder,
                                       std::chrono::milliseconds wait) {
    const int fd = ::open(folderOf(fileInFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return systemError(ErrorCode::CannotLock, errno);
    }
    FolderLock lock(fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return systemError(ErrorCode::CannotLock, errno);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return plainError(ErrorCode::Locked);
        }
        std::this_thread::sleep_for(kLockPoll);
    }
    return lock;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::close(fd_); // closing releases the flock
    }
}

Result<ReplaceOutcome> replaceWithBackup(const ReplaceRequest& request) {
    clearLeftovers(request);

    const auto current = readWholeFile(request.path, request.expected.size());
    if (!current) {
        return current.error().code == ErrorCode::TooLarge ? plainError(ErrorCode::ChangedOnDisk)
                                                           : current.error();
    }
    if (current.value() != request.expected) {
        return plainError(ErrorCode::ChangedOnDisk);
    }
    if (sameBytes(current, request.bytes)) {
        return ReplaceOutcome::Unchanged;
    }
    struct stat info {};
    if (::stat(request.path.c_str(), &info) != 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    // A rename would ignore the protection, for root in any case.
    if ((info.st_mode & 0222) == 0) {
        return plainError(ErrorCode::WriteProtected, octalMode(info.st_mode));
    }
    const Ownership ownership{info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};

    bool ownerFailed = false;
    TempFile newBackup;
    if (!newBackup.create(request.path, request.expected, ownership, ownerFailed)) {
        return ownerFailed ? systemError(ErrorCode::CannotKeepOwner, errno)
                           : systemError(ErrorCode::CannotBackUp, errno, request.backup);
    }
    TempFile newFile;
    if (!newFile.create(request.path, request.bytes, ownership, ownerFailed)) {
        return ownerFailed ? systemError(ErrorCode::CannotKeepOwner, errno)
                           : systemError(ErrorCode::CannotWrite, errno);
    }

    const std::string folder = folderOf(request.path);
    const std::string previous = request.backup + std::string(kPreviousSuffix);
    struct stat backupInfo {};
    const bool hadBackup = ::lstat(request.backup.c_str(), &backupInfo) == 0;
    // A folder or a device where the backup goes is the operator's, not an old backup.
    if (hadBackup && !S_ISREG(backupInfo.st_mode) && !S_ISLNK(backupInfo.st_mode)) {
        return systemError(ErrorCode::CannotBackUp, S_ISDIR(backupInfo.st_mode) ? EISDIR : EEXIST,
                           request.backup);
    }
    History history(request);
    if (auto kept = history.keep(ownership); !kept) {
        return kept.error();
    }
    if (hadBackup && ::rename(request.backup.c_str(), previous.c_str()) != 0) {
        const int failure = errno;
        history.undo();
        return systemError(ErrorCode::CannotBackUp, failure, request.backup);
    }
    const auto restoreBackup = [&] {
        if (hadBackup) {
            ::rename(previous.c_str(), request.backup.c_str());
        } else {
            ::unlink(request.backup.c_str());
        }
        syncFolder(folder);
        history.undo();
    };
    if (::rename(newBackup.path().c_str(), request.backup.c_str()) != 0) {
        const int failure = errno;
        restoreBackup();
        return systemError(ErrorCode::CannotBackUp, failure, request.backup);
    }
    newBackup.release();
    syncFolder(folder);
    if (request.afterBackup) {
        request.afterBackup();
    }
    if (::rename(newFile.path().c_str(), request.path.c_str()) != 0) {
        const int failure = errno;
        restoreBackup();
        return systemError(ErrorCode::CannotReplace, failure);
    }
    newFile.release();
    syncFolder(folder);
    if (hadBackup) {
        ::unlink(previous.c_str());
        syncFolder(folder);
    }
    history.trim();
    return ReplaceOutcome::Replaced;
}

Result<std::vector<FolderEntry>> listFolder(const std::string& folder) {
    std::unique_ptr<DIR, decltype(&::closedir)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        FolderEntry found{name};
        struct stat info {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            found.size = static_cast<std::uint64_t>(info.st_size);
            found.modified = static_cast<std::int64_t>(info.st_mtime);
            found.regular = S_ISREG(info.st_mode);
        }
        entries.push_back(std::move(found));
    }
    return entries;
}

std::uint64_t versionSerial(std::string_view name) {
    constexpr std::string_view kEnding = ".dat";
    if (!name.ends_with(kEnding) || name.size() <= kEnding.size()) {
        return 0;
    }
    const std::string_view digits = name.substr(0, name.size() - kEnding.size());
    std::uint64_t serial = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9' || serial > UINT64_MAX / 10 - 1) {
            return 0;
        }
        serial = serial * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return serial;
}

std::string versionName(std::uint64_t serial) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%06llu.dat", static_cast<unsigned long long>(serial));
    return text.data();
}

Result<void> writeFileAtomically(const std::string& path, std::span<const char> bytes) {
    bool ownerFailed = false;
    TempFile temp;
    if (!temp.create(path, bytes, std::nullopt, ownerFailed)) {
        return systemError(ErrorCode::CannotWrite, errno);
    }
    if (::rename(temp.path().c_str(), path.c_str()) != 0) {
        return systemError(ErrorCode::CannotWrite, errno);
    }
    temp.release();
    syncFolder(folderOf(path));
    return {};
}

} // namespace lxe::files

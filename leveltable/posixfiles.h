#pragma once

// What the POSIX file access shares between its files: descriptors closed
// on scope exit, temporary files beside a target, syncing, and errors made
// from errno. Only fileaccess_posix.cpp and replacefile_posix.cpp include it.

#include "fileaccess.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lxe::files::posix {

// Names of a save's temporary files: "<file>.lxe-tmp-XXXXXX" for the new file
// and the new backup, "<backup>.lxe-prev" for the previous backup.
constexpr std::string_view kTempInfix = ".lxe-tmp-";
constexpr std::string_view kPreviousSuffix = ".lxe-prev";
constexpr auto kLockPoll = std::chrono::milliseconds(20);
constexpr std::size_t kLeftoverCompareBytes = 64 * 1024 * 1024;

inline Error systemError(ErrorCode code, int errnoValue, std::string value = {}) {
    Error error;
    error.code = code;
    error.systemError = errnoValue;
    error.value = std::move(value);
    return finished(std::move(error));
}

inline Error plainError(ErrorCode code, std::string value = {}) {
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

inline std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline bool writeAll(int fd, std::span<const char> bytes) {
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
inline bool syncToDisk(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

inline void syncFolder(const std::string& folder) {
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

inline bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

inline bool sameBytes(const Result<Bytes>& file, std::span<const char> bytes) {
    return file.ok() &&
           std::equal(file.value().begin(), file.value().end(), bytes.begin(), bytes.end());
}

} // namespace lxe::files::posix

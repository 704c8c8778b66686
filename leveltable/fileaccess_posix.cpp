#include "fileaccess.h"
#include "posixfiles.h"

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

using namespace posix;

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

namespace {

struct FolderCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

Result<std::vector<FolderEntry>> listFolder(const std::string& folder) {
    const std::unique_ptr<DIR, FolderCloser> dir(::opendir(folder.c_str()));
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

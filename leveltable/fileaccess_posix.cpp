/*
 * Implements the file-system interface on POSIX with plain descriptors. Every read ends in
 * readOpened, which checks the open file with fstat and reads it to its end under a size bound.
 * readAt and the Folder overload look a name up relative to an already open folder. openFileFolder
 * pins a file's folder by descriptor, and FolderLock locks that folder with flock.
 * writeFileAtomically writes a temporary file beside the target and renames it over the target.
 */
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

Result<Bytes> posix::readOpened(int fd, std::size_t maxBytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return plainError(ErrorCode::NotRegularFile);
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        return plainError(ErrorCode::TooLarge, std::to_string(info.st_size));
    }
    // The buffer starts one byte larger than fstat reports, so filling it shows the file grew; it
    // then doubles, capped at maxBytes + 1. Example: maxBytes 100 and size 40 give 41 bytes;
    // filling those grows it to 82, then to 101, and filling 101 ends in TooLarge.
    Bytes bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes) {
                return plainError(ErrorCode::TooLarge, "more than " + std::to_string(maxBytes));
            }
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        }
        // A signal interrupting the read retries it at once; a return of 0 is the end of the file.
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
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

Result<Bytes> posix::readAt(int folder, const std::string& name, std::size_t maxBytes) {
    if (name.empty()) {
        return plainError(ErrorCode::NotRegularFile);
    }
    // O_NOFOLLOW makes openat fail when name is itself a symbolic link, so only a file held
    // directly in the folder is read.
    const Descriptor fd(::openat(folder, name.c_str(), kReadFlags | O_NOFOLLOW));
    if (fd.get() < 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    return readOpened(fd.get(), maxBytes);
}

Result<Bytes> readWholeFile(const std::string& path, std::size_t maxBytes) {
    const Descriptor fd(::open(path.c_str(), kReadFlags));
    if (fd.get() < 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    return readOpened(fd.get(), maxBytes);
}

Result<Bytes> readWholeFile(const Folder& folder, const std::string& name, std::size_t maxBytes) {
    return readAt(fdOf(folder), name, maxBytes);
}

Result<FileInFolder> openFileFolder(const std::string& path) {
    auto shown = resolvedPath(path);
    if (!shown) {
        return shown.error();
    }
    // The folder's own path with every link in it resolved, then opened
    // without following a link there: from here on nothing is looked up by
    // that path again.
    std::unique_ptr<char, decltype(&std::free)> folder(
        ::realpath(folderOf(shown.value()).c_str(), nullptr), &std::free);
    if (!folder) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    const int fd = ::open(folder.get(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    // Ownership of the folder descriptor passes to a shared handle held by the returned Folder.
    auto handle = std::make_shared<const Folder::Handle>(fd);
    // The name comes from the resolved path, so when path was a link, the link's target is the
    // file that is edited.
    std::string name = nameOf(shown.value());
    return FileInFolder{Folder(folder.get(), std::move(handle)), std::move(name),
                        std::move(shown).value()};
}

// Only a path that is itself a link is resolved, through its whole chain into an absolute path.
// Any other path is returned as given, links in its folders included.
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

// stat follows links, so a link and its target give the same identity.
Result<FileIdentity> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

Result<FolderLock> FolderLock::acquire(const Folder& folder, std::chrono::milliseconds wait) {
    // A description of its own (not a dup of the folder's), so that the lock
    // is this object's and goes with it.
    const int fd = ::openat(fdOf(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return systemError(ErrorCode::CannotLock, errno);
    }
    // The lock object owns fd from here, so every early return below closes it.
    FolderLock lock(static_cast<std::intptr_t>(fd));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // LOCK_NB keeps each attempt from blocking, and the loop polls every kLockPoll until the
    // deadline. With a wait of 0 exactly one attempt is made before Locked is returned.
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
    : handle_(std::exchange(other.handle_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // The descriptor this object holds is closed, releasing its lock, before the other's is
        // taken. The other is left at -1, so its destructor closes nothing.
        if (handle_ >= 0) {
            ::close(static_cast<int>(handle_));
        }
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_)); // closing releases the flock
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
        // An entry whose fstatat fails is still listed, with size 0, time 0 and regular false.
        // AT_SYMLINK_NOFOLLOW makes a link count as not regular, whatever it points to.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            found.size = static_cast<std::uint64_t>(info.st_size);
            found.modified = static_cast<std::int64_t>(info.st_mtime);
            found.regular = S_ISREG(info.st_mode);
        }
        entries.push_back(std::move(found));
    }
    return entries;
}

Result<void> writeFileAtomically(const std::string& path, std::span<const char> bytes) {
    // The folder is opened by path here, and the temporary file and the rename both go through
    // that one descriptor, so the replacement is a rename within one folder.
    const Descriptor folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        return systemError(ErrorCode::CannotWrite, errno);
    }
    const std::string name = nameOf(path);
    bool ownerFailed = false;
    TempFile temp;
    if (!temp.create(folder.get(), name, bytes, std::nullopt, ownerFailed)) {
        return systemError(ErrorCode::CannotWrite, errno);
    }
    if (::renameat(folder.get(), temp.name().c_str(), folder.get(), name.c_str()) != 0) {
        return systemError(ErrorCode::CannotWrite, errno);
    }
    // release is called only once the rename has moved the temporary file into place under the
    // target's name.
    temp.release();
    // Syncing the folder puts the rename itself on disk; its result is not checked.
    syncFolder(folder.get());
    return {};
}

} // namespace lxe::files

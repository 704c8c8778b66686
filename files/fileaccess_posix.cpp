#include "fileaccess.h"
#include "pathtext.h"
#include "posixfiles.h"
#include "readbounded.h"
#include "resolvesafely.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <pwd.h>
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
    return readBounded(static_cast<std::uint64_t>(info.st_size), maxBytes,
                       [fd](char* buffer, std::size_t room) -> Result<std::size_t> {
                           for (;;) {
                               const ssize_t got = ::read(fd, buffer, room);
                               if (got >= 0) {
                                   return static_cast<std::size_t>(got);
                               }
                               if (errno != EINTR) {
                                   return systemError(ErrorCode::CannotRead, errno);
                               }
                           }
                       });
}

Result<Bytes> posix::readAt(int folder, const std::string& name, std::size_t maxBytes) {
    if (name.empty()) {
        return plainError(ErrorCode::NotRegularFile);
    }
    const Descriptor fd(::openat(folder, name.c_str(), kReadFlags | O_NOFOLLOW));
    if (fd.get() < 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    return readOpened(fd.get(), maxBytes);
}

namespace {

// The most symbolic links one resolution follows, as the kernel's own bound.
constexpr int kMaxLinksFollowed = 40;

// A folder reached while resolving a path: an O_PATH descriptor, its owner,
// and its path as the walk spelled it, for messages.
struct Place {
    std::shared_ptr<Descriptor> fd;
    uid_t owner = 0;
    std::string text;
};

// A user as messages name it: "game (1000)", or the number alone.
std::string userName(uid_t user) {
    std::string name;
    if (const passwd* entry = ::getpwuid(user); entry != nullptr && entry->pw_name != nullptr) {
        name = std::string(entry->pw_name) + " (" + std::to_string(user) + ")";
    } else {
        name = "user " + std::to_string(user);
    }
    return name;
}

// The kernel's own path of an open descriptor; `fallback` where it cannot say.
std::string kernelPath(int fd, const std::string& fallback) {
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size() || target[0] != '/') {
        return fallback;
    }
    return std::string(target.data(), static_cast<std::size_t>(length));
}

Result<Place> startAt(bool absolute) {
    const char* start = absolute ? "/" : ".";
    Descriptor fd(::open(start, O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    return Place{std::make_shared<Descriptor>(std::move(fd)), info.st_uid,
                 absolute ? std::string("/") : std::string()};
}

// Where a path leads: the folder its last name lies in and that name, which
// may be missing, "." or "..".
struct Reached {
    Place folder;
    std::string name;
};

class SafeWalk {
public:
    bool throughLink = false;

    // Resolves `path` from `from`, the last name followed when it is a link
    // and `followLast` is set.
    Result<Reached> walk(Place from, std::string_view path, bool followLast) {
        if (path.empty()) {
            return systemError(ErrorCode::CannotRead, ENOENT);
        }
        if (path.front() == '/') {
            auto root = startAt(true);
            if (!root) {
                return root.error();
            }
            from = std::move(root).value();
        }
        std::vector<std::string_view> names;
        for (std::size_t at = 0; at <= path.size();) {
            const std::size_t slash = std::min(path.find('/', at), path.size());
            if (const std::string_view name = path.substr(at, slash - at);
                !name.empty() && name != ".") {
                names.push_back(name);
            }
            at = slash + 1;
        }
        if (names.empty()) {
            return Reached{std::move(from), "."};
        }
        Place here = std::move(from);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool last = i + 1 == names.size();
            const std::string name(names[i]);
            if (last && (name == ".." || !followLast)) {
                return Reached{std::move(here), name};
            }
            Descriptor child(
                ::openat(here.fd->get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() < 0) {
                if (last && errno == ENOENT) {
                    return Reached{std::move(here), name};
                }
                return systemError(ErrorCode::CannotRead, errno);
            }
            struct stat info {};
            if (::fstat(child.get(), &info) != 0) {
                return systemError(ErrorCode::CannotRead, errno);
            }
            if (S_ISLNK(info.st_mode)) {
                auto followed = follow(here, name, child.get(), info);
                if (!followed) {
                    return followed.error();
                }
                if (last) {
                    return followed;
                }
                auto entered = enter(followed.value().folder, followed.value().name);
                if (!entered) {
                    return entered.error();
                }
                here = std::move(entered).value();
                continue;
            }
            if (last) {
                return Reached{std::move(here), name};
            }
            if (!S_ISDIR(info.st_mode)) {
                return systemError(ErrorCode::CannotRead, ENOTDIR);
            }
            here = Place{std::make_shared<Descriptor>(std::move(child)), info.st_uid,
                         name == ".." ? here.text + (here.text.empty() ? ".." : "/..")
                                      : joinPath(here.text, name)};
        }
        return systemError(ErrorCode::CannotRead, ENOENT);
    }

private:
    int linksLeft_ = kMaxLinksFollowed;

    // The folder `name` names in `folder` (no link: walk followed those).
    static Result<Place> enter(const Place& folder, const std::string& name) {
        Descriptor fd(::openat(folder.fd->get(), name.c_str(),
                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
            return systemError(ErrorCode::CannotRead, errno);
        }
        const std::string text = name == "." ? folder.text
                                             : (name == ".." ? joinPath(folder.text, "..")
                                                             : joinPath(folder.text, name));
        return Place{std::make_shared<Descriptor>(std::move(fd)), info.st_uid, text};
    }

    // The link `name` in `here`, followed when it is safe to.
    Result<Reached> follow(const Place& here, const std::string& name, int linkFd,
                           const struct stat& link) {
        if (--linksLeft_ < 0) {
            return systemError(ErrorCode::CannotRead, ELOOP);
        }
        // The size lstat gives may be 0 (/proc) or stale: read until it fits.
        std::string target(static_cast<std::size_t>(std::max<off_t>(link.st_size, 0)) + 256, '\0');
        for (;;) {
            const ssize_t length = ::readlinkat(linkFd, "", target.data(), target.size());
            if (length < 0) {
                return systemError(ErrorCode::CannotRead, errno);
            }
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            if (target.size() > 64 * 1024) {
                return systemError(ErrorCode::CannotRead, ENAMETOOLONG);
            }
            target.resize(target.size() * 2);
        }
        const std::string linkPath = joinPath(here.text, name);
        const uid_t me = ::geteuid();
        // This user's own link in this user's own folder: nobody else made it.
        const bool own = link.st_uid == me && here.owner == me;
        if (!own && link.st_uid != 0 && link.st_uid != here.owner) {
            return refused(ErrorCode::UntrustedLink, linkPath, target, link.st_uid, here.owner);
        }
        throughLink = true;
        auto reached = walk(here, target, true);
        if (!reached) {
            return reached;
        }
        if (own || here.owner == 0) {
            return reached;
        }
        // A link another user made leads only to what that user owns: a
        // file in a folder of theirs, or a folder of theirs.
        const Reached& end = reached.value();
        struct stat info {};
        const bool exists =
            ::fstatat(end.folder.fd->get(), end.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        const std::string endPath = joinPath(end.folder.text, end.name);
        if (exists && info.st_uid != here.owner) {
            return refused(ErrorCode::UnsafeLink, linkPath, endPath, info.st_uid, here.owner);
        }
        if ((!exists || !S_ISDIR(info.st_mode)) && end.folder.owner != here.owner) {
            return refused(ErrorCode::UnsafeLink, linkPath, end.folder.text, end.folder.owner,
                           here.owner);
        }
        return reached;
    }

    static Error refused(ErrorCode code, const std::string& link, const std::string& target,
                         uid_t owner, uid_t folderOwner) {
        Error error;
        error.code = code;
        error.value = link;
        error.text = target;
        error.owner = userName(owner);
        error.folderOwner = userName(folderOwner);
        return finished(std::move(error));
    }
};

} // namespace

Result<FileInFolder> resolveSafely(const std::string& path, bool followLast) {
    auto start = startAt(!path.empty() && path.front() == '/');
    if (!start) {
        return start.error();
    }
    SafeWalk walk;
    auto reached = walk.walk(std::move(start).value(), path, followLast);
    if (!reached) {
        return reached.error();
    }
    Reached& end = reached.value();
    // The folder opened for reading from its O_PATH descriptor: the lock, the
    // syncs and the listing need a real one; no name is looked up again.
    const int fd = ::openat(end.folder.fd->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    auto handle = std::make_shared<const Folder::Handle>(fd);
    std::string folderPath = kernelPath(fd, end.folder.text.empty() ? "." : end.folder.text);
    std::string shown = walk.throughLink ? joinPath(folderPath, end.name) : path;
    if (const int fault = faultAt(Step::Resolved); fault != 0) {
        return systemError(ErrorCode::CannotRead, fault);
    }
    return FileInFolder{Folder(std::move(folderPath), std::move(handle)), std::move(end.name),
                        std::move(shown), walk.throughLink};
}

Result<Bytes> readWholeFile(const std::string& path, std::size_t maxBytes) {
    auto file = resolveSafely(path, true);
    if (!file) {
        return file.error();
    }
    return readAt(fdOf(file.value().folder), file.value().name, maxBytes);
}

Result<Bytes> readWholeFile(const Folder& folder, const std::string& name, std::size_t maxBytes) {
    return readAt(fdOf(folder), name, maxBytes);
}

Result<Folder> openSubfolder(const Folder& folder, const std::string& name) {
    const int fd =
        ::openat(fdOf(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    return Folder(joinPath(folder.path(), name), std::make_shared<const Folder::Handle>(fd));
}

Result<FileIdentity> identityOf(const std::string& path) {
    auto file = resolveSafely(path, true);
    if (!file) {
        return file.error();
    }
    return identityIn(file.value().folder, file.value().name);
}

Result<FileIdentity> identityIn(const Folder& folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(fdOf(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

// The folder's own lock and the lock on the first byte of its lock file,
// each on a description of its own, so that they go with this object.
struct FolderLock::Held {
    Descriptor folder;
    Descriptor shared;
};

namespace {

// The lock file, opened for the lock a Windows save takes too; none where it
// cannot be a lock file of this folder (a link, a pipe or a folder planted
// there, a file this user may not write): the folder's own lock still holds
// for every save on this system. One made here belongs to the folder's owner
// and group, so that every operator who may save there can lock it.
Descriptor openLockFile(int folder, bool make) {
    const std::string name(kLockName);
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Descriptor file(make ? ::openat(folder, name.c_str(), kFlags | O_CREAT | O_EXCL, 0666) : -1);
    if (file.get() >= 0) {
        struct stat info {};
        // Left root's where that fails: it still locks for root's saves.
        if (::fstat(folder, &info) == 0 && ::geteuid() == 0) {
            [[maybe_unused]] const int given = ::fchown(file.get(), info.st_uid, info.st_gid);
        }
        return file;
    }
    file = Descriptor(::openat(folder, name.c_str(), kFlags));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Descriptor();
    }
    return file;
}

// One try at the lock on the lock file's first byte: 0, EAGAIN while another
// holds it, or why it cannot be taken.
int lockFirstByte(int file) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    if (::fcntl(file, F_OFD_SETLK, &range) == 0) {
        return 0;
    }
    return errno == EACCES ? EAGAIN : errno;
}

// Tries `attempt` until it gives anything but EAGAIN, EWOULDBLOCK or EINTR,
// or the deadline passes.
template <typename Attempt>
Result<void> untilDeadline(std::chrono::steady_clock::time_point deadline, Attempt attempt) {
    for (;;) {
        const int failed = attempt();
        if (failed == 0) {
            return {};
        }
        if (failed != EAGAIN && failed != EWOULDBLOCK && failed != EINTR) {
            return systemError(ErrorCode::CannotLock, failed);
        }
        if (failed != EINTR) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return plainError(ErrorCode::Locked);
            }
            std::this_thread::sleep_for(kLockPoll);
        }
    }
}

} // namespace

Result<FolderLock> FolderLock::acquire(const Folder& folder, std::chrono::milliseconds wait,
                                       bool makeLockFile) {
    auto held = std::make_unique<Held>();
    held->folder = Descriptor(::openat(fdOf(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (held->folder.get() < 0) {
        return systemError(ErrorCode::CannotLock, errno);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const int folderFd = held->folder.get();
    if (auto locked = untilDeadline(
            deadline, [folderFd] { return ::flock(folderFd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; });
        !locked) {
        return locked.error();
    }
    held->shared = openLockFile(fdOf(folder), makeLockFile);
    if (const int shared = held->shared.get(); shared >= 0) {
        if (auto locked = untilDeadline(deadline, [shared] { return lockFirstByte(shared); });
            !locked) {
            return locked.error();
        }
    }
    return FolderLock(std::move(held));
}

FolderLock::FolderLock(std::unique_ptr<Held> held)
    : held_(std::move(held)) {}
FolderLock::FolderLock(FolderLock&& other) noexcept = default;
FolderLock& FolderLock::operator=(FolderLock&& other) noexcept = default;
FolderLock::~FolderLock() = default; // closing the descriptors lets go of both locks

namespace {

struct FolderCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

namespace {

// The entries of an open folder, read through a descriptor of its own.
Result<std::vector<FolderEntry>> entriesOf(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    const std::unique_ptr<DIR, FolderCloser> dir(::fdopendir(fd));
    if (!dir) {
        const int failure = errno;
        ::close(fd);
        return systemError(ErrorCode::CannotRead, failure);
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

} // namespace

Result<std::vector<FolderEntry>> listFolder(const std::string& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    return entriesOf(fd.get());
}

Result<std::vector<FolderEntry>> listFolder(const Folder& folder) {
    return entriesOf(fdOf(folder));
}

} // namespace lxe::files

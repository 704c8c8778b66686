#pragma once

// What the POSIX file access shares between its files: descriptors closed
// on scope exit, temporary files beside a target, syncing, and errors made
// from errno. Only fileaccess_posix.cpp and replacefile_posix.cpp include it.

#include "fileaccess.h"
#include "savenames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lxe::files::posix {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) {
                ::close(fd_);
            }
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Gives up the descriptor to an owner that closes it.
    int release() { return std::exchange(fd_, -1); }
    // Closes now and says whether the close succeeded (a late write error shows here).
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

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

// Puts a folder's entries (names made, renamed, removed) on disk.
inline void syncFolder(int folderFd) {
    ::fsync(folderFd);
}

inline void syncFolder(const std::string& folder) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        syncFolder(fd.get());
    }
}

// An extended attribute: a POSIX ACL ("system.posix_acl_access"), an SELinux
// label ("security.selinux"), a user's own ("user.*").
struct ExtendedAttribute {
    std::string name;
    std::string value;
};
inline constexpr std::string_view kAccessAclName = "system.posix_acl_access";

// What a save gives each file it writes: the old file's owner, group, mode and
// extended attributes, ACL included.
struct Ownership {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::vector<ExtendedAttribute> attributes;
};

// The extended attributes of an open file; none where the file system has
// none. errno is set when this fails.
inline bool readAttributes(int fd, std::vector<ExtendedAttribute>& attributes) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t listSize = ::flistxattr(fd, nullptr, 0);
        if (listSize < 0) {
            return errno == ENOTSUP || errno == ENOSYS;
        }
        std::string names(static_cast<std::size_t>(listSize), '\0');
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got < 0) {
            if (errno == ERANGE) {
                continue; // the list grew meanwhile
            }
            return false;
        }
        names.resize(static_cast<std::size_t>(got));
        attributes.clear();
        bool grew = false;
        for (std::size_t at = 0; at < names.size() && !grew;) {
            const std::string name = names.c_str() + at;
            at += name.size() + 1;
            const ssize_t valueSize = ::fgetxattr(fd, name.c_str(), nullptr, 0);
            if (valueSize < 0) {
                if (errno == ENODATA) {
                    continue; // removed meanwhile
                }
                return false;
            }
            std::string value(static_cast<std::size_t>(valueSize), '\0');
            const ssize_t read = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (read < 0) {
                if (errno == ERANGE) {
                    grew = true;
                    break;
                }
                if (errno == ENODATA) {
                    continue;
                }
                return false;
            }
            value.resize(static_cast<std::size_t>(read));
            attributes.push_back({name, std::move(value)});
        }
        if (!grew) {
            return true;
        }
    }
    errno = EAGAIN;
    return false;
}

// Gives an open file the attributes. A file system without extended
// attributes, and a name only a more privileged user may set ("trusted.",
// "security." for a user without the right), are passed over: the file then
// has what its folder gives. An ACL that cannot be set fails, since without it
// the file's readers change. errno is set when this fails.
inline bool writeAttributes(int fd, const std::vector<ExtendedAttribute>& attributes) {
    for (const ExtendedAttribute& attribute : attributes) {
        if (::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(),
                        0) == 0) {
            continue;
        }
        const bool unsupported = errno == ENOTSUP || errno == ENOSYS;
        const bool privileged = !attribute.name.starts_with("user.") &&
                                attribute.name != kAccessAclName &&
                                (errno == EPERM || errno == EACCES);
        if (unsupported || privileged) {
            continue;
        }
        return false;
    }
    return true;
}

// A name no other file of the folder is likely to have: `base` and
// kTempNoise random letters or digits.
inline std::string randomName(std::string_view base) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, kTempNoise> noise{};
    if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
        const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < noise.size(); ++i) {
            noise[i] = static_cast<unsigned char>((clock >> (i * 5)) ^ ::getpid() ^ (i * 37));
        }
    }
    std::string name(base);
    for (const unsigned char c : noise) {
        name += kLetters[c % kLetters.size()];
    }
    return name;
}

// Whether the attributes hold an access ACL.
inline bool hasAccessAcl(const std::vector<ExtendedAttribute>& attributes) {
    return std::any_of(attributes.begin(), attributes.end(),
                       [](const ExtendedAttribute& a) { return a.name == kAccessAclName; });
}

// Removes `name` from an opened folder only while it is still the file
// `inode`: another program may have put its own file at that name meanwhile.
inline bool removeIfStill(int folder, const std::string& name, ino_t inode, dev_t device) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_ino != inode ||
        info.st_dev != device) {
        return false;
    }
    return faultAt(Step::RemoveTemporary) == 0 && ::unlinkat(folder, name.c_str(), 0) == 0;
}

// A temporary file in an opened folder, named `<beside><kTempInfix>XXXXXX`,
// holding `bytes` with the given ownership, on disk; removed again unless
// released, and only while its name still holds it. The folder's descriptor
// must outlive it.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { remove(); }

    // errno is set when this fails; `ownerFailed` tells a refused chown,
    // chmod or ACL.
    bool create(int folder, std::string_view beside, std::span<const char> bytes,
                const std::optional<Ownership>& ownership, bool& ownerFailed) {
        const std::string base = tempPrefix(beside);
        Descriptor fd;
        for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
            std::string name = randomName(base);
            fd = Descriptor(::openat(folder, name.c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (fd.get() >= 0) {
                folder_ = folder;
                name_ = std::move(name);
            } else if (errno != EEXIST) {
                return false;
            }
        }
        if (fd.get() < 0) {
            return false;
        }
        struct stat made {};
        if (::fstat(fd.get(), &made) != 0) {
            return false;
        }
        inode_ = made.st_ino;
        device_ = made.st_dev;
        if (ownership) {
            if (!giveOwnership(fd.get(), made, *ownership)) {
                ownerFailed = true;
                return false;
            }
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd.get(), 0666 & ~mask);
        }
        // fsync rather than fdatasync: the owner and mode must reach the disk
        // too. A failed close is a failed write (a late error of some file
        // systems shows only there).
        return writeAll(fd.get(), bytes) && syncToDisk(fd.get()) && fd.close();
    }

    const std::string& name() const { return name_; }
    ino_t inode() const { return inode_; }
    dev_t device() const { return device_; }
    // The file now at the name is another (an exchange put it there): only
    // that one is removed.
    void nowHolds(ino_t inode, dev_t device) {
        inode_ = inode;
        device_ = device;
    }
    void release() { name_.clear(); }
    void remove() {
        if (folder_ >= 0 && !name_.empty()) {
            removeIfStill(folder_, name_, inode_, device_);
        }
        name_.clear();
    }

private:
    // The old file's owner, group, mode and attributes, exactly: an ACL the
    // folder's default ACL gave the new file is removed when the old file
    // had none, so that nobody reads it who could not read the old one.
    static bool giveOwnership(int fd, const struct stat& made, const Ownership& ownership) {
        if (int fault = faultAt(Step::TempOwner); fault != 0) {
            errno = fault;
            return false;
        }
        if ((made.st_uid != ownership.owner || made.st_gid != ownership.group) &&
            ::fchown(fd, ownership.owner, ownership.group) != 0) {
            return false;
        }
        if (!hasAccessAcl(ownership.attributes) &&
            ::fremovexattr(fd, std::string(kAccessAclName).c_str()) != 0 && errno != ENODATA &&
            errno != ENOTSUP && errno != ENOSYS) {
            return false;
        }
        if (int fault = faultAt(Step::TempMode); fault != 0) {
            errno = fault;
            return false;
        }
        // After the chown, which clears set-id bits, and before the ACL,
        // which sets the group bits from its mask.
        return ::fchmod(fd, ownership.mode) == 0 && writeAttributes(fd, ownership.attributes);
    }

    int folder_ = -1;
    std::string name_;
    ino_t inode_ = 0;
    dev_t device_ = 0;
};

// O_NONBLOCK: opening a pipe must not wait for a writer.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The whole of an open file, at most maxBytes long (see readWholeFile).
Result<Bytes> readOpened(int fd, std::size_t maxBytes);
// The whole of a file in an opened folder; a link there is refused (ELOOP).
Result<Bytes> readAt(int folder, const std::string& name, std::size_t maxBytes);

} // namespace lxe::files::posix

namespace lxe::files {

// An open folder's descriptor, closed with the last Folder that shares it.
struct Folder::Handle {
    explicit Handle(int fd)
        : fd(fd) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { ::close(fd); }
    int fd;
};

inline int fdOf(const Folder& folder) {
    return folder.handle().fd;
}

} // namespace lxe::files

// The save's calls on a POSIX folder: every name relative to the folder's
// descriptor, none followed where it is a symbolic link.

#include "posixfiles.h"
#include "savefolder.h"
#include "savenames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lxe::files {

using namespace posix;

namespace {

FileIdentity identityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

EntryKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::Regular;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::Link;
    }
    return S_ISDIR(mode) ? EntryKind::Folder : EntryKind::Other;
}

std::string octalMode(mode_t mode) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
    return text.data();
}

bool inGroup(gid_t group) {
    if (group == ::getegid()) {
        return true;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return count >= 0 &&
           std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// The inode flags that refuse a change even to root (chattr +i, +a); none
// where the file system has no such flags.
bool frozen(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

bool frozenAt(int folder, const std::string& name, int flags) {
    const Descriptor fd(::openat(folder, name.c_str(), flags | O_NOFOLLOW));
    return fd.get() >= 0 && frozen(fd.get());
}

struct PosixOldFile : OldFile {
    Ownership ownership;
};

class PosixFolder final : public SaveFolder {
public:
    // A folder this one only borrows (the session's), or one of its own.
    explicit PosixFolder(int fd)
        : fd_(fd) {}
    explicit PosixFolder(Descriptor owned)
        : owned_(std::move(owned))
        , fd_(owned_.get()) {}

    std::vector<ListedName> list() override {
        std::vector<ListedName> names;
        const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (dir == nullptr) {
            if (fd >= 0) {
                ::close(fd);
            }
            return names;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") {
                names.push_back(
                    {std::string(name), entry->d_type == DT_REG, entry->d_type != DT_UNKNOWN});
            }
        }
        ::closedir(dir);
        return names;
    }

    EntryState entry(const std::string& name) override {
        struct stat info {};
        if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return {};
        }
        return {kindOf(info.st_mode), identityOf(info)};
    }

    Result<Bytes> read(const std::string& name, std::size_t maxBytes) override {
        return readAt(fd_, name, maxBytes);
    }

    Result<std::unique_ptr<OldFile>> open(const std::string& name, std::size_t maxBytes,
                                          bool) override {
        const Descriptor fd(::openat(fd_, name.c_str(), kReadFlags | O_NOFOLLOW));
        if (fd.get() < 0) {
            // A link where the loaded file was is another file now.
            return errno == ELOOP ? plainError(ErrorCode::ChangedOnDisk)
                                  : systemError(ErrorCode::CannotRead, errno);
        }
        auto old = std::make_unique<PosixOldFile>();
        auto current = readOpened(fd.get(), maxBytes);
        if (!current) {
            if (current.error().code == ErrorCode::CannotRead) {
                return current.error();
            }
            old->tooLarge = true; // another file now: larger, or no regular file
        } else {
            old->bytes = std::move(current).value();
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) {
            return systemError(ErrorCode::CannotRead, errno);
        }
        old->identity = identityOf(info);
        old->ownership = {info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777), {}};
        if (!readAttributes(fd.get(), old->ownership.attributes)) {
            return systemError(ErrorCode::CannotKeepOwner, errno);
        }
        return std::unique_ptr<OldFile>(std::move(old));
    }

    Result<void> refusals(const std::string& name, const std::string& backupName,
                          const std::string& historyName, const OldFile& old) override {
        const Ownership& ownership = static_cast<const PosixOldFile&>(old).ownership;
        // A rename would ignore the protection, for root in any case.
        if ((ownership.mode & 0222) == 0) {
            return plainError(ErrorCode::WriteProtected, octalMode(ownership.mode));
        }
        if (auto refused = folderRefusals(backupName, ownership); !refused) {
            return refused;
        }
        if (auto refused = backupRefusals(backupName, ownership); !refused) {
            return refused;
        }
        if (!historyName.empty()) {
            if (auto refused = historyRefusals(historyName); !refused) {
                return refused;
            }
        }
        if (frozenAt(fd_, name, kReadFlags)) {
            return systemError(ErrorCode::CannotReplace, EPERM);
        }
        // A file mounted on its own cannot be renamed over.
        struct statx mountInfo {};
        if (::statx(fd_, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &mountInfo) == 0 &&
            (mountInfo.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
            (mountInfo.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
            return systemError(ErrorCode::CannotReplace, EBUSY);
        }
        return {};
    }

    void letGo(OldFile&) override {}

    Result<Temporary> makeTemporary(const std::string& beside, std::span<const char> bytes,
                                    const OldFile* like) override {
        bool ownerFailed = false;
        TempFile temp;
        std::optional<Ownership> ownership;
        if (like != nullptr) {
            ownership = static_cast<const PosixOldFile*>(like)->ownership;
        }
        if (!temp.create(fd_, beside, bytes, ownership, ownerFailed)) {
            return systemError(ownerFailed ? ErrorCode::CannotKeepOwner : ErrorCode::CannotWrite,
                               errno);
        }
        Temporary made{
            temp.name(),
            {static_cast<std::uint64_t>(temp.device()), static_cast<std::uint64_t>(temp.inode())}};
        temp.release();
        return made;
    }

    int rename(const std::string& from, const std::string& to) override {
        return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? 0 : errno;
    }

    int renameNew(const std::string& from, const std::string& to) override {
        if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return errno;
        }
        // A file system without the flag: the name was free a moment ago.
        return entry(to).kind == EntryKind::Missing ? rename(from, to) : EEXIST;
    }

    int exchange(const std::string& first, const std::string& second) override {
        return ::renameat2(fd_, first.c_str(), fd_, second.c_str(), RENAME_EXCHANGE) == 0 ? 0
                                                                                          : errno;
    }

    int link(const std::string& existing, const std::string& second) override {
        return ::linkat(fd_, existing.c_str(), fd_, second.c_str(), 0) == 0 ? 0 : errno;
    }

    int remove(const std::string& name) override {
        return ::unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : errno;
    }

    bool removeIfStill(const std::string& name, const FileIdentity& identity) override {
        return posix::removeIfStill(fd_, name, static_cast<ino_t>(identity.inode),
                                    static_cast<dev_t>(identity.device));
    }

    void makeRemovable(const std::string&, const FileIdentity&) override {}

    void sync() override { syncFolder(fd_); }

    Result<Subfolder> subfolder(const std::string& name, bool make) override {
        bool made = false;
        if (make) {
            if (::mkdirat(fd_, name.c_str(), 0700) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                return systemError(ErrorCode::CannotKeepVersion, errno);
            }
        }
        // O_NOFOLLOW: a link there could lead the versions, and their
        // trimming, into any folder of the system.
        Descriptor opened(
            ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (opened.get() < 0) {
            const int why = errno;
            if (made) {
                ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR);
            }
            return systemError(ErrorCode::CannotKeepVersion, why);
        }
        if (made) {
            if (const int refused = giveFolderOwnership(opened.get()); refused != 0) {
                opened = Descriptor();
                ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR);
                return systemError(ErrorCode::CannotKeepVersion, refused);
            }
            syncFolder(fd_);
        }
        return Subfolder{std::make_unique<PosixFolder>(std::move(opened)), made};
    }

    int removeSubfolder(const std::string& name) override {
        return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    }

private:
    // A folder made here gets this folder's owner, group and mode; only root
    // may give another owner, and another user's history stays theirs.
    int giveFolderOwnership(int made) const {
        struct stat parent {};
        if (::fstat(fd_, &parent) != 0) {
            return 0;
        }
        int refused = faultAt(Step::HistoryOwner);
        if (refused == 0 && ::fchown(made, parent.st_uid, parent.st_gid) != 0) {
            refused = errno;
        }
        if (refused != 0 && ::geteuid() == 0) {
            return refused;
        }
        return ::fchmod(made, parent.st_mode & 07777) == 0 ? 0 : errno;
    }

    // The folder: a read-only mount, an immutable folder, no right to make
    // files in it, an owner or group this user cannot give, a name too long.
    Result<void> folderRefusals(const std::string& backupName, const Ownership& ownership) const {
        struct statvfs volume {};
        if (::fstatvfs(fd_, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
            return systemError(ErrorCode::CannotBackUp, EROFS, backupName);
        }
        if (frozen(fd_)) {
            return systemError(ErrorCode::CannotBackUp, EPERM, backupName);
        }
        if (::faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
            return systemError(ErrorCode::CannotBackUp, errno, backupName);
        }
        // The new files are made by this user, in the folder's group where the
        // folder is set-group-ID, and then given the old one's owner and group.
        struct stat folderInfo {};
        ::fstat(fd_, &folderInfo);
        const gid_t madeGroup =
            (folderInfo.st_mode & S_ISGID) != 0 ? folderInfo.st_gid : ::getegid();
        if (::geteuid() != 0 && (ownership.owner != ::geteuid() ||
                                 (ownership.group != madeGroup && !inGroup(ownership.group)))) {
            return systemError(ErrorCode::CannotKeepOwner, EPERM);
        }
        const long nameMax = ::fpathconf(fd_, _PC_NAME_MAX);
        if (nameMax > 0 && backupName.size() > static_cast<std::size_t>(nameMax)) {
            return systemError(ErrorCode::CannotBackUp, ENAMETOOLONG, backupName);
        }
        return {};
    }

    // The backup: immutable, or in a sticky folder another user's to move.
    Result<void> backupRefusals(const std::string& backupName, const Ownership& ownership) const {
        struct stat backupInfo {};
        const bool hasBackup =
            ::fstatat(fd_, backupName.c_str(), &backupInfo, AT_SYMLINK_NOFOLLOW) == 0;
        // An immutable or append-only backup cannot be set aside, even by root.
        if (hasBackup && S_ISREG(backupInfo.st_mode) && frozenAt(fd_, backupName, kReadFlags)) {
            return systemError(ErrorCode::CannotBackUp, EPERM, backupName);
        }
        // In a sticky folder only the owner of a name (or of the folder, or
        // root) may rename it away.
        struct stat folderInfo {};
        ::fstat(fd_, &folderInfo);
        const bool sticky = (folderInfo.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 &&
                            folderInfo.st_uid != ::geteuid();
        if (sticky && hasBackup && backupInfo.st_uid != ::geteuid()) {
            return systemError(ErrorCode::CannotBackUp, EPERM, backupName);
        }
        if (sticky && ownership.owner != ::geteuid()) {
            return systemError(ErrorCode::CannotReplace, EPERM);
        }
        return {};
    }

    // The history folder, where there is one: immutable, or closed to this user.
    Result<void> historyRefusals(const std::string& historyName) const {
        const long nameMax = ::fpathconf(fd_, _PC_NAME_MAX);
        if (nameMax > 0 && historyName.size() > static_cast<std::size_t>(nameMax)) {
            return systemError(ErrorCode::CannotKeepVersion, ENAMETOOLONG, historyName);
        }
        const Descriptor history(
            ::openat(fd_, historyName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (history.get() < 0) {
            return {}; // missing (made by the save), or no folder (refused by it)
        }
        if (frozen(history.get())) {
            return systemError(ErrorCode::CannotKeepVersion, EPERM, historyName);
        }
        if (::faccessat(history.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
            return systemError(ErrorCode::CannotKeepVersion, errno, historyName);
        }
        return {};
    }

    Descriptor owned_;
    int fd_;
};

} // namespace

std::unique_ptr<SaveFolder> systemFolder(const Folder& folder) {
    return std::make_unique<PosixFolder>(fdOf(folder));
}

} // namespace lxe::files

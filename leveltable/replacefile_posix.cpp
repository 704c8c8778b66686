// Replacing a file with a backup and a history, on the system's own calls:
// the one save path of the window and of expdat. Every call names its file
// relative to the folder opened when the file was loaded, so that a folder
// renamed or swapped for a link meanwhile cannot lead the save elsewhere.

#include "fileaccess.h"
#include "posixfiles.h"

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

// Versions removed after one save at most, so that a history grown far beyond
// its bound (by hand, or with a smaller --history) shrinks over several saves
// instead of holding the lock for as long as thousands of removals take.
constexpr std::size_t kMaxTrimmedPerSave = 64;
// Leftover temporary files removed by one save at most, for the same reason:
// thousands planted in the folder cost each save a bounded time.
constexpr std::size_t kMaxClearedPerSave = 64;

// An entry of an opened folder: its name and whether the folder listing
// already tells it is a regular file (yes, no, or unknown).
struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// The entries of an opened folder, "." and ".." left out, for which `keep`
// says yes; a name it never sees is never copied.
template <typename Keep> std::vector<Entry> entriesIn(int folder, Keep keep) {
    std::vector<Entry> entries;
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return entries;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return entries;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != ".." && keep(name)) {
            entries.push_back({std::string(name), entry->d_type});
        }
    }
    ::closedir(dir);
    return entries;
}

// Whether an entry is a regular file (a link, folder or device named like
// one is not), asking the file system only where the listing could not say.
bool isRegular(int folder, const Entry& entry) {
    if (entry.type != DT_UNKNOWN) {
        return entry.type == DT_REG;
    }
    struct stat info {};
    return ::fstatat(folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode);
}

// A subfolder of an opened folder, never through a link.
Descriptor openSubfolder(int folder, const std::string& name) {
    return Descriptor(
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The serials of the versions in a history folder, oldest first: regular
// files whose names versionName wrote, nothing else.
std::vector<std::uint64_t> versionSerials(int history) {
    std::vector<std::uint64_t> found;
    for (const Entry& entry :
         entriesIn(history, [](std::string_view name) { return versionSerial(name) != 0; })) {
        if (isRegular(history, entry)) {
            found.push_back(versionSerial(entry.name));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Names at most tried past a folder, link or other file planted where the
// next version would go.
constexpr int kMaxSkippedNames = 64;

// The name the next version of `expected` takes in a history folder: the
// serial after the newest, past any name something else already holds (a
// planted folder or link is never replaced). Empty when the newest version
// already holds those bytes; errno when no name is left.
int nextVersionName(int history, std::span<const char> expected, std::string& name) {
    name.clear();
    const std::vector<std::uint64_t> versions = versionSerials(history);
    std::uint64_t serial = versions.empty() ? 0 : versions.back();
    if (serial != 0 && sameBytes(readAt(history, versionName(serial), expected.size()), expected)) {
        return 0; // never two versions in a row with the same bytes
    }
    for (int tried = 0; tried < kMaxSkippedNames; ++tried) {
        if (serial == UINT64_MAX) {
            return EOVERFLOW;
        }
        ++serial;
        if (!exists(history, versionName(serial))) {
            name = versionName(serial);
            return 0;
        }
    }
    return EEXIST;
}

// What a killed save can leave, cleared under the lock: temporary files, and
// a previous backup set aside. That one goes back when the save never
// replaced the file (the backup still equals it) or when the backup is gone.
void clearLeftovers(const ReplaceRequest& request, int folder) {
    const std::string prefix = tempPrefix(request.name);
    const std::string backupPrefix = tempPrefix(request.backupName);
    std::size_t cleared = 0;
    for (const Entry& entry : entriesIn(folder, [&](std::string_view name) {
             return name.starts_with(prefix) || name.starts_with(backupPrefix);
         })) {
        if (cleared++ == kMaxClearedPerSave) {
            break;
        }
        ::unlinkat(folder, entry.name.c_str(), 0);
    }
    if (!request.historyName.empty()) {
        if (const Descriptor history = openSubfolder(folder, request.historyName);
            history.get() >= 0) {
            for (const Entry& entry : entriesIn(history.get(), [](std::string_view name) {
                     return name.find(kTempInfix) != std::string_view::npos;
                 })) {
                if (cleared++ >= kMaxClearedPerSave) {
                    break;
                }
                ::unlinkat(history.get(), entry.name.c_str(), 0);
            }
        }
    }
    const std::string previous = previousName(request.backupName);
    if (!exists(folder, previous)) {
        return;
    }
    // Bounded, but not by this save's file: another program may have changed it.
    const auto backup = readAt(folder, request.backupName, kLeftoverCompareBytes);
    const auto current = readAt(folder, request.name, kLeftoverCompareBytes);
    if (!exists(folder, request.backupName) ||
        (backup.ok() && current.ok() && backup.value() == current.value())) {
        ::renameat(folder, previous.c_str(), folder, request.backupName.c_str());
    } else {
        ::unlinkat(folder, previous.c_str(), 0);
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
    History(const ReplaceRequest& request, int folder)
        : request_(request)
        , folder_(folder) {}

    Result<void> keep(const Ownership& ownership) {
        if (request_.historyKeep == 0) {
            return {};
        }
        if (auto made = open(); !made) {
            return made;
        }
        std::string added;
        if (const int failed = nextVersionName(history_.get(), request_.expected, added);
            failed != 0) {
            return failure(failed);
        }
        if (added.empty()) {
            return {};
        }
        bool ownerFailed = false;
        TempFile version;
        if (!version.create(history_.get(), added, request_.expected, ownership, ownerFailed)) {
            return failure(errno);
        }
        if (::renameat(history_.get(), version.name().c_str(), history_.get(), added.c_str()) !=
            0) {
            return failure(errno);
        }
        addedInode_ = version.inode();
        addedDevice_ = version.device();
        version.release();
        added_ = added;
        syncFolder(history_.get());
        return {};
    }

    // The save failed: the history is as it was.
    void undo() {
        if (!added_.empty()) {
            removeIfStill(history_.get(), added_, addedInode_, addedDevice_);
            syncFolder(history_.get());
            added_.clear();
        }
        if (madeFolder_) {
            history_ = Descriptor();
            ::unlinkat(folder_, request_.historyName.c_str(), AT_REMOVEDIR);
            syncFolder(folder_);
            madeFolder_ = false;
        }
    }

    // The save succeeded: only the newest versions stay.
    void trim() {
        if (request_.historyKeep == 0 || history_.get() < 0) {
            return;
        }
        const std::vector<std::uint64_t> versions = versionSerials(history_.get());
        if (versions.size() <= request_.historyKeep) {
            return;
        }
        const std::size_t excess =
            std::min(versions.size() - request_.historyKeep, kMaxTrimmedPerSave);
        for (std::size_t i = 0; i < excess; ++i) {
            ::unlinkat(history_.get(), versionName(versions[i]).c_str(), 0);
        }
        syncFolder(history_.get());
    }

private:
    Error failure(int errnoValue) const {
        return systemError(ErrorCode::CannotKeepVersion, errnoValue, request_.historyName);
    }

    // The folder, opened from the file's own folder and never through a link;
    // made with the owner, group and mode of the file's folder.
    Result<void> open() {
        if (::mkdirat(folder_, request_.historyName.c_str(), 0700) == 0) {
            madeFolder_ = true;
        } else if (errno != EEXIST) {
            return failure(errno);
        }
        // O_NOFOLLOW: a link there could lead the versions, and their
        // trimming, into any folder of the system.
        history_ = openSubfolder(folder_, request_.historyName);
        if (history_.get() < 0) {
            const int why = errno == ELOOP ? ENOTDIR : errno;
            undo();
            return failure(why);
        }
        if (madeFolder_) {
            struct stat parent {};
            if (::fstat(folder_, &parent) == 0) {
                int refused = faultAt(Step::HistoryOwner);
                if (refused == 0 && ::fchown(history_.get(), parent.st_uid, parent.st_gid) != 0) {
                    refused = errno;
                }
                // Only root may give the folder its parent's owner; another
                // user's history stays theirs.
                if (refused != 0 && ::geteuid() == 0) {
                    undo();
                    return failure(refused);
                }
                if (::fchmod(history_.get(), parent.st_mode & 07777) != 0) {
                    const int why = errno;
                    undo();
                    return failure(why);
                }
            }
            syncFolder(folder_);
        }
        return {};
    }

    const ReplaceRequest& request_;
    int folder_;
    Descriptor history_;
    std::string added_;
    ino_t addedInode_ = 0;
    dev_t addedDevice_ = 0;
    bool madeFolder_ = false;
};

// The file at `name` as the save found it: its bytes checked against what
// the edit started from, and its ownership for the files that replace it.
struct OldFile {
    Ownership ownership;
};

Result<std::optional<OldFile>> examineOldFile(const ReplaceRequest& request, int folder) {
    if (const int fault = faultAt(Step::Examine); fault != 0) {
        return systemError(ErrorCode::CannotRead, fault);
    }
    const Descriptor fd(::openat(folder, request.name.c_str(), kReadFlags | O_NOFOLLOW));
    if (fd.get() < 0) {
        // A link where the loaded file was is another file now.
        return errno == ELOOP ? plainError(ErrorCode::ChangedOnDisk)
                              : systemError(ErrorCode::CannotRead, errno);
    }
    const auto current = readOpened(fd.get(), request.expected.size());
    if (!current) {
        return current.error().code == ErrorCode::CannotRead ? current.error()
                                                             : plainError(ErrorCode::ChangedOnDisk);
    }
    if (current.value() != request.expected) {
        return plainError(ErrorCode::ChangedOnDisk);
    }
    if (sameBytes(current, request.bytes)) {
        return std::optional<OldFile>{};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return systemError(ErrorCode::CannotRead, errno);
    }
    // A rename would ignore the protection, for root in any case.
    if ((info.st_mode & 0222) == 0) {
        return plainError(ErrorCode::WriteProtected, octalMode(info.st_mode));
    }
    OldFile old;
    old.ownership = {info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777), {}};
    if (!readAttributes(fd.get(), old.ownership.attributes)) {
        return systemError(ErrorCode::CannotKeepOwner, errno);
    }
    return std::optional<OldFile>(std::move(old));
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

// The refusals the save would meet once it starts writing, found without
// writing anything (a file made and removed would change the folder's
// times): each is the error the save itself would report at that step.
Result<void> probeRefusals(const ReplaceRequest& request, int folder, const Ownership& ownership) {
    struct statvfs volume {};
    if (::fstatvfs(folder, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
        return systemError(ErrorCode::CannotBackUp, EROFS, request.backupName);
    }
    if (frozen(folder)) {
        return systemError(ErrorCode::CannotBackUp, EPERM, request.backupName);
    }
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return systemError(ErrorCode::CannotBackUp, errno, request.backupName);
    }
    // The new files are made by this user, in the folder's group where the
    // folder is set-group-ID, and then given the old one's owner and group:
    // only root may give another owner, and an owner only a group of its own.
    struct stat folderInfo {};
    ::fstat(folder, &folderInfo);
    const gid_t madeGroup = (folderInfo.st_mode & S_ISGID) != 0 ? folderInfo.st_gid : ::getegid();
    if (::geteuid() != 0 && (ownership.owner != ::geteuid() ||
                             (ownership.group != madeGroup && !inGroup(ownership.group)))) {
        return systemError(ErrorCode::CannotKeepOwner, EPERM);
    }
    const long nameMax = ::fpathconf(folder, _PC_NAME_MAX);
    if (nameMax > 0 && request.backupName.size() > static_cast<std::size_t>(nameMax)) {
        return systemError(ErrorCode::CannotBackUp, ENAMETOOLONG, request.backupName);
    }
    if (nameMax > 0 && request.historyKeep > 0 &&
        request.historyName.size() > static_cast<std::size_t>(nameMax)) {
        return systemError(ErrorCode::CannotKeepVersion, ENAMETOOLONG, request.historyName);
    }
    struct stat backupInfo {};
    const bool hasBackup =
        ::fstatat(folder, request.backupName.c_str(), &backupInfo, AT_SYMLINK_NOFOLLOW) == 0;
    if (hasBackup && !S_ISREG(backupInfo.st_mode) && !S_ISLNK(backupInfo.st_mode)) {
        return systemError(ErrorCode::CannotBackUp, S_ISDIR(backupInfo.st_mode) ? EISDIR : EEXIST,
                           request.backupName);
    }
    if (hasBackup && S_ISREG(backupInfo.st_mode)) {
        // An immutable or append-only backup cannot be set aside, even by root.
        const Descriptor backup(
            ::openat(folder, request.backupName.c_str(), kReadFlags | O_NOFOLLOW));
        if (backup.get() >= 0 && frozen(backup.get())) {
            return systemError(ErrorCode::CannotBackUp, EPERM, request.backupName);
        }
    }
    // In a sticky folder only the owner of a name (or of the folder, or
    // root) may rename it away.
    const bool sticky =
        (folderInfo.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 && folderInfo.st_uid != ::geteuid();
    if (sticky && hasBackup && backupInfo.st_uid != ::geteuid()) {
        return systemError(ErrorCode::CannotBackUp, EPERM, request.backupName);
    }
    if (sticky && ownership.owner != ::geteuid()) {
        return systemError(ErrorCode::CannotReplace, EPERM);
    }
    // Where the previous backup is parked meanwhile: a folder or device
    // there is not a leftover of a save, and stays as it is.
    struct stat parked {};
    const std::string previous = previousName(request.backupName);
    if (::fstatat(folder, previous.c_str(), &parked, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(parked.st_mode) && !S_ISLNK(parked.st_mode)) {
        return systemError(ErrorCode::CannotBackUp, S_ISDIR(parked.st_mode) ? EISDIR : EEXIST,
                           previous);
    }
    if (request.historyKeep > 0) {
        struct stat historyInfo {};
        if (::fstatat(folder, request.historyName.c_str(), &historyInfo, AT_SYMLINK_NOFOLLOW) ==
            0) {
            if (!S_ISDIR(historyInfo.st_mode)) {
                return systemError(ErrorCode::CannotKeepVersion, ENOTDIR, request.historyName);
            }
            const Descriptor history = openSubfolder(folder, request.historyName);
            if (history.get() < 0) {
                return systemError(ErrorCode::CannotKeepVersion, errno, request.historyName);
            }
            if (frozen(history.get())) {
                return systemError(ErrorCode::CannotKeepVersion, EPERM, request.historyName);
            }
            if (::faccessat(history.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
                return systemError(ErrorCode::CannotKeepVersion, errno, request.historyName);
            }
            std::string next;
            if (const int failed = nextVersionName(history.get(), request.expected, next);
                failed != 0) {
                return systemError(ErrorCode::CannotKeepVersion, failed, request.historyName);
            }
        }
    }
    const Descriptor file(::openat(folder, request.name.c_str(), kReadFlags | O_NOFOLLOW));
    if (file.get() >= 0 && frozen(file.get())) {
        return systemError(ErrorCode::CannotReplace, EPERM);
    }
    // A file mounted on its own cannot be renamed over.
    struct statx mountInfo {};
    if (::statx(folder, request.name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &mountInfo) ==
            0 &&
        (mountInfo.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (mountInfo.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
        return systemError(ErrorCode::CannotReplace, EBUSY);
    }
    return {};
}

// What a save would do, checked without writing: whether the file still
// holds the loaded bytes, whether anything would change, and the refusals
// it would meet. The old file's ownership for the files that replace it.
Result<std::optional<OldFile>> prepare(const ReplaceRequest& request, int folder) {
    auto old = examineOldFile(request, folder);
    if (!old || !old.value()) {
        return old;
    }
    if (auto refused = probeRefusals(request, folder, old.value()->ownership); !refused) {
        return refused.error();
    }
    return old;
}

// Whether the kernel and the file system exchange two names atomically.
bool exchangeUnsupported(int errnoValue) {
    return errnoValue == EINVAL || errnoValue == ENOSYS || errnoValue == ENOTSUP;
}

int exchangeNames(int folder, const std::string& first, const std::string& second) {
    return ::renameat2(folder, first.c_str(), folder, second.c_str(), RENAME_EXCHANGE);
}

} // namespace

Result<ReplaceOutcome> checkReplace(const ReplaceRequest& request) {
    const auto old = prepare(request, fdOf(*request.folder));
    if (!old) {
        return old.error();
    }
    return old.value() ? ReplaceOutcome::Replaced : ReplaceOutcome::Unchanged;
}

Result<ReplaceOutcome> replaceWithBackup(const ReplaceRequest& request) {
    const int folder = fdOf(*request.folder);
    clearLeftovers(request, folder);

    auto old = prepare(request, folder);
    if (!old) {
        return old.error();
    }
    if (!old.value()) {
        return ReplaceOutcome::Unchanged;
    }
    const Ownership& ownership = old.value()->ownership;

    bool ownerFailed = false;
    TempFile newBackup;
    if (!newBackup.create(folder, request.name, request.expected, ownership, ownerFailed)) {
        return ownerFailed ? systemError(ErrorCode::CannotKeepOwner, errno)
                           : systemError(ErrorCode::CannotBackUp, errno, request.backupName);
    }
    TempFile newFile;
    if (!newFile.create(folder, request.name, request.bytes, ownership, ownerFailed)) {
        return ownerFailed ? systemError(ErrorCode::CannotKeepOwner, errno)
                           : systemError(ErrorCode::CannotWrite, errno);
    }

    const std::string previous = previousName(request.backupName);
    struct stat backupInfo {};
    const bool hadBackup =
        ::fstatat(folder, request.backupName.c_str(), &backupInfo, AT_SYMLINK_NOFOLLOW) == 0;
    // A folder or a device where the backup goes is the operator's, not an old backup.
    if (hadBackup && !S_ISREG(backupInfo.st_mode) && !S_ISLNK(backupInfo.st_mode)) {
        return systemError(ErrorCode::CannotBackUp, S_ISDIR(backupInfo.st_mode) ? EISDIR : EEXIST,
                           request.backupName);
    }
    History history(request, folder);
    if (auto kept = history.keep(ownership); !kept) {
        history.undo();
        return kept.error();
    }
    if (const int fault = faultAt(Step::SetBackupAside);
        hadBackup && (fault != 0 || ::renameat(folder, request.backupName.c_str(), folder,
                                               previous.c_str()) != 0)) {
        const int failure = fault != 0 ? fault : errno;
        history.undo();
        return systemError(ErrorCode::CannotBackUp, failure, request.backupName);
    }
    const ino_t backupInode = newBackup.inode();
    const dev_t backupDevice = newBackup.device();
    const auto restoreBackup = [&] {
        // Each name goes back only while it holds what this save put there.
        if (hadBackup) {
            struct stat aside {};
            if (::fstatat(folder, previous.c_str(), &aside, AT_SYMLINK_NOFOLLOW) == 0 &&
                aside.st_ino == backupInfo.st_ino && aside.st_dev == backupInfo.st_dev) {
                ::renameat(folder, previous.c_str(), folder, request.backupName.c_str());
            }
        } else {
            removeIfStill(folder, request.backupName, backupInode, backupDevice);
        }
        syncFolder(folder);
        history.undo();
    };
    if (::renameat(folder, newBackup.name().c_str(), folder, request.backupName.c_str()) != 0) {
        const int failure = errno;
        restoreBackup();
        return systemError(ErrorCode::CannotBackUp, failure, request.backupName);
    }
    newBackup.release();
    syncFolder(folder);
    if (request.afterBackup) {
        request.afterBackup();
    }
    if (request.beforeReplace) {
        request.beforeReplace();
    }

    // The new file goes in by exchanging it with whatever is at the name now,
    // and what came out is compared with the loaded bytes: a program that
    // replaced the file without taking the lock, at any moment up to the
    // exchange, gets its file back and the save is refused.
    const ino_t newInode = newFile.inode();
    const dev_t newDevice = newFile.device();
    int exchanged = -1;
    int exchangeFailure = EINVAL;
    if (!request.withoutExchange) {
        exchangeFailure = faultAt(Step::Exchange);
        if (exchangeFailure == 0) {
            exchanged = exchangeNames(folder, newFile.name(), request.name);
            exchangeFailure = errno;
        }
    }
    if (exchanged == 0) {
        // What came out, by the descriptor it is read through: its inode is
        // the one the temporary name may be removed with.
        const Descriptor out(::openat(folder, newFile.name().c_str(), kReadFlags | O_NOFOLLOW));
        struct stat outInfo {};
        const bool opened = out.get() >= 0 && ::fstat(out.get(), &outInfo) == 0;
        const auto swappedOut = opened ? readOpened(out.get(), request.expected.size())
                                       : Result<Bytes>(plainError(ErrorCode::ChangedOnDisk));
        if (!swappedOut || swappedOut.value() != request.expected) {
            // Nothing of the other program's is removed: the temporary name
            // goes only while it holds this save's own new file.
            newFile.nowHolds(newInode, newDevice);
            const int fault = faultAt(Step::ExchangeBack);
            if (fault != 0 || exchangeNames(folder, newFile.name(), request.name) != 0) {
                const int failure = fault != 0 ? fault : errno;
                const std::string kept = newFile.name();
                newFile.release();
                restoreBackup();
                return systemError(ErrorCode::CannotReplace, failure, kept);
            }
            syncFolder(folder);
            restoreBackup();
            return plainError(ErrorCode::ChangedOnDisk);
        }
        newFile.nowHolds(outInfo.st_ino, outInfo.st_dev);
    } else {
        // Only a file system that has no exchange falls back to a rename;
        // any other failure of it refuses the save.
        if (!exchangeUnsupported(exchangeFailure)) {
            restoreBackup();
            return systemError(ErrorCode::CannotReplace, exchangeFailure);
        }
        // A last comparison, then a plain rename: a replacement by another
        // program between the two is not seen.
        const auto current = readAt(folder, request.name, request.expected.size());
        if (!current || current.value() != request.expected) {
            restoreBackup();
            return plainError(ErrorCode::ChangedOnDisk);
        }
        if (::renameat(folder, newFile.name().c_str(), folder, request.name.c_str()) != 0) {
            const int failure = errno;
            restoreBackup();
            return systemError(ErrorCode::CannotReplace, failure);
        }
        newFile.release();
    }
    // After an exchange the temporary name holds the old file: it goes with
    // newFile's removal, after the new name is on disk.
    syncFolder(folder);
    newFile.remove();
    if (hadBackup) {
        removeIfStill(folder, previous, backupInfo.st_ino, backupInfo.st_dev);
    }
    syncFolder(folder);
    history.trim();
    return ReplaceOutcome::Replaced;
}

} // namespace lxe::files

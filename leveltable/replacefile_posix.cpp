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
#include <sys/stat.h>
#include <unistd.h>

namespace lxe::files {

using namespace posix;

namespace {

// Versions removed after one save at most, so that a history grown far beyond
// its bound (by hand, or with a smaller --history) shrinks over several saves
// instead of holding the lock for as long as thousands of removals take.
constexpr std::size_t kMaxTrimmedPerSave = 64;

// The names of an opened folder's entries, "." and ".." left out.
std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// A subfolder of an opened folder, never through a link.
Descriptor openSubfolder(int folder, const std::string& name) {
    return Descriptor(
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// What a killed save can leave, cleared under the lock: temporary files, and
// a previous backup set aside. That one goes back when the save never
// replaced the file (the backup still equals it) or when the backup is gone.
void clearLeftovers(const ReplaceRequest& request, int folder) {
    const std::string prefix = request.name + std::string(kTempInfix);
    const std::string backupPrefix = request.backupName + std::string(kTempInfix);
    for (const std::string& name : namesIn(folder)) {
        if (name.starts_with(prefix) || name.starts_with(backupPrefix)) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    if (!request.historyName.empty()) {
        if (const Descriptor history = openSubfolder(folder, request.historyName);
            history.get() >= 0) {
            for (const std::string& name : namesIn(history.get())) {
                if (name.find(kTempInfix) != std::string::npos) {
                    ::unlinkat(history.get(), name.c_str(), 0);
                }
            }
        }
    }
    const std::string previous = request.backupName + std::string(kPreviousSuffix);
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
        const std::vector<std::uint64_t> versions = serials();
        const std::uint64_t newest = versions.empty() ? 0 : versions.back();
        if (newest != 0) {
            const auto held = readAt(history_.get(), versionName(newest), request_.expected.size());
            if (sameBytes(held, request_.expected)) {
                return {}; // never two versions in a row with the same bytes
            }
        }
        if (newest == UINT64_MAX) {
            return failure(EOVERFLOW);
        }
        const std::string added = versionName(newest + 1);
        bool ownerFailed = false;
        TempFile version;
        if (!version.create(history_.get(), added, request_.expected, ownership, ownerFailed)) {
            return failure(errno);
        }
        if (::renameat(history_.get(), version.name().c_str(), history_.get(), added.c_str()) !=
            0) {
            return failure(errno);
        }
        version.release();
        added_ = added;
        syncFolder(history_.get());
        return {};
    }

    // The save failed: the history is as it was.
    void undo() {
        if (!added_.empty()) {
            ::unlinkat(history_.get(), added_.c_str(), 0);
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
        const std::vector<std::uint64_t> versions = serials();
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
                if (::fchown(history_.get(), parent.st_uid, parent.st_gid) != 0 &&
                    ::geteuid() == 0) {
                    const int why = errno;
                    undo();
                    return failure(why);
                }
                ::fchmod(history_.get(), parent.st_mode & 07777);
            }
            syncFolder(folder_);
        }
        return {};
    }

    // The serials of the versions, oldest first: regular files whose names
    // versionName wrote, nothing else.
    std::vector<std::uint64_t> serials() const {
        std::vector<std::uint64_t> found;
        for (const std::string& name : namesIn(history_.get())) {
            struct stat info {};
            if (const auto serial = versionSerial(name);
                serial != 0 &&
                ::fstatat(history_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(info.st_mode)) {
                found.push_back(serial);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    const ReplaceRequest& request_;
    int folder_;
    Descriptor history_;
    std::string added_;
    bool madeFolder_ = false;
};

// The file at `name` as the save found it: its bytes checked against what
// the edit started from, and its ownership for the files that replace it.
struct OldFile {
    Ownership ownership;
};

Result<std::optional<OldFile>> examineOldFile(const ReplaceRequest& request, int folder) {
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

// Whether the kernel and the file system exchange two names atomically.
bool exchangeUnsupported(int errnoValue) {
    return errnoValue == EINVAL || errnoValue == ENOSYS || errnoValue == ENOTSUP;
}

int exchangeNames(int folder, const std::string& first, const std::string& second) {
    return ::renameat2(folder, first.c_str(), folder, second.c_str(), RENAME_EXCHANGE);
}

} // namespace

Result<ReplaceOutcome> replaceWithBackup(const ReplaceRequest& request) {
    const int folder = fdOf(*request.folder);
    clearLeftovers(request, folder);

    auto old = examineOldFile(request, folder);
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

    const std::string previous = request.backupName + std::string(kPreviousSuffix);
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
    if (hadBackup &&
        ::renameat(folder, request.backupName.c_str(), folder, previous.c_str()) != 0) {
        const int failure = errno;
        history.undo();
        return systemError(ErrorCode::CannotBackUp, failure, request.backupName);
    }
    const auto restoreBackup = [&] {
        if (hadBackup) {
            ::renameat(folder, previous.c_str(), folder, request.backupName.c_str());
        } else {
            ::unlinkat(folder, request.backupName.c_str(), 0);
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
    int exchanged = -1;
    int exchangeFailure = EINVAL;
    if (!request.withoutExchange) {
        exchanged = exchangeNames(folder, newFile.name(), request.name);
        exchangeFailure = errno;
    }
    if (exchanged == 0) {
        const auto swappedOut = readAt(folder, newFile.name(), request.expected.size());
        if (!swappedOut || swappedOut.value() != request.expected) {
            if (exchangeNames(folder, newFile.name(), request.name) != 0) {
                // The other program's file stays under the temporary name
                // rather than being removed with it.
                const int failure = errno;
                const std::string kept = newFile.name();
                newFile.release();
                restoreBackup();
                return systemError(ErrorCode::CannotReplace, failure, kept);
            }
            syncFolder(folder);
            restoreBackup();
            return plainError(ErrorCode::ChangedOnDisk);
        }
    } else {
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
        ::unlinkat(folder, previous.c_str(), 0);
    }
    syncFolder(folder);
    history.trim();
    return ReplaceOutcome::Replaced;
}

} // namespace lxe::files

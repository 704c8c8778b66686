// Replacing a file with a backup and a history, on the system's own calls:
// the one save path of the window and of expdat.

#include "fileaccess.h"
#include "posixfiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lxe::files {

using namespace posix;

namespace {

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

} // namespace lxe::files

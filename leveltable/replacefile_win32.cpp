// Replacing a file with a backup and a history on Windows: the one save path
// of expdat.exe. The steps are those of the POSIX save (temporaries on disk,
// the backup and the history first, one rename over the file last); what
// Windows lacks is an atomic exchange, so the file is held from the check of
// its bytes with a share mode that lets nobody write to it, keeps a second
// name through the rename, and what the rename replaced is compared with the
// loaded bytes afterwards.

#include "fileaccess.h"
#include "winfiles.h"

#include <aclapi.h>
#include <algorithm>
#include <memory>

namespace lxe::files {

using namespace win32;

namespace {

// The long paths of the files a save touches, named in the folder opened at load.
struct Target {
    std::string folder;
    std::string path;
    std::string backup;
    std::string history;
};

Target targetOf(const ReplaceRequest& request) {
    const Folder& folder = *request.folder;
    return {folder.handle().longPath, pathIn(folder, request.name),
            pathIn(folder, request.backupName), pathIn(folder, request.historyName)};
}

// What a killed save can leave, cleared under the lock: temporary files, and
// a previous backup set aside. That one goes back when the save never
// replaced the file (the backup still equals it) or when the backup is gone.
void clearLeftovers(const ReplaceRequest& request, const Target& target) {
    const std::string& folder = target.folder;
    const std::string prefix = request.name + std::string(kTempInfix);
    const std::string backupPrefix = request.backupName + std::string(kTempInfix);
    if (auto entries = listFolder(folder)) {
        for (const FolderEntry& entry : entries.value()) {
            if (entry.name.starts_with(prefix) || entry.name.starts_with(backupPrefix)) {
                removeFile(joined(folder, entry.name));
            }
        }
    }
    if (!request.historyName.empty()) {
        if (auto entries = listFolder(target.history)) {
            for (const FolderEntry& entry : entries.value()) {
                if (entry.name.find(kTempInfix) != std::string::npos) {
                    removeFile(joined(target.history, entry.name));
                }
            }
        }
    }
    const std::string previous = target.backup + std::string(kPreviousSuffix);
    if (!exists(previous)) {
        return;
    }
    // Bounded, but not by this save's file: another program may have changed it.
    const auto backup = readWholeFile(target.backup, kLeftoverCompareBytes);
    const auto current = readWholeFile(target.path, kLeftoverCompareBytes);
    if (!exists(target.backup) ||
        (backup.ok() && current.ok() && backup.value() == current.value())) {
        moveReplacing(previous, target.backup);
    } else {
        removeFile(previous);
    }
}

// The access control list of a file, to be given to the files that replace it.
class Permissions {
public:
    bool readFrom(HANDLE file) {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD failure = ::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, &dacl, nullptr, &descriptor);
        if (failure != ERROR_SUCCESS) {
            ::SetLastError(failure);
            return false;
        }
        descriptor_.reset(descriptor);
        dacl_ = dacl;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        protected_ = ::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                     (control & SE_DACL_PROTECTED) != 0;
        return true;
    }

    // A list of the file's own stays its own; one inherited from the folder
    // goes on being inherited.
    bool giveTo(const std::string& path) const {
        if (dacl_ == nullptr) {
            return true;
        }
        std::wstring wide = longPath(path);
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION | (protected_ ? PROTECTED_DACL_SECURITY_INFORMATION
                                                    : UNPROTECTED_DACL_SECURITY_INFORMATION);
        const DWORD failure = ::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, what, nullptr,
                                                      nullptr, dacl_, nullptr);
        if (failure != ERROR_SUCCESS) {
            ::SetLastError(failure);
            return false;
        }
        return true;
    }

private:
    struct Freer {
        void operator()(void* memory) const { ::LocalFree(memory); }
    };
    std::unique_ptr<void, Freer> descriptor_;
    PACL dacl_ = nullptr;
    bool protected_ = false;
};

// The history of a save: adds the loaded bytes as the next version before the
// replace, removes that version again if the save fails, and trims the
// oldest versions once it succeeded.
class History {
public:
    History(const ReplaceRequest& request, const Target& target)
        : request_(request)
        , folder_(target.history) {}

    Result<void> keep() {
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
        TempFile version;
        if (!version.create(joined(folder_, versionName(newest + 1)), request_.expected,
                            FILE_ATTRIBUTE_NORMAL)) {
            return failure(::GetLastError());
        }
        const std::string added = pathOf(newest + 1);
        // No replacing: a version that is there is never overwritten.
        if (!::MoveFileExW(longPath(version.path()).c_str(), longPath(added).c_str(),
                           MOVEFILE_WRITE_THROUGH)) {
            return failure(::GetLastError());
        }
        version.release();
        added_ = added;
        return {};
    }

    // The save failed: the history is as it was.
    void undo() {
        if (!added_.empty()) {
            removeFile(added_);
        }
        if (madeFolder_) {
            ::RemoveDirectoryW(longPath(folder_).c_str());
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
            removeFile(pathOf(versions.value()[i]));
        }
    }

private:
    std::string pathOf(std::uint64_t serial) const { return joined(folder_, versionName(serial)); }

    Error failure(DWORD code) const {
        return systemError(ErrorCode::CannotKeepVersion, code, request_.historyName);
    }

    // The folder, which inherits its permissions from the file's own folder.
    Result<void> makeFolder() {
        if (!::CreateDirectoryW(longPath(folder_).c_str(), nullptr)) {
            const DWORD code = ::GetLastError();
            if (code != ERROR_ALREADY_EXISTS) {
                return failure(code);
            }
            // Only a real folder: a link there could lead the versions, and their
            // trimming, into any folder of the system.
            const DWORD attributes = attributesOf(folder_);
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                return failure(::GetLastError());
            }
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                return failure(ERROR_DIRECTORY);
            }
            return {};
        }
        madeFolder_ = true;
        return {};
    }

    Result<std::vector<std::uint64_t>> serials() const {
        auto entries = listFolder(folder_);
        if (!entries) {
            Error error = entries.error();
            error.code = ErrorCode::CannotKeepVersion;
            error.value = request_.historyName;
            return finished(std::move(error));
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
    const std::string& folder_;
    std::string added_;
    bool madeFolder_ = false;
};

Result<FileIdentity> identityOfOpen(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return lastError(ErrorCode::CannotRead);
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

} // namespace

namespace {

// Whether an open file still holds the loaded bytes and may be replaced: its
// information, or nullopt when it holds the new bytes already. A rename over
// a read-only file would fail; the refusal says why before anything is written.
Result<std::optional<BY_HANDLE_FILE_INFORMATION>> examineLoaded(HANDLE file,
                                                                const ReplaceRequest& request) {
    const auto current = readOpened(file, request.expected.size());
    if (!current) {
        return current.error().code == ErrorCode::TooLarge ? plainError(ErrorCode::ChangedOnDisk)
                                                           : current.error();
    }
    if (current.value() != request.expected) {
        return plainError(ErrorCode::ChangedOnDisk);
    }
    if (sameBytes(current, request.bytes)) {
        return std::optional<BY_HANDLE_FILE_INFORMATION>{};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return lastError(ErrorCode::CannotRead);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return plainError(ErrorCode::WriteProtected, "read-only");
    }
    return std::optional<BY_HANDLE_FILE_INFORMATION>(info);
}

} // namespace

// The refusals replaceWithBackup makes before writing, found without writing:
// the file changed on disk, the read-only attribute, a folder where the
// backup goes. Rights the save would lack show only when it runs.
Result<ReplaceOutcome> checkReplace(const ReplaceRequest& request) {
    if (!request.folder) {
        return plainError(ErrorCode::NoTable);
    }
    const Target target = targetOf(request);
    const std::wstring wide = longPath(target.path);
    const Handle file(::CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const DWORD failure = ::GetLastError();
        return failure == ERROR_SHARING_VIOLATION ? systemError(ErrorCode::CannotReplace, failure)
                                                  : systemError(ErrorCode::CannotRead, failure);
    }
    const auto examined = examineLoaded(file.get(), request);
    if (!examined) {
        return examined.error();
    }
    if (!examined.value()) {
        return ReplaceOutcome::Unchanged;
    }
    const DWORD backupAttributes = attributesOf(target.backup);
    if (backupAttributes != INVALID_FILE_ATTRIBUTES &&
        (backupAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return systemError(ErrorCode::CannotBackUp, ERROR_DIRECTORY, request.backupName);
    }
    return ReplaceOutcome::Replaced;
}

Result<ReplaceOutcome> replaceWithBackup(const ReplaceRequest& request) {
    if (!request.folder) {
        return plainError(ErrorCode::NoTable);
    }
    const Target target = targetOf(request);
    clearLeftovers(request, target);

    // Held until it is replaced: others may read it and rename over it (which
    // the identity check below sees) but not write to it.
    // A link at the name now is another file than the one loaded.
    const std::wstring wide = longPath(target.path);
    Handle held = openWaiting(*request.folder, [&] {
        return Handle(::CreateFileW(wide.c_str(), GENERIC_READ | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    });
    if (!held.valid()) {
        const DWORD failure = ::GetLastError();
        return failure == ERROR_SHARING_VIOLATION ? systemError(ErrorCode::CannotReplace, failure)
                                                  : systemError(ErrorCode::CannotRead, failure);
    }
    const auto examined = examineLoaded(held.get(), request);
    if (!examined) {
        return examined.error();
    }
    if (!examined.value()) {
        return ReplaceOutcome::Unchanged;
    }
    const BY_HANDLE_FILE_INFORMATION& info = *examined.value();
    const auto identity = identityOfOpen(held.get());
    if (!identity) {
        return identity.error();
    }
    // Hidden, system, archive and the like carry over; the rest is the system's.
    const DWORD attributes =
        info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    Permissions permissions;
    if (!permissions.readFrom(held.get())) {
        return lastError(ErrorCode::CannotKeepOwner);
    }

    TempFile newBackup;
    if (!newBackup.create(target.path, request.expected, attributes)) {
        return lastError(ErrorCode::CannotBackUp, request.backupName);
    }
    TempFile newFile;
    if (!newFile.create(target.path, request.bytes, attributes)) {
        return lastError(ErrorCode::CannotWrite);
    }
    if (!permissions.giveTo(newBackup.path()) || !permissions.giveTo(newFile.path())) {
        return lastError(ErrorCode::CannotKeepOwner);
    }

    const std::string previous = target.backup + std::string(kPreviousSuffix);
    const DWORD backupAttributes = attributesOf(target.backup);
    const bool hadBackup = backupAttributes != INVALID_FILE_ATTRIBUTES;
    // A folder where the backup goes is the operator's, not an old backup.
    if (hadBackup && (backupAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return systemError(ErrorCode::CannotBackUp, ERROR_DIRECTORY, request.backupName);
    }
    History history(request, target);
    if (auto kept = history.keep(); !kept) {
        history.undo();
        return kept.error();
    }
    if (hadBackup) {
        // An old backup made read-only by hand is still only a backup.
        if ((backupAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            ::SetFileAttributesW(longPath(target.backup).c_str(),
                                 backupAttributes & ~FILE_ATTRIBUTE_READONLY);
        }
        if (!moveReplacing(target.backup, previous)) {
            const DWORD failure = ::GetLastError();
            history.undo();
            return systemError(ErrorCode::CannotBackUp, failure, request.backupName);
        }
    }
    const auto restoreBackup = [&] {
        if (hadBackup) {
            moveReplacing(previous, target.backup);
        } else {
            removeFile(target.backup);
        }
        history.undo();
    };
    if (!moveReplacing(newBackup.path(), target.backup)) {
        const DWORD failure = ::GetLastError();
        restoreBackup();
        return systemError(ErrorCode::CannotBackUp, failure, request.backupName);
    }
    newBackup.release();
    if (request.afterBackup) {
        request.afterBackup();
    }
    if (request.beforeReplace) {
        request.beforeReplace();
    }
    // What Windows lacks is RENAME_EXCHANGE: the old file keeps a second name
    // (a hard link) through the rename, so that what was replaced can be
    // compared with the loaded bytes afterwards and put back when it differs.
    // The handle held since the check must be closed before the rename, as
    // Wine refuses to replace an open file.
    const std::string replaced =
        target.path + std::string(kTempInfix) + "old-" + std::to_string(::GetCurrentProcessId());
    removeFile(replaced);
    const bool linked = !request.withoutExchange &&
                        ::CreateHardLinkW(longPath(replaced).c_str(), wide.c_str(), nullptr) != 0;
    const auto dropLink = [&] {
        if (linked) {
            removeFile(replaced);
        }
    };
    held.close();
    // The file at the path must still be the one whose bytes were checked.
    const auto now = identityOf(target.path);
    const auto kept = linked ? identityOf(replaced) : now;
    if (!now || now.value() != identity.value() || !kept || kept.value() != identity.value()) {
        dropLink();
        restoreBackup();
        return plainError(ErrorCode::ChangedOnDisk);
    }
    if (!moveReplacing(newFile.path(), target.path)) {
        const DWORD failure = ::GetLastError();
        dropLink();
        restoreBackup();
        return systemError(ErrorCode::CannotReplace, failure);
    }
    newFile.release();
    if (linked) {
        // Written to between the check and the rename: that writer's bytes go back.
        const auto was = readWholeFile(replaced, request.expected.size());
        if (!sameBytes(was, request.expected)) {
            if (moveReplacing(replaced, target.path)) {
                restoreBackup();
            }
            return plainError(ErrorCode::ChangedOnDisk);
        }
        dropLink();
    }
    if (hadBackup) {
        removeFile(previous);
    }
    history.trim();
    return ReplaceOutcome::Replaced;
}

} // namespace lxe::files

// Replacing a file with a backup and a history on Windows: the one save path
// of expdat.exe. The steps are those of the POSIX save (temporaries on disk,
// the backup and the history first, one rename over the file last); what
// Windows lacks is an atomic exchange, so the file is held from the check of
// its bytes with a share mode that lets nobody write to it, keeps a second
// name through the rename, and what the rename replaced is compared with the
// loaded bytes afterwards. A temporary name, or a backup set aside, is
// removed or put back only while it is still the file this save put there.

#include "fileaccess.h"
#include "winfiles.h"

#include <aclapi.h>
#include <algorithm>
#include <memory>

namespace lxe::files {

using namespace win32;

namespace {

// Leftover temporary files removed by one save at most: thousands planted in
// the folder cost each save a bounded time.
constexpr std::size_t kMaxClearedPerSave = 64;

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

// The history folder, never through a link: a link there could lead the
// versions, and their trimming, into any folder of the system.
Result<Folder> historyFolder(const ReplaceRequest& request, const Target& target) {
    auto opened = openFolderIn(target.folder, request.historyName);
    if (!opened) {
        return opened.error();
    }
    auto handle = std::make_shared<const Folder::Handle>(opened.value().release(), target.history);
    return Folder(target.history, std::move(handle));
}

// What a killed save can leave, cleared under the lock: temporary files, and
// a previous backup set aside. That one goes back when the save never
// replaced the file (the backup still equals it) or when the backup is gone.
void clearLeftovers(const ReplaceRequest& request, const Target& target) {
    const Folder& folder = *request.folder;
    const std::string prefix = request.name + std::string(kTempInfix);
    const std::string backupPrefix = request.backupName + std::string(kTempInfix);
    std::size_t cleared = 0;
    if (auto entries = listFolder(folder)) {
        for (const FolderEntry& entry : entries.value()) {
            if ((entry.name.starts_with(prefix) || entry.name.starts_with(backupPrefix)) &&
                cleared++ < kMaxClearedPerSave) {
                removeEntry(pathIn(folder, entry.name));
            }
        }
    }
    if (!request.historyName.empty()) {
        if (const auto history = historyFolder(request, target)) {
            if (auto entries = listFolder(history.value())) {
                for (const FolderEntry& entry : entries.value()) {
                    if (entry.name.find(kTempInfix) != std::string::npos &&
                        cleared++ < kMaxClearedPerSave) {
                        removeEntry(pathIn(history.value(), entry.name));
                    }
                }
            }
        }
    }
    const std::string previousName = request.backupName + std::string(kPreviousSuffix);
    const std::string previous = pathIn(folder, previousName);
    if (!exists(previous)) {
        return;
    }
    // Bounded, but not by this save's file: another program may have changed it.
    const auto backup = readWholeFile(folder, request.backupName, kLeftoverCompareBytes);
    const auto current = readWholeFile(folder, request.name, kLeftoverCompareBytes);
    if (!exists(target.backup) ||
        (backup.ok() && current.ok() && backup.value() == current.value())) {
        moveReplacing(previous, target.backup);
    } else {
        removeEntry(previous);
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
    // goes on being inherited. The list is given by name, for the system to
    // work out what the folder passes on; the name is held meanwhile, and
    // must still be the temporary file, so that it cannot be swapped for a
    // link that would carry the list elsewhere.
    bool giveTo(const TempFile& file) const {
        for (const Step step : {Step::TempOwner, Step::TempMode}) {
            if (const int fault = faultAt(step); fault != 0) {
                fault_ = fault;
                return false;
            }
        }
        if (dacl_ == nullptr) {
            return true;
        }
        std::wstring wide = longPath(file.path());
        const Handle pinned(
            ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!pinned.valid()) {
            return false;
        }
        if (const auto now = identityOfOpen(pinned.get()); !now || now.value() != file.identity()) {
            ::SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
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

    // Why giveTo failed: the fault hook's errno, or the system's last error.
    Error failure() const {
        return fault_ != 0 ? errnoError(ErrorCode::CannotKeepOwner, fault_)
                           : lastError(ErrorCode::CannotKeepOwner);
    }

private:
    struct Freer {
        void operator()(void* memory) const { ::LocalFree(memory); }
    };
    std::unique_ptr<void, Freer> descriptor_;
    PACL dacl_ = nullptr;
    bool protected_ = false;
    mutable int fault_ = 0;
};

// The history of a save: adds the loaded bytes as the next version before the
// replace, removes that version again if the save fails, and trims the
// oldest versions once it succeeded. The history folder is held open from
// the moment it is found, so that it stays the folder the versions go to.
class History {
public:
    History(const ReplaceRequest& request, const Target& target)
        : request_(request)
        , target_(target) {}

    Result<void> keep() {
        if (request_.historyKeep == 0) {
            return {};
        }
        if (auto made = open(); !made) {
            return made;
        }
        auto versions = serials();
        if (!versions) {
            return versions.error();
        }
        const std::uint64_t newest = versions.value().empty() ? 0 : versions.value().back();
        if (newest != 0) {
            const auto held =
                readWholeFile(*folder_, versionName(newest), request_.expected.size());
            if (sameBytes(held, request_.expected)) {
                return {}; // never two versions in a row with the same bytes
            }
        }
        TempFile version;
        if (!version.create(pathIn(*folder_, versionName(newest + 1)), request_.expected,
                            FILE_ATTRIBUTE_NORMAL)) {
            return failure(::GetLastError());
        }
        const std::string added = pathIn(*folder_, versionName(newest + 1));
        // No replacing: a version that is there is never overwritten.
        if (!::MoveFileExW(longPath(version.path()).c_str(), longPath(added).c_str(),
                           MOVEFILE_WRITE_THROUGH)) {
            return failure(::GetLastError());
        }
        addedIdentity_ = version.identity();
        version.release();
        added_ = added;
        return {};
    }

    // The save failed: the history is as it was.
    void undo() {
        if (!added_.empty()) {
            removeIfStill(added_, addedIdentity_);
            added_.clear();
        }
        folder_.reset(); // a folder held open cannot be removed
        if (madeFolder_) {
            ::RemoveDirectoryW(longPath(target_.history).c_str());
            madeFolder_ = false;
        }
    }

    // The save succeeded: only the newest versions stay.
    void trim() {
        if (request_.historyKeep == 0 || !folder_) {
            return;
        }
        const auto versions = serials();
        if (!versions || versions.value().size() <= request_.historyKeep) {
            return;
        }
        const std::size_t excess = versions.value().size() - request_.historyKeep;
        for (std::size_t i = 0; i < excess; ++i) {
            removeEntry(pathIn(*folder_, versionName(versions.value()[i])));
        }
    }

private:
    Error failure(DWORD code) const {
        return systemError(ErrorCode::CannotKeepVersion, code, request_.historyName);
    }

    // The folder, made where it is missing (it inherits its permissions from
    // the file's own folder), then opened and held: only a real folder.
    Result<void> open() {
        if (::CreateDirectoryW(longPath(target_.history).c_str(), nullptr)) {
            madeFolder_ = true;
        } else if (const DWORD code = ::GetLastError(); code != ERROR_ALREADY_EXISTS) {
            return failure(code);
        }
        auto opened = historyFolder(request_, target_);
        if (!opened) {
            const int why = opened.error().systemError;
            undo();
            return errnoError(ErrorCode::CannotKeepVersion, why == ELOOP ? ENOTDIR : why,
                              request_.historyName);
        }
        folder_ = std::move(opened).value();
        return {};
    }

    Result<std::vector<std::uint64_t>> serials() const {
        auto entries = listFolder(*folder_);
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
    const Target& target_;
    std::optional<Folder> folder_;
    std::string added_;
    FileIdentity addedIdentity_;
    bool madeFolder_ = false;
};

// Whether an open file still holds the loaded bytes and may be replaced: its
// information, or nullopt when it holds the new bytes already. A rename over
// a read-only file would fail; the refusal says why before anything is written.
Result<std::optional<BY_HANDLE_FILE_INFORMATION>> examineLoaded(HANDLE file,
                                                                const ReplaceRequest& request) {
    // A link where the loaded file was is another file now.
    if (linkKind(file, attributesOf(pathIn(*request.folder, request.name)))) {
        return plainError(ErrorCode::ChangedOnDisk);
    }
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

// The file the save is about to look at, opened with `access` and `share`
// without following a link at its name; while another program holds it
// without sharing it, waited for as long as the folder's lock allows when
// `wait` is set.
Result<Handle> openLoaded(const ReplaceRequest& request, DWORD access, DWORD share, bool wait) {
    if (const int fault = faultAt(Step::Examine); fault != 0) {
        return errnoError(ErrorCode::CannotRead, fault);
    }
    const std::wstring path = longPath(pathIn(*request.folder, request.name));
    const auto open = [&] {
        return Handle(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    };
    Handle file = wait ? openWaiting(*request.folder, open) : open();
    if (!file.valid()) {
        const DWORD failure = ::GetLastError();
        return failure == ERROR_SHARING_VIOLATION ? systemError(ErrorCode::CannotReplace, failure)
                                                  : systemError(ErrorCode::CannotRead, failure);
    }
    return file;
}

} // namespace

// The refusals replaceWithBackup makes before writing, found without writing:
// the file changed on disk, the read-only attribute, a folder where the
// backup goes, a history that is no folder. Rights the save would lack show
// only when it runs.
Result<ReplaceOutcome> checkReplace(const ReplaceRequest& request) {
    if (!request.folder) {
        return plainError(ErrorCode::NoTable);
    }
    const Target target = targetOf(request);
    const auto file = openLoaded(request, GENERIC_READ, kShareAll, false);
    if (!file) {
        return file.error();
    }
    const auto examined = examineLoaded(file.value().get(), request);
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
    if (request.historyKeep > 0 && exists(target.history)) {
        if (const auto history = historyFolder(request, target); !history) {
            const int why = history.error().systemError;
            return errnoError(ErrorCode::CannotKeepVersion, why == ELOOP ? ENOTDIR : why,
                              request.historyName);
        }
    }
    return ReplaceOutcome::Replaced;
}

Result<ReplaceOutcome> replaceWithBackup(const ReplaceRequest& request) {
    if (!request.folder) {
        return plainError(ErrorCode::NoTable);
    }
    const Folder& folder = *request.folder;
    const Target target = targetOf(request);
    clearLeftovers(request, target);

    // Held until it is replaced: others may read it and rename over it (which
    // the identity check below sees) but not write to it.
    auto opened =
        openLoaded(request, GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE, true);
    if (!opened) {
        return opened.error();
    }
    Handle held = std::move(opened).value();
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
    if (!permissions.giveTo(newBackup) || !permissions.giveTo(newFile)) {
        return permissions.failure();
    }

    const std::string previousName = request.backupName + std::string(kPreviousSuffix);
    const std::string previous = pathIn(folder, previousName);
    const DWORD backupAttributes = attributesOf(target.backup);
    const bool hadBackup = backupAttributes != INVALID_FILE_ATTRIBUTES;
    // A folder where the backup goes is the operator's, not an old backup.
    if (hadBackup && (backupAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return systemError(ErrorCode::CannotBackUp, ERROR_DIRECTORY, request.backupName);
    }
    // The old backup (a link as itself), by which it goes back or away later.
    FileIdentity oldBackup;
    if (hadBackup) {
        const auto found = identityIn(folder, request.backupName);
        if (!found) {
            return found.error();
        }
        oldBackup = found.value();
    }
    History history(request, target);
    if (auto kept = history.keep(); !kept) {
        history.undo();
        return kept.error();
    }
    if (hadBackup) {
        // An old backup made read-only by hand is still only a backup.
        if ((backupAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            const Handle backup(::CreateFileW(
                longPath(target.backup).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                kShareAll, nullptr, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (const auto now = identityOfOpen(backup.get()); now && now.value() == oldBackup) {
                setAttributes(backup.get(), backupAttributes & ~FILE_ATTRIBUTE_READONLY);
            }
        }
        const int fault = faultAt(Step::SetBackupAside);
        if (fault != 0 || !moveReplacing(target.backup, previous)) {
            const DWORD failure = ::GetLastError();
            history.undo();
            return fault != 0 ? errnoError(ErrorCode::CannotBackUp, fault, request.backupName)
                              : systemError(ErrorCode::CannotBackUp, failure, request.backupName);
        }
    }
    const FileIdentity newBackupIdentity = newBackup.identity();
    const auto restoreBackup = [&] {
        // Each name goes back only while it holds what this save put there.
        if (hadBackup) {
            const auto aside = identityIn(folder, previousName);
            if (aside && aside.value() == oldBackup) {
                moveReplacing(previous, target.backup);
            }
        } else {
            removeIfStill(target.backup, newBackupIdentity);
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
    const std::string replacedName =
        request.name + std::string(kTempInfix) + "old-" + std::to_string(::GetCurrentProcessId());
    const std::string replaced = pathIn(folder, replacedName);
    removeEntry(replaced);
    const bool linked =
        !request.withoutExchange &&
        ::CreateHardLinkW(longPath(replaced).c_str(), longPath(target.path).c_str(), nullptr) != 0;
    // What the second name holds, by which it is taken away again.
    const auto kept = linked ? identityIn(folder, replacedName) : identityIn(folder, request.name);
    const auto dropLink = [&] {
        if (linked && kept) {
            removeIfStill(replaced, kept.value());
        }
    };
    held.close();
    // The file at the name must still be the one whose bytes were checked.
    const auto now = identityIn(folder, request.name);
    if (!now || now.value() != identity.value() || !kept || kept.value() != identity.value()) {
        dropLink();
        restoreBackup();
        return plainError(ErrorCode::ChangedOnDisk);
    }
    const int exchangeFault = request.withoutExchange ? 0 : faultAt(Step::Exchange);
    if (exchangeFault != 0 || !moveReplacing(newFile.path(), target.path)) {
        const DWORD failure = ::GetLastError();
        dropLink();
        restoreBackup();
        return exchangeFault != 0 ? errnoError(ErrorCode::CannotReplace, exchangeFault)
                                  : systemError(ErrorCode::CannotReplace, failure);
    }
    newFile.release();
    if (linked) {
        // Written to between the check and the rename: that writer's bytes go
        // back, and stay under the temporary name, named, where they cannot.
        const auto was = readWholeFile(folder, replacedName, request.expected.size());
        if (!sameBytes(was, request.expected)) {
            const int fault = faultAt(Step::ExchangeBack);
            if (fault != 0 || !moveReplacing(replaced, target.path)) {
                const DWORD failure = ::GetLastError();
                restoreBackup();
                return fault != 0 ? errnoError(ErrorCode::CannotReplace, fault, replacedName)
                                  : systemError(ErrorCode::CannotReplace, failure, replacedName);
            }
            restoreBackup();
            return plainError(ErrorCode::ChangedOnDisk);
        }
        dropLink();
    }
    if (hadBackup) {
        removeIfStill(previous, oldBackup);
    }
    history.trim();
    return ReplaceOutcome::Replaced;
}

} // namespace lxe::files

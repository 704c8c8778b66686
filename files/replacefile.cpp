// Replacing a file with a backup and a history: the one save of the window
// and of expdat, on every system. The steps: clear what a killed save left,
// examine the old file, keep it as the next version, set the old backup
// aside, place the new backup, put the new file in and make sure it replaced
// the bytes the edit started from, trim the history. Every call names its
// file in the folder opened when the file was loaded (a SaveFolder), so that
// a folder renamed or swapped for a link meanwhile cannot lead the save
// elsewhere.

#include "savefolder.h"
#include "savenames.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

namespace lxe::files {

namespace {

bool sameBytes(const Result<Bytes>& file, std::span<const char> bytes) {
    return file.ok() &&
           std::equal(file.value().begin(), file.value().end(), bytes.begin(), bytes.end());
}

bool isRegular(SaveFolder& folder, const ListedName& listed) {
    return listed.known ? listed.regular : folder.entry(listed.name).kind == EntryKind::Regular;
}

// Removes the names `isLeftover` picks, at most `budget` of them (spent).
template <typename Pick>
void removeLeftovers(SaveFolder& folder, Pick isLeftover, std::size_t& budget) {
    for (const ListedName& listed : folder.list()) {
        if (budget == 0) {
            return;
        }
        if (isLeftover(std::string_view(listed.name))) {
            --budget;
            folder.remove(listed.name);
        }
    }
}

// The serials of the versions in a history folder, oldest first: regular
// files whose names versionName wrote, nothing else.
std::vector<std::uint64_t> versionSerials(SaveFolder& history) {
    std::vector<std::uint64_t> found;
    for (const ListedName& listed : history.list()) {
        if (const std::uint64_t serial = versionSerial(listed.name);
            serial != 0 && isRegular(history, listed)) {
            found.push_back(serial);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The name the next version of `expected` takes in a history folder: the
// serial after the newest, past any name something else already holds (a
// planted folder or link is never replaced). Empty when the newest version
// already holds those bytes; errno when no name is left.
int nextVersionName(SaveFolder& history, std::span<const char> expected, std::string& name) {
    name.clear();
    const std::vector<std::uint64_t> versions = versionSerials(history);
    std::uint64_t serial = versions.empty() ? 0 : versions.back();
    if (serial != 0 && sameBytes(history.read(versionName(serial), expected.size()), expected)) {
        return 0; // never two versions in a row with the same bytes
    }
    for (int tried = 0; tried < kMaxSkippedNames; ++tried) {
        if (serial == UINT64_MAX) {
            return EOVERFLOW;
        }
        ++serial;
        if (history.entry(versionName(serial)).kind == EntryKind::Missing) {
            name = versionName(serial);
            return 0;
        }
    }
    return EEXIST;
}

// What a killed save can leave, cleared under the lock: temporary files, and
// a previous backup set aside. That one goes back when the save never
// replaced the file (the backup still equals it) or when the backup is gone.
void clearLeftovers(SaveFolder& folder, const ReplaceRequest& request) {
    const std::string prefix = tempPrefix(request.name);
    const std::string backupPrefix = tempPrefix(request.backupName);
    std::size_t budget = kMaxClearedPerSave;
    removeLeftovers(
        folder,
        [&](std::string_view name) {
            return name.starts_with(prefix) || name.starts_with(backupPrefix);
        },
        budget);
    if (!request.historyName.empty()) {
        if (auto history = folder.subfolder(request.historyName, false)) {
            const std::string ownTemporary = std::string(kTempInfix) + kTempMark;
            removeLeftovers(
                *history.value().folder,
                [&](std::string_view name) {
                    return name.find(ownTemporary) != std::string_view::npos;
                },
                budget);
        }
    }
    const std::string previous = previousName(request.backupName);
    if (folder.entry(previous).kind == EntryKind::Missing) {
        return;
    }
    // Bounded, but not by this save's file: another program may have changed it.
    const auto backup = folder.read(request.backupName, kLeftoverCompareBytes);
    const auto current = folder.read(request.name, kLeftoverCompareBytes);
    if (folder.entry(request.backupName).kind == EntryKind::Missing ||
        (backup.ok() && current.ok() && backup.value() == current.value())) {
        folder.rename(previous, request.backupName);
    } else {
        folder.remove(previous);
    }
    folder.sync();
}

// An error of a temporary file: the owner refused, or `code` with its errno.
Error temporaryError(Error error, ErrorCode code, std::string value = {}) {
    if (error.code == ErrorCode::CannotKeepOwner) {
        return error;
    }
    return systemError(code, error.systemError, std::move(value));
}

// The history of a save: adds the loaded bytes as the next version before the
// replace, removes that version again if the save fails, and trims the
// oldest versions once it succeeded. The history folder is held open from
// the moment it is found, so that it stays the folder the versions go to.
class History {
public:
    History(const ReplaceRequest& request, SaveFolder& folder)
        : request_(request)
        , folder_(folder) {}
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    Result<void> keep(const OldFile& old) {
        if (request_.historyKeep == 0) {
            return {};
        }
        auto opened = folder_.subfolder(request_.historyName, true);
        if (!opened) {
            const int why = opened.error().systemError;
            return failure(why == ELOOP ? ENOTDIR : why);
        }
        history_ = std::move(opened.value().folder);
        madeFolder_ = opened.value().made;
        std::string added;
        if (const int failed = nextVersionName(*history_, request_.expected, added); failed != 0) {
            return failure(failed);
        }
        if (added.empty()) {
            return {};
        }
        auto version = history_->makeTemporary(added, request_.expected, &old);
        if (!version) {
            return temporaryError(version.error(), ErrorCode::CannotKeepVersion,
                                  request_.historyName);
        }
        // No replacing: a version that is there is never overwritten.
        if (const int failed = history_->renameNew(version.value().name, added); failed != 0) {
            history_->removeIfStill(version.value().name, version.value().identity);
            return failure(failed);
        }
        added_ = added;
        addedIdentity_ = version.value().identity;
        history_->sync();
        return {};
    }

    // The save failed: the history is as it was.
    void undo() {
        if (history_ && !added_.empty()) {
            history_->removeIfStill(added_, addedIdentity_);
            history_->sync();
            added_.clear();
        }
        history_.reset(); // a folder held open cannot be removed everywhere
        if (madeFolder_) {
            folder_.removeSubfolder(request_.historyName);
            folder_.sync();
            madeFolder_ = false;
        }
    }

    // The save succeeded: only the newest versions stay.
    void trim() {
        if (request_.historyKeep == 0 || !history_) {
            return;
        }
        const std::vector<std::uint64_t> versions = versionSerials(*history_);
        if (versions.size() <= request_.historyKeep) {
            return;
        }
        const std::size_t excess =
            std::min(versions.size() - request_.historyKeep, kMaxTrimmedPerSave);
        for (std::size_t i = 0; i < excess; ++i) {
            history_->remove(versionName(versions[i]));
        }
        history_->sync();
    }

private:
    Error failure(int errnoValue) const {
        return systemError(ErrorCode::CannotKeepVersion, errnoValue, request_.historyName);
    }

    const ReplaceRequest& request_;
    SaveFolder& folder_;
    std::unique_ptr<SaveFolder> history_;
    std::string added_;
    FileIdentity addedIdentity_;
    bool madeFolder_ = false;
};

// A name where the backup, or the previous backup parked meanwhile, goes
// that holds a folder or a device: it is the operator's, not a backup.
Result<void> refusedBackupPlace(SaveFolder& folder, const std::string& name) {
    const EntryKind kind = folder.entry(name).kind;
    if (kind == EntryKind::Folder || kind == EntryKind::Other) {
        return systemError(ErrorCode::CannotBackUp, kind == EntryKind::Folder ? EISDIR : EEXIST,
                           name);
    }
    return {};
}

// The refusals of the history found without writing: a history that is no
// folder, or has no name left for the next version.
Result<void> refusedHistory(SaveFolder& folder, const ReplaceRequest& request) {
    if (request.historyKeep == 0) {
        return {};
    }
    const EntryKind kind = folder.entry(request.historyName).kind;
    if (kind == EntryKind::Missing) {
        return {};
    }
    if (kind != EntryKind::Folder) {
        return systemError(ErrorCode::CannotKeepVersion, ENOTDIR, request.historyName);
    }
    auto history = folder.subfolder(request.historyName, false);
    if (!history) {
        const int why = history.error().systemError;
        return systemError(ErrorCode::CannotKeepVersion, why == ELOOP ? ENOTDIR : why,
                           request.historyName);
    }
    std::string next;
    if (const int failed = nextVersionName(*history.value().folder, request.expected, next);
        failed != 0) {
        return systemError(ErrorCode::CannotKeepVersion, failed, request.historyName);
    }
    return {};
}

// What a save would do, checked without writing: whether the file still
// holds the loaded bytes, whether anything would change, and the refusals
// it would meet. The old file, still open, or none when nothing would change.
Result<std::unique_ptr<OldFile>> prepare(SaveFolder& folder, const ReplaceRequest& request,
                                         bool forSave) {
    if (const int fault = faultAt(Step::Examine); fault != 0) {
        return systemError(ErrorCode::CannotRead, fault);
    }
    auto opened = folder.open(request.name, request.expected.size(), forSave);
    if (!opened) {
        return opened.error();
    }
    std::unique_ptr<OldFile> old = std::move(opened).value();
    if (old->tooLarge || old->bytes != request.expected) {
        return plainError(ErrorCode::ChangedOnDisk);
    }
    if (std::equal(old->bytes.begin(), old->bytes.end(), request.bytes.begin(),
                   request.bytes.end())) {
        return std::unique_ptr<OldFile>();
    }
    // One after the other: the first refusal is the one the save would meet,
    // and nothing past it (a history of thousands of versions) is looked at.
    if (auto refused =
            folder.refusals(request.name, request.backupName,
                            request.historyKeep > 0 ? request.historyName : std::string(), *old);
        !refused) {
        return refused.error();
    }
    for (const std::string& place : {request.backupName, previousName(request.backupName)}) {
        if (auto refused = refusedBackupPlace(folder, place); !refused) {
            return refused.error();
        }
    }
    if (auto refused = refusedHistory(folder, request); !refused) {
        return refused.error();
    }
    return old;
}

bool exchangeUnsupported(int errnoValue) {
    return errnoValue == EINVAL || errnoValue == ENOSYS || errnoValue == ENOTSUP;
}

// One save under way: what it made and set aside, to be put back as it was
// when anything fails.
class Save {
public:
    Save(SaveFolder& folder, const ReplaceRequest& request)
        : folder_(folder)
        , request_(request)
        , history_(request, folder) {}
    Save(const Save&) = delete;
    Save& operator=(const Save&) = delete;
    ~Save() {
        for (const Temporary* made : {&newBackup_, &newFile_}) {
            if (!made->name.empty()) {
                folder_.removeIfStill(made->name, made->identity);
            }
        }
    }

    Result<ReplaceOutcome> run() {
        auto prepared = prepare(folder_, request_, true);
        if (!prepared) {
            return prepared.error();
        }
        old_ = std::move(prepared).value();
        if (!old_) {
            return ReplaceOutcome::Unchanged;
        }
        if (auto written = writeTemporaries(); !written) {
            return written.error();
        }
        if (auto placed = placeBackup(); !placed) {
            return placed.error();
        }
        if (request_.afterBackup) {
            request_.afterBackup();
        }
        if (auto replaced = putInPlace(); !replaced) {
            return replaced.error();
        }
        folder_.sync();
        if (!newFile_.name.empty()) {
            // After an exchange the temporary name holds the old file.
            folder_.removeIfStill(newFile_.name, newFile_.identity);
            newFile_.name.clear();
        }
        if (oldBackup_) {
            folder_.removeIfStill(previousName(request_.backupName), oldBackup_->identity);
        }
        folder_.sync();
        history_.trim();
        return ReplaceOutcome::Replaced;
    }

private:
    Result<void> writeTemporaries() {
        auto backup = folder_.makeTemporary(request_.name, request_.expected, old_.get());
        if (!backup) {
            return temporaryError(backup.error(), ErrorCode::CannotBackUp, request_.backupName);
        }
        newBackup_ = backup.value();
        auto file = folder_.makeTemporary(request_.name, request_.bytes, old_.get());
        if (!file) {
            return temporaryError(file.error(), ErrorCode::CannotWrite);
        }
        newFile_ = file.value();
        return {};
    }

    // Keeps the old bytes as a version and as the backup; the previous
    // backup waits under its parked name until the file is replaced.
    Result<void> placeBackup() {
        if (auto refused = refusedBackupPlace(folder_, request_.backupName); !refused) {
            return refused;
        }
        if (const EntryState backup = folder_.entry(request_.backupName);
            backup.kind != EntryKind::Missing) {
            oldBackup_ = backup;
        }
        if (auto kept = history_.keep(*old_); !kept) {
            history_.undo();
            return kept;
        }
        if (oldBackup_) {
            folder_.makeRemovable(request_.backupName, oldBackup_->identity);
            const int fault = faultAt(Step::SetBackupAside);
            const int failed =
                fault != 0 ? fault
                           : folder_.rename(request_.backupName, previousName(request_.backupName));
            if (failed != 0) {
                history_.undo();
                return systemError(ErrorCode::CannotBackUp, failed, request_.backupName);
            }
        }
        if (const int failed = folder_.rename(newBackup_.name, request_.backupName); failed != 0) {
            restoreBackup();
            return systemError(ErrorCode::CannotBackUp, failed, request_.backupName);
        }
        placedBackup_ = newBackup_.identity;
        newBackup_.name.clear();
        folder_.sync();
        return {};
    }

    // Each name goes back only while it holds what this save put there.
    void restoreBackup() {
        if (oldBackup_) {
            const std::string previous = previousName(request_.backupName);
            if (folder_.entry(previous).identity == oldBackup_->identity) {
                folder_.rename(previous, request_.backupName);
            }
        } else if (placedBackup_) {
            folder_.removeIfStill(request_.backupName, *placedBackup_);
        }
        folder_.sync();
        history_.undo();
    }

    // The new file goes in by exchanging it with whatever is at the name now,
    // and what came out is compared with the loaded bytes: a program that
    // replaced the file without taking the lock, at any moment up to the
    // exchange, gets its file back and the save is refused. Where names
    // cannot be exchanged, the old file is held under a second name through
    // a plain rename and compared afterwards.
    Result<void> putInPlace() {
        int failed = faultAt(Step::Exchange);
        if (failed == 0) {
            folder_.letGo(*old_);
            failed = folder_.exchange(newFile_.name, request_.name);
        }
        if (failed == 0) {
            return checkExchanged();
        }
        if (!exchangeUnsupported(failed)) {
            restoreBackup();
            return systemError(ErrorCode::CannotReplace, failed);
        }
        return renameOver();
    }

    // After an exchange, newFile_'s name holds what was at the file's name.
    Result<void> checkExchanged() {
        const FileIdentity came = folder_.entry(newFile_.name).identity;
        const auto out = folder_.read(newFile_.name, request_.expected.size());
        if (out.ok() && out.value() == request_.expected) {
            newFile_.identity = came; // removed with the name, once the new file is on disk
            return {};
        }
        // Nothing of the other program's is removed: the temporary name goes
        // only while it holds this save's own new file.
        const int fault = faultAt(Step::ExchangeBack);
        const int failed = fault != 0 ? fault : folder_.exchange(newFile_.name, request_.name);
        if (failed != 0) {
            const std::string kept = newFile_.name;
            newFile_.name.clear();
            restoreBackup();
            return systemError(ErrorCode::CannotReplace, failed, kept);
        }
        folder_.sync();
        restoreBackup();
        return plainError(ErrorCode::ChangedOnDisk);
    }

    Result<void> renameOver() {
        folder_.letGo(*old_);
        const std::string second = tempPrefix(request_.name) + "old";
        folder_.remove(second);
        const int linkFailed = folder_.link(request_.name, second);
        if (linkFailed == kHeldOpenErrno) {
            restoreBackup();
            return systemError(ErrorCode::CannotReplace, kHeldOpenErrno);
        }
        const bool linked = linkFailed == 0;
        const FileIdentity kept = folder_.entry(linked ? second : request_.name).identity;
        const auto dropSecond = [&] {
            if (linked) {
                folder_.removeIfStill(second, kept);
            }
        };
        // The file at the name must still be the one whose bytes were checked.
        const auto current = folder_.read(request_.name, request_.expected.size());
        if (folder_.entry(request_.name).identity != old_->identity || kept != old_->identity ||
            !current.ok() || current.value() != request_.expected) {
            dropSecond();
            restoreBackup();
            return plainError(ErrorCode::ChangedOnDisk);
        }
        if (const int failed = folder_.rename(newFile_.name, request_.name); failed != 0) {
            dropSecond();
            restoreBackup();
            return systemError(ErrorCode::CannotReplace, failed);
        }
        newFile_.name.clear();
        if (!linked) {
            return {}; // a replacement between the comparison and the rename is not seen
        }
        // Written to between the check and the rename: that writer's bytes go
        // back, and stay under the second name, named, where they cannot.
        if (!sameBytes(folder_.read(second, request_.expected.size()), request_.expected)) {
            const int fault = faultAt(Step::ExchangeBack);
            const int failed = fault != 0 ? fault : folder_.rename(second, request_.name);
            restoreBackup();
            return failed != 0 ? systemError(ErrorCode::CannotReplace, failed, second)
                               : plainError(ErrorCode::ChangedOnDisk);
        }
        dropSecond();
        return {};
    }

    SaveFolder& folder_;
    const ReplaceRequest& request_;
    History history_;
    std::unique_ptr<OldFile> old_;
    Temporary newBackup_;
    Temporary newFile_;
    std::optional<EntryState> oldBackup_;
    std::optional<FileIdentity> placedBackup_;
};

} // namespace

Result<ReplaceOutcome> checkReplace(SaveFolder& folder, const ReplaceRequest& request) {
    const auto old = prepare(folder, request, false);
    if (!old) {
        return old.error();
    }
    return old.value() ? ReplaceOutcome::Replaced : ReplaceOutcome::Unchanged;
}

Result<ReplaceOutcome> replaceWithBackup(SaveFolder& folder, const ReplaceRequest& request) {
    clearLeftovers(folder, request);
    return Save(folder, request).run();
}

Result<ReplaceOutcome> checkReplace(const ReplaceRequest& request) {
    if (!request.folder) {
        return plainError(ErrorCode::NoTable);
    }
    return checkReplace(*systemFolder(*request.folder), request);
}

Result<ReplaceOutcome> replaceWithBackup(const ReplaceRequest& request) {
    if (!request.folder) {
        return plainError(ErrorCode::NoTable);
    }
    return replaceWithBackup(*systemFolder(*request.folder), request);
}

Result<void> writeFileAtomically(SaveFolder& folder, const std::string& name,
                                 std::span<const char> bytes) {
    // What a killed write of this name left, a bounded number at a time.
    const std::string prefix = tempPrefix(name);
    std::size_t budget = kMaxClearedPerSave;
    removeLeftovers(
        folder, [&](std::string_view listed) { return listed.starts_with(prefix); }, budget);
    // A file replaced keeps its owner, group, mode and ACL: a CSV only its
    // owner could read does not become readable by all.
    std::unique_ptr<OldFile> old;
    if (folder.entry(name).kind == EntryKind::Regular) {
        auto opened = folder.open(name, 0, false);
        if (!opened && opened.error().code == ErrorCode::CannotKeepOwner) {
            return opened.error();
        }
        if (opened) {
            old = std::move(opened).value();
        }
    }
    auto made = folder.makeTemporary(name, bytes, old.get());
    if (!made) {
        return temporaryError(made.error(), ErrorCode::CannotWrite);
    }
    if (old) {
        folder.letGo(*old);
    }
    if (const int failed = folder.rename(made.value().name, name); failed != 0) {
        folder.removeIfStill(made.value().name, made.value().identity);
        return systemError(ErrorCode::CannotWrite, failed);
    }
    folder.sync();
    return {};
}

Result<void> writeFileAtomically(const std::string& path, std::span<const char> bytes) {
    // The folder resolved by the same rule as a file that is read: a link
    // planted on the way cannot lead the file into someone else's folder.
    const auto target = openParentFolder(path);
    if (!target) {
        Error error = target.error();
        if (error.code == ErrorCode::CannotRead) {
            error.code = ErrorCode::CannotWrite;
            error = finished(std::move(error));
        }
        return error;
    }
    return writeFileAtomically(target.value().folder, target.value().name, bytes);
}

Result<void> writeFileAtomically(const Folder& folder, const std::string& name,
                                 std::span<const char> bytes) {
    return writeFileAtomically(*systemFolder(folder), name, bytes);
}

} // namespace lxe::files

/*
 * Keeps one expdat table under edit together with the file it came from, the bytes read from that
 * file and the table those bytes decoded to. From these it tells unsaved edits from the file and
 * gives a save the content it expects to replace. Every change snapshots the table, LevelMax and
 * index before it, and recordEdit pushes that snapshot onto a bounded undo stack; undo and redo
 * move states between the two stacks. Loading, adopting and saving clear the history, but load and
 * reload keep the unsaved state they drop as one undo step. A folder lock taken before loading is
 * reused by a save of the same file.
 */
#include "editsession.h"

#include "expdatfile.h"
#include "leveleditor.h"
#include "levelrules.h"
#include "numbertext.h"
#include "pathtext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace lxe::editor {

namespace {

// The folder's lock, waiting up to options.lockWait; with keepWaiting, asked
// between tries whether to go on waiting.
Result<files::FolderLock> acquireLock(const files::Folder& folder, const SaveOptions& options) {
    // Without a keepWaiting callback the lock's own wait is used. With one, the wait is split into
    // tries of zero wait, 20 ms apart, so the callback can stop it between tries.
    if (!options.keepWaiting) {
        return files::FolderLock::acquire(folder, options.lockWait);
    }
    constexpr std::chrono::milliseconds kPoll{20};
    const auto deadline = std::chrono::steady_clock::now() + options.lockWait;
    for (;;) {
        auto acquired = files::FolderLock::acquire(folder, std::chrono::milliseconds{0});
        // The loop stops on success, on any error other than Locked, at the deadline or when
        // keepWaiting declines; at least one try is always made, and the last try's result is
        // returned.
        if (acquired || acquired.error().code != ErrorCode::Locked ||
            std::chrono::steady_clock::now() >= deadline || !options.keepWaiting()) {
            return acquired;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

Error plainError(ErrorCode code) {
    Error error;
    error.code = code;
    return finished(std::move(error));
}

// The whole content of a file resolved at load; errors name `path`.
Result<expdat::Bytes> readAnchored(const files::FileInFolder& file, const std::string& path) {
    // At most kMaxFileBytes are read, and a failure is tagged as the Read stage with the path as
    // the operator gave it.
    auto bytes = files::readWholeFile(file.folder, file.name, expdat::kMaxFileBytes);
    if (!bytes) {
        return atStage(bytes.error(), ErrorStage::Read, path);
    }
    return bytes;
}

} // namespace

EditSession::EditSession(char decimalSeparator)
    : decimalSeparator_(decimalSeparator) {}

Result<files::FileInFolder> EditSession::resolve(const std::string& path) const {
    // A locked path resolves to the file found when locking, so a later load reads from the folder
    // that was locked, not from whatever the path names now.
    if (lock_ && lockedFile_ && path == lockedPath_) {
        return *lockedFile_;
    }
    auto opened = files::openFileFolder(path);
    if (!opened) {
        return atStage(opened.error(), ErrorStage::Read, path);
    }
    return opened;
}

Result<void> EditSession::lock(const std::string& path, std::chrono::milliseconds wait,
                               bool forSave) {
    return lockWith(path, [&](const files::Folder& folder) {
        return files::FolderLock::acquire(folder, wait, forSave);
    });
}

Result<void> EditSession::lock(const std::string& path, const SaveOptions& options) {
    return lockWith(path,
                    [&](const files::Folder& folder) { return acquireLock(folder, options); });
}

Result<void> EditSession::lockWith(
    const std::string& path,
    const std::function<Result<files::FolderLock>(const files::Folder&)>& acquire) {
    // Any earlier lock is released first, even if this one then fails. Since unlock clears
    // lockedPath_, the path is resolved afresh rather than to the old locked file.
    unlock();
    auto file = resolve(path);
    if (!file) {
        return file.error();
    }
    auto acquired = acquire(file.value().folder);
    if (!acquired) {
        return atStage(acquired.error(), ErrorStage::Save, path);
    }
    // Lock, file and path are set together and only on success; resolve relies on all three.
    lock_.emplace(std::move(acquired).value());
    lockedFile_ = std::move(file).value();
    lockedPath_ = path;
    return {};
}

void EditSession::unlock() {
    lock_.reset();
    lockedFile_.reset();
    lockedPath_.clear();
}

Result<ListLines> EditSession::reload(const std::string& path) {
    auto file = resolve(path);
    if (!file) {
        return file.error();
    }
    // A failed reload leaves the table and history as they were; only a successful one replaces
    // the history.
    const auto dropped = hasUnsavedEdits() ? snapshot() : std::nullopt;
    auto shown = reloadFrom(std::move(file).value(), path);
    if (shown) {
        endEditsKeeping(dropped);
    }
    return shown;
}

Result<ListLines> EditSession::reloadFrom(files::FileInFolder file, const std::string& path) {
    if (auto loaded = loadFrom(std::move(file), path); !loaded) {
        return loaded.error();
    }
    return lines();
}

Result<void> EditSession::loadFrom(files::FileInFolder file, const std::string& path) {
    auto bytes = readAnchored(file, path);
    if (!bytes) {
        return bytes.error();
    }
    auto decoded = expdat::decodeFile(bytes.value(), decimalSeparator_);
    if (!decoded) {
        return atStage(decoded.error(), ErrorStage::Load, path);
    }
    // Members change only after reading and decoding both succeed, so a failed load leaves the
    // session untouched.
    file_ = std::move(file);
    fileBytes_ = std::move(bytes).value();
    loaded_ = std::move(decoded).value();
    table_ = loaded_.table;
    levelMax_ = loaded_.levelMax;
    // hasUnsavedEdits treats an index of 1 as unchanged, so a fresh load shows no unsaved edits.
    index_ = 1;
    return {};
}

Result<void> EditSession::load(const std::string& path) {
    auto file = resolve(path);
    if (!file) {
        return file.error();
    }
    const auto dropped = hasUnsavedEdits() ? snapshot() : std::nullopt;
    auto loaded = loadFrom(std::move(file).value(), path);
    if (loaded) {
        endEditsKeeping(dropped);
    }
    return loaded;
}

std::optional<EditState> EditSession::snapshot() const {
    if (!table_) {
        return std::nullopt;
    }
    return EditState{*table_, levelMax_, index_};
}

EditState EditSession::state() const {
    return snapshot().value_or(EditState{});
}

bool EditSession::hasUnsavedEdits() const {
    // Edits count as unsaved when the table, LevelMax or an index other than 1 differs from the
    // decoded file; with no table there is nothing to lose.
    return table_ && (*table_ != loaded_.table || levelMax_ != loaded_.levelMax || index_ != 1.0);
}

void EditSession::recordEdit(const std::optional<EditState>& before) {
    // No earlier state, or an edit that changed nothing, adds no undo step and leaves the redo
    // stack as it was.
    if (!before || snapshot() == before) {
        return;
    }
    // At kUndoDepth the oldest step is dropped to make room.
    if (undo_.size() == kUndoDepth) {
        undo_.erase(undo_.begin());
    }
    undo_.push_back(*before);
    // A new edit makes the redo states unreachable, so they are cleared.
    redo_.clear();
}

void EditSession::forgetEdits() {
    undo_.clear();
    redo_.clear();
}

void EditSession::endEditsKeeping(const std::optional<EditState>& dropped) {
    forgetEdits();
    // The history is cleared, then the dropped unsaved state, if any, becomes the only undo step.
    recordEdit(dropped);
}

Result<ListLines> EditSession::put(const EditState& next) {
    if (!table_) {
        return plainError(ErrorCode::NoTable);
    }
    // The next state is listed before anything changes; if it cannot be listed, the session stays
    // as it was.
    auto shown = levelListLines(next.table, next.levelMax, next.index, decimalSeparator_);
    if (!shown) {
        return atStage(shown.error(), ErrorStage::List, {});
    }
    const auto before = snapshot();
    table_ = next.table;
    levelMax_ = next.levelMax;
    index_ = next.index;
    recordEdit(before);
    return shown;
}

Result<ShownState> EditSession::step(std::vector<EditState>& from, std::vector<EditState>& to,
                                     ErrorCode none) {
    if (from.empty() || !table_) {
        return plainError(none);
    }
    const EditState& next = from.back();
    auto shown = levelListLines(next.table, next.levelMax, next.index, decimalSeparator_);
    if (!shown) {
        return atStage(shown.error(), ErrorStage::List, {});
    }
    // Both directions use step: undo moves from undo_ to redo_ and redo the other way. next refers
    // into from, so it is popped only after its values are copied.
    to.push_back(state());
    table_ = next.table;
    levelMax_ = next.levelMax;
    index_ = next.index;
    from.pop_back();
    return ShownState{std::move(shown).value(), levelMax_, index_};
}

Result<ShownState> EditSession::undo() {
    return step(undo_, redo_, ErrorCode::NothingToUndo);
}

Result<ShownState> EditSession::redo() {
    return step(redo_, undo_, ErrorCode::NothingToRedo);
}

int EditSession::levelMax() const {
    // A box can hold any number; beyond an int's range it is no level anyway.
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    // The value is floored, then clamped to the int range: 99.7 gives 99, -0.5 gives -1 and 1e12
    // gives the int maximum.
    return static_cast<int>(std::clamp(std::floor(levelMax_), kLowest, kHighest));
}

Result<void> EditSession::setLevelMax(int levelMax) {
    // The check comes before the snapshot, so a refused value changes neither the state nor the
    // history.
    if (auto checked = checkLevelMax(levelMax); !checked) {
        return checked.error();
    }
    const auto before = snapshot();
    levelMax_ = levelMax;
    recordEdit(before);
    return {};
}

Result<void> EditSession::setIndex(int index) {
    if (auto checked = checkIndex(index); !checked) {
        return checked.error();
    }
    const auto before = snapshot();
    index_ = index;
    recordEdit(before);
    return {};
}

Result<void> EditSession::setExperience(int level, double experience) {
    if (!table_) {
        return plainError(ErrorCode::NoTable);
    }
    const auto before = snapshot();
    // The integer LevelMax is passed, and the snapshot is taken first so the stored change can be
    // undone.
    if (auto stored =
            storeLevelExperience(*table_, levelMax(), level, experience, decimalSeparator_);
        !stored) {
        return stored.error();
    }
    recordEdit(before);
    return {};
}

Result<void> EditSession::setExperiences(std::span<const LevelEdit> edits) {
    if (!table_) {
        return plainError(ErrorCode::NoTable);
    }
    const auto before = snapshot();
    if (auto stored = storeLevelEdits(*table_, levelMax(), edits, decimalSeparator_); !stored) {
        return stored.error();
    }
    recordEdit(before);
    return {};
}

Result<EditSession::Adopted> EditSession::adopt(const std::string& path,
                                                const expdat::LoadedTable& table) {
    auto file = resolve(path);
    if (!file) {
        return file.error();
    }
    // The file's current bytes become the content a save expects to replace; loaded_ is their
    // decoding, or an empty table when they do not decode.
    auto bytes = readAnchored(file.value(), path);
    if (!bytes) {
        return bytes.error();
    }
    file_ = std::move(file).value();
    fileBytes_ = std::move(bytes).value();
    auto decoded = expdat::decodeFile(fileBytes_, decimalSeparator_);
    Adopted adopted;
    if (decoded) {
        loaded_ = decoded.value();
        adopted.before = std::move(decoded).value();
    } else {
        loaded_ = expdat::LoadedTable{};
        // adopt still succeeds on an undecodable file, and the caller learns why from
        // whyNotLoaded.
        adopted.whyNotLoaded = atStage(decoded.error(), ErrorStage::Load, path);
    }
    // A table for another file's bytes: the edits before it are no longer undone.
    replaceTable(table);
    forgetEdits();
    return adopted;
}

Result<EditSession::Adopted> EditSession::adoptBytes(const std::string& path,
                                                     const expdat::Bytes& bytes) {
    auto decoded = expdat::decodeFile(bytes, decimalSeparator_);
    if (!decoded) {
        return decoded.error();
    }
    auto adopted = adopt(path, decoded.value());
    if (adopted) {
        // exact_ is set only after adopt returns, because adopt's replaceTable clears it. The
        // bytes are then saved verbatim while the file, table and LevelMax stay as they are now.
        exact_ = ExactBytes{bytes, file(), *table_, levelMax_};
    }
    return adopted;
}

void EditSession::replaceTable(const expdat::LoadedTable& table) {
    // Any other table drops the exact bytes, which no longer stand for it.
    exact_.reset();
    table_ = table.table;
    levelMax_ = table.levelMax;
    index_ = 1;
}

void EditSession::setTable(const expdat::LoadedTable& table) {
    // Unlike adopt, setTable is an edit that can be undone.
    const auto before = snapshot();
    replaceTable(table);
    recordEdit(before);
}

Result<ListLines> EditSession::lines() const {
    if (!table_) {
        return plainError(ErrorCode::NoTable);
    }
    auto shown = levelListLines(*table_, levelMax_, index_, decimalSeparator_);
    if (!shown) {
        return atStage(shown.error(), ErrorStage::List, {});
    }
    return shown;
}

void EditSession::holdBoxes(const BoxTexts& boxes) {
    // A box text that does not read as a number leaves that value as it was.
    if (const auto levelMax = parseNumber(boxes.levelMax, decimalSeparator_)) {
        levelMax_ = *levelMax;
    }
    if (const auto index = parseNumber(boxes.index, decimalSeparator_)) {
        index_ = *index;
    }
}

Result<ListLines> EditSession::lines(const BoxTexts& boxes) {
    if (!table_) {
        return plainError(ErrorCode::NoTable);
    }
    // The boxes are listed as typed before anything is held, so a failure leaves the state and
    // history unchanged.
    auto shown = levelListLines(*table_, boxes.levelMax, boxes.index, decimalSeparator_);
    if (!shown) {
        return atStage(shown.error(), ErrorStage::List, {});
    }
    const auto before = snapshot();
    holdBoxes(boxes);
    recordEdit(before);
    return shown;
}

Result<std::optional<ListLines>> EditSession::spin(std::int16_t index, const BoxTexts& boxes) {
    return spinStep(index, boxes).lines;
}

EditSession::SpinOutcome EditSession::spinStep(std::int16_t index, const BoxTexts& boxes) {
    const auto box = spinBoxOf(index);
    // With no spin box for this index, or no table, the outcome holds neither lines nor an error,
    // and box defaults to LevelMax.
    SpinOutcome outcome{std::optional<ListLines>{}, box.value_or(SpinBox::LevelMax), {}};
    if (!box || !table_) {
        return outcome;
    }
    BoxTexts stepped = boxes;
    std::string& text = *box == SpinBox::LevelMax ? stepped.levelMax : stepped.index;
    // This free function works out the box's new text; no newText means the spin changes nothing.
    const auto step = editor::spinStep(index, text, decimalSeparator_);
    if (!step) {
        outcome.lines = step.error();
        return outcome;
    }
    if (!step.value().newText) {
        return outcome;
    }
    text = *step.value().newText;
    // The number of the text the box is to show, as a later operation reads it.
    outcome.attempted = parseNumber(text, decimalSeparator_);
    // lines(stepped) holds the stepped boxes as an edit only when they can be listed.
    auto shown = lines(stepped);
    if (!shown) {
        outcome.lines = shown.error();
        return outcome;
    }
    outcome.lines = std::optional<ListLines>(std::move(shown).value());
    return outcome;
}

std::optional<double> EditSession::select(int selectedItem) const {
    const int record = selectedRecord(selectedItem);
    // selectedRecord maps the list item to a record. Items outside 0 to kLastRecordIndex, or a
    // session with no table, select nothing.
    if (!table_ || record < 0 || record > kLastRecordIndex) {
        return std::nullopt;
    }
    return (*table_)[static_cast<std::size_t>(record)].Xp;
}

Result<ListLines> EditSession::store(int selectedItem, std::string_view experienceText,
                                     const BoxTexts& boxes) {
    if (!table_) {
        return plainError(ErrorCode::NoTable);
    }
    // The edit is made on a copy, so a refused text or an unlistable result leaves the table
    // untouched.
    LevelTable edited = *table_;
    if (auto stored = storeExperience(edited, selectedItem, experienceText, decimalSeparator_);
        !stored) {
        return stored.error();
    }
    auto shown = levelListLines(edited, boxes.levelMax, boxes.index, decimalSeparator_);
    if (!shown) {
        return atStage(shown.error(), ErrorStage::List, {});
    }
    const auto before = snapshot();
    table_ = std::move(edited);
    holdBoxes(boxes);
    recordEdit(before);
    return shown;
}

Result<void> EditSession::takeBoxes(const BoxTexts& boxes) {
    // Both box texts must read as save numbers before either is held.
    if (auto read = saveNumbers(boxes.levelMax, boxes.index, decimalSeparator_); !read) {
        return read.error();
    }
    const auto before = snapshot();
    holdBoxes(boxes);
    recordEdit(before);
    return {};
}

Result<expdat::Bytes> EditSession::saveBytes() const {
    if (!table_) {
        return plainError(ErrorCode::NoTable);
    }
    // The exact bytes are reused only while the file, table and LevelMax are unchanged and the
    // index is 1; any difference means the table is encoded again.
    if (exact_ && exact_->file == file() && exact_->table == *table_ &&
        exact_->levelMax == levelMax_ && index_ == 1.0) {
        return exact_->bytes;
    }
    return expdat::encodeFile(*table_, levelMax_, index_, decimalSeparator_);
}

files::ReplaceRequest EditSession::requestFor(std::span<const char> bytes,
                                              const SaveOptions& options) const {
    files::ReplaceRequest request;
    request.folder = file_->folder;
    request.name = file_->name;
    request.backupName = expdat::backupPathOf(file_->name);
    request.historyName = expdat::historyFolderOf(file_->name);
    request.historyKeep = options.historyKeep;
    // expected is the content read at load or adopt, or the reread after the last save.
    request.expected = fileBytes_;
    request.bytes = bytes;
    request.afterBackup = options.afterBackup;
    return request;
}

Error EditSession::savingError(Error error) const {
    if (error.code == ErrorCode::CannotBackUp || error.code == ErrorCode::CannotKeepVersion) {
        // The request names them within the folder; the operator knows them by path.
        error.value = files::folderPrefix(file_->shownPath) + error.value;
    }
    return atStage(std::move(error), ErrorStage::Save, file_->shownPath);
}

Result<bool> EditSession::checkSave(const SaveOptions& options) const {
    auto bytes = saveBytes();
    if (!bytes) {
        return bytes.error();
    }
    // saveBytes runs first, so with no table it reports NoTable; this check covers a table that
    // has no file behind it.
    if (!file_) {
        return plainError(ErrorCode::NoTable);
    }
    const auto checked = files::checkReplace(requestFor(bytes.value(), options));
    if (!checked) {
        return savingError(checked.error());
    }
    // True only for the Replaced outcome.
    return checked.value() == files::ReplaceOutcome::Replaced;
}

expdat::LoadedTable EditSession::writtenTable(const SaveReport& report) const {
    // With no read-back failure, loaded_ already holds the reread file; otherwise the saved bytes
    // are decoded again, falling back to loaded_ if that fails.
    if (!report.notReadBack) {
        return loaded_;
    }
    const auto written = saveBytes();
    auto after = written ? expdat::decodeFile(written.value(), decimalSeparator_)
                         : Result<expdat::LoadedTable>(written.error());
    return after ? std::move(after).value() : loaded_;
}

Result<SaveReport> EditSession::save(const SaveOptions& options) {
    auto bytes = saveBytes();
    if (!bytes) {
        return bytes.error();
    }
    if (!file_) {
        return plainError(ErrorCode::NoTable);
    }
    const std::string& shown = file_->shownPath;
    // The lock already held, when it is this file's folder's (the command
    // line locks before loading); else this save's own.
    std::optional<files::FolderLock> ownLock;
    // The held lock counts only when its file matches by both folder and name; otherwise this save
    // takes its own lock, which ownLock releases on return.
    if (!lock_ || !(lockedFile_->folder == file_->folder && lockedFile_->name == file_->name)) {
        auto acquired = acquireLock(file_->folder, options);
        if (!acquired) {
            return atStage(acquired.error(), ErrorStage::Save, shown);
        }
        ownLock.emplace(std::move(acquired).value());
    }
    SaveReport report;
    report.file = shown;
    report.backup = expdat::backupPathOf(shown);
    const auto replaced = files::replaceWithBackup(requestFor(bytes.value(), options));
    if (!replaced) {
        return savingError(replaced.error());
    }
    report.changed = replaced.value() == files::ReplaceOutcome::Replaced;
    // Read back from the same folder, not by the path again.
    const int fault = files::faultAt(files::Step::ReadBack);
    // reloadFrom refreshes fileBytes_, loaded_ and the table from what is now in the folder.
    auto reloaded = fault == 0 ? reloadFrom(*file_, shown)
                               : Result<ListLines>(atStage(
                                     [&] {
                                         Error error;
                                         error.code = ErrorCode::CannotRead;
                                         error.systemError = fault;
                                         return finished(std::move(error));
                                     }(),
                                     ErrorStage::Read, shown));
    if (!reloaded) {
        // When the save changed nothing, the read-back failure is the whole answer.
        if (!report.changed) {
            return reloaded.error();
        }
        // Written all the same: said as such, so that nobody saves the edit twice.
        Error error;
        error.code = ErrorCode::SavedNotReadBack;
        error.value = report.backup;
        error.systemError = reloaded.error().systemError;
        report.notReadBack = atStage(std::move(error), ErrorStage::Read, shown);
        // The history is dropped although the table stays as edited, because the file now holds
        // the written bytes.
        forgetEdits();
        return report;
    }
    report.lines = std::move(reloaded).value();
    // After a read back the session shows the file as written, with no history.
    forgetEdits();
    return report;
}

} // namespace lxe::editor

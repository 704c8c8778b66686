#include "editsession.h"

#include "expdatfile.h"
#include "leveleditor.h"
#include "numbertext.h"

namespace lxe::editor {

namespace {

// The folder part of a path, with its separator ("" for a bare name).
std::string folderPathOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Error plainError(ErrorCode code) {
    Error error;
    error.code = code;
    return finished(std::move(error));
}

// The whole content of a file resolved at load; errors name `path`.
Result<expdat::Bytes> readAnchored(const files::FileInFolder& file, const std::string& path) {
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
    if (lock_ && lockedFile_ && path == lockedPath_) {
        return *lockedFile_;
    }
    auto opened = files::openFileFolder(path);
    if (!opened) {
        return atStage(opened.error(), ErrorStage::Read, path);
    }
    return opened;
}

Result<void> EditSession::lock(const std::string& path, std::chrono::milliseconds wait) {
    unlock();
    auto file = resolve(path);
    if (!file) {
        return file.error();
    }
    auto acquired = files::FolderLock::acquire(file.value().folder, wait);
    if (!acquired) {
        return atStage(acquired.error(), ErrorStage::Save, path);
    }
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
    return reloadFrom(std::move(file).value(), path);
}

Result<ListLines> EditSession::reloadFrom(files::FileInFolder file, const std::string& path) {
    auto bytes = readAnchored(file, path);
    if (!bytes) {
        return bytes.error();
    }
    auto decoded = expdat::decodeFile(bytes.value(), decimalSeparator_);
    if (!decoded) {
        return atStage(decoded.error(), ErrorStage::Load, path);
    }
    file_ = std::move(file);
    fileBytes_ = std::move(bytes).value();
    loaded_ = std::move(decoded).value();
    table_ = loaded_.table;
    levelMaxText = std::to_string(loaded_.levelMax);
    multiplierText = "1";
    return lines();
}

Result<EditSession::Adopted> EditSession::adopt(const std::string& path,
                                                const expdat::LoadedTable& table) {
    auto file = resolve(path);
    if (!file) {
        return file.error();
    }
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
        adopted.whyNotLoaded = atStage(decoded.error(), ErrorStage::Load, path);
    }
    setTable(table);
    return adopted;
}

void EditSession::setTable(const expdat::LoadedTable& table) {
    table_ = table.table;
    levelMaxText = std::to_string(table.levelMax);
    multiplierText = "1";
}

Result<ListLines> EditSession::lines() const {
    if (!table_) {
        return plainError(ErrorCode::NoTable);
    }
    auto shown = levelListLines(*table_, levelMaxText, multiplierText, decimalSeparator_);
    if (!shown) {
        return atStage(shown.error(), ErrorStage::List, {});
    }
    return shown;
}

Result<std::optional<ListLines>> EditSession::spin(std::int16_t index) {
    const auto box = spinBoxOf(index);
    if (!box || !table_) {
        return std::optional<ListLines>{};
    }
    std::string& text = *box == SpinBox::LevelMax ? levelMaxText : multiplierText;
    const auto step = spinStep(index, text, decimalSeparator_);
    if (!step) {
        return step.error();
    }
    if (!step.value().newText) {
        return std::optional<ListLines>{};
    }
    const std::string previous = std::exchange(text, *step.value().newText);
    auto stepped = lines();
    if (!stepped) {
        text = previous;
        return stepped.error();
    }
    return std::optional<ListLines>(std::move(stepped).value());
}

const std::string& EditSession::select(int selectedItem) {
    if (table_) {
        experienceText = experienceOfSelection(*table_, selectedItem, decimalSeparator_);
    }
    return experienceText;
}

Result<ListLines> EditSession::store(int selectedItem) {
    if (!table_) {
        return plainError(ErrorCode::NoTable);
    }
    LevelTable edited = *table_;
    if (auto stored = storeExperience(edited, selectedItem, experienceText, decimalSeparator_);
        !stored) {
        return stored.error();
    }
    auto shown = levelListLines(edited, levelMaxText, multiplierText, decimalSeparator_);
    if (!shown) {
        return atStage(shown.error(), ErrorStage::List, {});
    }
    table_ = edited;
    return shown;
}

Result<expdat::Bytes> EditSession::saveBytes() const {
    if (!table_) {
        return plainError(ErrorCode::NoTable);
    }
    return editor::saveBytes(*table_, levelMaxText, multiplierText, decimalSeparator_);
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
    if (!lock_ || !(lockedFile_->folder == file_->folder && lockedFile_->name == file_->name)) {
        auto acquired = files::FolderLock::acquire(file_->folder, options.lockWait);
        if (!acquired) {
            return atStage(acquired.error(), ErrorStage::Save, shown);
        }
        ownLock.emplace(std::move(acquired).value());
    }
    SaveReport report;
    report.file = shown;
    report.backup = expdat::backupPathOf(shown);
    files::ReplaceRequest request;
    request.folder = file_->folder;
    request.name = file_->name;
    request.backupName = expdat::backupPathOf(file_->name);
    request.historyName = expdat::historyFolderOf(file_->name);
    request.historyKeep = options.historyKeep;
    request.expected = fileBytes_;
    request.bytes = bytes.value();
    request.afterBackup = options.afterBackup;
    request.beforeReplace = options.beforeReplace;
    request.withoutExchange = options.withoutExchange;
    const auto replaced = files::replaceWithBackup(request);
    if (!replaced) {
        Error error = replaced.error();
        if (error.code == ErrorCode::CannotBackUp || error.code == ErrorCode::CannotKeepVersion) {
            // The request names them within the folder; the operator knows them by path.
            error.value = folderPathOf(shown) + error.value;
        }
        return atStage(std::move(error), ErrorStage::Save, shown);
    }
    report.changed = replaced.value() == files::ReplaceOutcome::Replaced;
    // Read back from the same folder, not by the path again.
    auto reloaded = reloadFrom(*file_, shown);
    if (!reloaded) {
        return reloaded.error();
    }
    report.lines = std::move(reloaded).value();
    return report;
}

} // namespace lxe::editor

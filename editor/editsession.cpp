#include "editsession.h"

#include "expdatfile.h"
#include "leveleditor.h"
#include "numbertext.h"

namespace lxe::editor {

namespace {

Error plainError(ErrorCode code) {
    Error error;
    error.code = code;
    return finished(std::move(error));
}

// The file an edit of `path` goes to: a symbolic link's target, else the path.
Result<std::string> editedFile(const std::string& path) {
    auto resolved = files::resolvedPath(path);
    if (!resolved) {
        return atStage(resolved.error(), ErrorStage::Read, path);
    }
    return resolved;
}

struct FileContent {
    std::string file;
    expdat::Bytes bytes;
};

// The edited file of `path` and its whole content.
Result<FileContent> readEditedFile(const std::string& path) {
    auto file = editedFile(path);
    if (!file) {
        return file.error();
    }
    auto bytes = expdat::readFile(file.value());
    if (!bytes) {
        return atStage(bytes.error(), ErrorStage::Read, path);
    }
    return FileContent{std::move(file).value(), std::move(bytes).value()};
}

} // namespace

EditSession::EditSession(char decimalSeparator)
    : decimalSeparator_(decimalSeparator) {}

Result<void> EditSession::lock(const std::string& path, std::chrono::milliseconds wait) {
    auto file = editedFile(path);
    if (!file) {
        return file.error();
    }
    auto acquired = files::FolderLock::acquire(file.value(), wait);
    if (!acquired) {
        return atStage(acquired.error(), ErrorStage::Save, path);
    }
    lock_.emplace(std::move(acquired).value());
    lockedFile_ = file.value();
    return {};
}

void EditSession::unlock() {
    lock_.reset();
    lockedFile_.clear();
}

Result<ListLines> EditSession::reload(const std::string& path) {
    auto content = readEditedFile(path);
    if (!content) {
        return content.error();
    }
    auto decoded = expdat::decodeFile(content.value().bytes, decimalSeparator_);
    if (!decoded) {
        return atStage(decoded.error(), ErrorStage::Load, path);
    }
    file_ = std::move(content.value().file);
    fileBytes_ = std::move(content.value().bytes);
    loaded_ = std::move(decoded).value();
    table_ = loaded_.table;
    levelMaxText = std::to_string(loaded_.levelMax);
    multiplierText = "1";
    return lines();
}

Result<EditSession::Adopted> EditSession::adopt(const std::string& path,
                                                const expdat::LoadedTable& table) {
    auto content = readEditedFile(path);
    if (!content) {
        return content.error();
    }
    file_ = std::move(content.value().file);
    fileBytes_ = std::move(content.value().bytes);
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

Result<EditSession::Adopted> EditSession::adoptBytes(const std::string& path,
                                                     const expdat::Bytes& bytes) {
    auto decoded = expdat::decodeFile(bytes, decimalSeparator_);
    if (!decoded) {
        return decoded.error();
    }
    auto adopted = adopt(path, decoded.value());
    if (adopted) {
        exact_ = ExactBytes{bytes, file_, *table_, levelMaxText};
    }
    return adopted;
}

void EditSession::setTable(const expdat::LoadedTable& table) {
    exact_.reset();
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
    if (exact_ && exact_->file == file_ && exact_->table == *table_ &&
        exact_->levelMaxText == levelMaxText && multiplierText == "1") {
        return exact_->bytes;
    }
    return editor::saveBytes(*table_, levelMaxText, multiplierText, decimalSeparator_);
}

Result<SaveReport> EditSession::save(const SaveOptions& options) {
    auto bytes = saveBytes();
    if (!bytes) {
        return bytes.error();
    }
    std::optional<files::FolderLock> ownLock;
    if (!lock_ || lockedFile_ != file_) {
        auto acquired = files::FolderLock::acquire(file_, options.lockWait);
        if (!acquired) {
            return atStage(acquired.error(), ErrorStage::Save, file_);
        }
        ownLock.emplace(std::move(acquired).value());
    }
    SaveReport report;
    report.file = file_;
    report.backup = expdat::backupPathOf(file_);
    files::ReplaceRequest request;
    request.path = file_;
    request.backup = report.backup;
    request.historyFolder = expdat::historyFolderOf(file_);
    request.historyKeep = options.historyKeep;
    request.expected = fileBytes_;
    request.bytes = bytes.value();
    request.afterBackup = options.afterBackup;
    const auto replaced = files::replaceWithBackup(request);
    if (!replaced) {
        return atStage(replaced.error(), ErrorStage::Save, file_);
    }
    report.changed = replaced.value() == files::ReplaceOutcome::Replaced;
    auto reloaded = reload(file_);
    if (!reloaded) {
        return reloaded.error();
    }
    report.lines = std::move(reloaded).value();
    return report;
}

} // namespace lxe::editor

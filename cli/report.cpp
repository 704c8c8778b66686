#include "report.h"

#include "levelrows.h"
#include "numbertext.h"
#include "utf8text.h"

namespace lxe::cli {

namespace {

std::string_view codeName(ErrorCode code) {
    switch (code) {
    case ErrorCode::Other:
        return "other";
    case ErrorCode::CannotRead:
        return "cannotRead";
    case ErrorCode::NotRegularFile:
        return "notRegularFile";
    case ErrorCode::TooLarge:
        return "tooLarge";
    case ErrorCode::ShorterThanHeader:
        return "shorterThanHeader";
    case ErrorCode::RecordCountOutOfRange:
        return "recordCountOutOfRange";
    case ErrorCode::ShorterThanRecords:
        return "shorterThanRecords";
    case ErrorCode::ColumnEmpty:
        return "columnEmpty";
    case ErrorCode::ColumnNotNumber:
        return "columnNotNumber";
    case ErrorCode::LevelCodeOutOfRange:
        return "levelCodeOutOfRange";
    case ErrorCode::LevelMaxNotNumber:
        return "levelMaxNotNumber";
    case ErrorCode::LevelMaxAbove250:
        return "levelMaxAbove250";
    case ErrorCode::LevelMaxNotWhole:
        return "levelMaxNotWhole";
    case ErrorCode::MultiplierNotNumber:
        return "multiplierNotNumber";
    case ErrorCode::MultiplierZero:
        return "multiplierZero";
    case ErrorCode::MultiplierNotFinite:
        return "multiplierNotFinite";
    case ErrorCode::QuotientNotFinite:
        return "quotientNotFinite";
    case ErrorCode::ShownQuotientNotFinite:
        return "shownQuotientNotFinite";
    case ErrorCode::ExperienceNotNumber:
        return "experienceNotNumber";
    case ErrorCode::NoSuchRecord:
        return "noSuchRecord";
    case ErrorCode::NoTable:
        return "noTable";
    case ErrorCode::WriteProtected:
        return "writeProtected";
    case ErrorCode::ChangedOnDisk:
        return "changedOnDisk";
    case ErrorCode::Locked:
        return "locked";
    case ErrorCode::CannotLock:
        return "cannotLock";
    case ErrorCode::CannotBackUp:
        return "cannotBackUp";
    case ErrorCode::CannotWrite:
        return "cannotWrite";
    case ErrorCode::CannotKeepOwner:
        return "cannotKeepOwner";
    case ErrorCode::CannotReplace:
        return "cannotReplace";
    case ErrorCode::CannotKeepVersion:
        return "cannotKeepVersion";
    case ErrorCode::DriveNotMapped:
        return "driveNotMapped";
    }
    return "other";
}

std::string stageJson(ErrorStage stage) {
    switch (stage) {
    case ErrorStage::None:
        return "null";
    case ErrorStage::Read:
        return "\"read\"";
    case ErrorStage::Load:
        return "\"load\"";
    case ErrorStage::Save:
        return "\"save\"";
    case ErrorStage::Write:
        return "\"write\"";
    case ErrorStage::List:
        return "\"list\"";
    }
    return "null";
}

// A number, or null where the part is absent (below `absentAbove`).
std::string numberOrNull(long long value, long long absentAbove) {
    return value > absentAbove ? std::to_string(value) : std::string("null");
}

std::string textOrNull(const std::string& text) {
    return text.empty() ? std::string("null") : jsonString(text);
}

std::string nameOrNull(const std::string& name) {
    return name.empty() ? std::string("null") : jsonName(name);
}

std::string levelJson(const std::optional<ShownLevel>& level) {
    if (!level) {
        return "null";
    }
    // formatNumber's texts ("1500", "-3", "1E+15") are JSON numbers as they stand.
    return "{\"levelCode\":" + formatInt16(level->levelCode) +
           ",\"experience\":" + (level->experience ? experienceText(*level) : std::string("null")) +
           "}";
}

std::string changesJson(const expdat::LoadedTable& before, const expdat::LoadedTable& after) {
    std::string text = "[";
    bool first = true;
    for (const LevelChange& change : changedLevels(before, after)) {
        text += first ? "" : ",";
        first = false;
        text += "{\"level\":" + std::to_string(change.record) +
                ",\"old\":" + levelJson(change.before) + ",\"new\":" + levelJson(change.after) +
                "}";
    }
    return text + "]";
}

std::string entryJson(const std::string& file, bool changed, const std::string& levelMaxBefore,
                      const std::string& levelMaxAfter, const std::string& changes,
                      const std::string& backup, const std::string& error) {
    return "{\"file\":" + jsonName(file) + ",\"ok\":" + (error == "null" ? "true" : "false") +
           ",\"changed\":" + (changed ? "true" : "false") +
           ",\"levelMax\":{\"before\":" + levelMaxBefore + ",\"after\":" + levelMaxAfter +
           "},\"changes\":" + changes + ",\"backup\":" + nameOrNull(backup) +
           ",\"error\":" + error + "}";
}

} // namespace

std::string errorJson(const Error& error) {
    // The backup's path or the history folder, where the value is one.
    const bool valueIsPath =
        error.code == ErrorCode::CannotBackUp || error.code == ErrorCode::CannotKeepVersion;
    return "{\"code\":" + jsonString(codeName(error.code)) +
           ",\"stage\":" + stageJson(error.stage) + ",\"file\":" + nameOrNull(error.file) +
           ",\"record\":" + numberOrNull(error.record, -1) +
           ",\"column\":" + numberOrNull(error.column, -1) +
           ",\"byteOffset\":" + numberOrNull(error.byteOffset, -1) +
           ",\"line\":" + numberOrNull(error.line, -1) +
           ",\"systemError\":" + numberOrNull(error.systemError, 0) +
           ",\"value\":" + (valueIsPath ? nameOrNull(error.value) : textOrNull(error.value)) +
           ",\"message\":" + jsonString(shownMessage(error)) + "}";
}

bool onlyFormChanged(const EditOutcome& outcome) {
    return outcome.changed && outcome.before &&
           outcome.before->levelMax == outcome.after.levelMax &&
           changedLevels(*outcome.before, outcome.after).empty();
}

std::string outcomeNote(const EditOutcome& outcome) {
    std::string form;
    if (onlyFormChanged(outcome)) {
        form = outcome.dryRun ? "; only the bytes' form would change"
                              : "; only the bytes' form changed";
    }
    if (outcome.dryRun) {
        return form + (outcome.changed ? " (dry run; nothing was written)"
                                       : " (file unchanged; dry run, nothing was written)");
    }
    return form + (outcome.changed ? " (old file kept as " + shownName(outcome.backup) + ")"
                                   : std::string(" (file unchanged; nothing was written)"));
}

Report::Report(const CommandLine& line, const Io& io)
    : line_(line)
    , io_(io)
    , json_(line.has("--json")) {}

void Report::edited(const EditOutcome& outcome, const std::string& text) {
    changed_ = changed_ || outcome.changed;
    if (!json_) {
        io_.say(shownName(outcome.file) + ": " + text);
        return;
    }
    const expdat::LoadedTable before = outcome.before.value_or(expdat::LoadedTable{});
    entries_.push_back(
        entryJson(outcome.file, outcome.changed,
                  outcome.before ? std::to_string(before.levelMax) : std::string("null"),
                  std::to_string(outcome.after.levelMax), changesJson(before, outcome.after),
                  outcome.backup, "null"));
}

void Report::failed(const std::string& file, const Error& error,
                    const std::optional<expdat::LoadedTable>& before) {
    failed_ = true;
    io_.report(error);
    if (json_) {
        entries_.push_back(
            entryJson(file, false, before ? std::to_string(before->levelMax) : std::string("null"),
                      "null", "[]", {}, errorJson(error)));
    }
}

int Report::finish() const {
    if (json_) {
        io_.out << "{\"command\":" << jsonString(io_.command)
                << ",\"dryRun\":" << (line_.has("--dry-run") ? "true" : "false")
                << ",\"ok\":" << (failed_ ? "false" : "true")
                << ",\"changed\":" << (changed_ ? "true" : "false") << ",\"files\":[";
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            io_.out << (i > 0 ? "," : "") << entries_[i];
        }
        io_.out << "]}\n";
    }
    if (failed_) {
        return kExitFailed;
    }
    return changed_ && line_.has("--exit-code") ? kExitChanged : kExitOk;
}

} // namespace lxe::cli

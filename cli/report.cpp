/*
 * Turns the outcomes of writing commands into words and JSON. writeError spells an Error as one
 * JSON object, while failureMessage and outcomeNote build the lines told for a failure or an edit.
 * Report gathers one entry per file as edited() and failed() are called. finish() then prints the
 * JSON report when --json was given and picks the exit status. Report's flags record whether any
 * file changed, failed or was saved but not read back, and finish() ranks them: saved-unsure over
 * failed over changed.
 */
#include "report.h"

#include "levelrows.h"
#include "numbertext.h"
#include "utf8text.h"

namespace lxe::cli {

namespace {

// A number, or null where the part is absent (at or below `absentAt`).
std::optional<long long> present(long long value, long long absentAt) {
    // present(5, -1) gives 5, while present(-1, -1) gives null; for systemError the cut is 0, so a
    // code of 0 is written as null.
    return value > absentAt ? std::optional<long long>(value) : std::nullopt;
}

std::optional<std::string> unlessEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// A side of a change that holds no level is written as null.
void writeLevel(JsonWriter& json, const std::optional<ShownLevel>& level) {
    if (!level) {
        json.null();
        return;
    }
    json.beginObject()
        .key("levelCode")
        .number(level->levelCode)
        .key("experience")
        .numberOrNull(level->experience)
        .endObject();
}

// Each change is written as {"level":record,"old":...,"new":...}.
void writeChanges(JsonWriter& json, const std::vector<LevelChange>& changes) {
    json.beginArray();
    for (const LevelChange& change : changes) {
        json.beginObject().key("level").number(change.record).key("old");
        writeLevel(json, change.before);
        json.key("new");
        writeLevel(json, change.after);
        json.endObject();
    }
    json.endArray();
}

} // namespace

// Without a lead the message stands alone. With one, "Nothing was written." is added once: a
// message already ending in it is left as it is, one ending in "." gets " Nothing was written.",
// and any other gets ". Nothing was written.". For example, "cannot import: " with "bad row" gives
// "cannot import: bad row. Nothing was written.".
std::string failureMessage(const Error& error, const std::string& lead) {
    if (lead.empty()) {
        return shownMessage(error);
    }
    std::string message = lead + shownMessage(error);
    if (!message.ends_with("Nothing was written.")) {
        message += message.ends_with('.') ? " Nothing was written." : ". Nothing was written.";
    }
    return message;
}

void writeError(JsonWriter& json, const Error& error, const std::string& lead) {
    // The backup's path or the history folder, where the value is one.
    const bool valueIsPath =
        error.code == ErrorCode::CannotBackUp || error.code == ErrorCode::CannotKeepVersion ||
        error.code == ErrorCode::SavedNotReadBack || error.code == ErrorCode::UntrustedLink ||
        error.code == ErrorCode::UnsafeLink;
    // kStageJson is indexed by the stage's value; an empty entry means the stage has no JSON word
    // and is written as null.
    const std::string_view stage = kStageJson[static_cast<std::size_t>(error.stage)];
    json.beginObject().key("code").text(errorWords(error.code).json).key("stage");
    if (stage.empty()) {
        json.null();
    } else {
        json.text(stage);
    }
    // Every key is always written, with null where the part is absent, so each error object has
    // the same keys.
    json.key("file")
        .nameOrNull(unlessEmpty(error.file))
        .key("record")
        .numberOrNull(present(error.record, -1))
        .key("column")
        .numberOrNull(present(error.column, -1))
        .key("byteOffset")
        .numberOrNull(present(error.byteOffset, -1))
        .key("line")
        .numberOrNull(present(error.line, -1))
        .key("systemError")
        .numberOrNull(present(error.systemError, 0))
        .key("value");
    // Paths are written with nameOrNull, and any other value with textOrNull.
    if (valueIsPath) {
        json.nameOrNull(unlessEmpty(error.value));
    } else {
        json.textOrNull(unlessEmpty(error.value));
    }
    json.key("message").text(failureMessage(error, lead)).endObject();
}

// Needs a before table, so an import, which has none, never counts as a form-only change.
bool onlyFormChanged(const EditOutcome& outcome) {
    return outcome.changed && outcome.before &&
           outcome.before->levelMax == outcome.after.levelMax &&
           changedLevels(*outcome.before, outcome.after).empty();
}

// For example, a saved edit with backup t.bak gives " (old file kept as t.bak)", and a dry run
// that would rewrite the same levels gives "; only the bytes' form would change (dry run; nothing
// was written)".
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
    // changed_ stays set once any file changes.
    changed_ = changed_ || outcome.changed;
    // Only a real write marks wroteFile; a dry run that would change a file does not.
    if (outcome.changed && !outcome.dryRun && io_.facts != nullptr) {
        io_.facts->wroteFile = true;
    }
    // A save that was not read back is told on standard error at once, even with --json, and makes
    // finish() return kExitSavedUnsure.
    if (outcome.notReadBack) {
        savedUnsure_ = true;
        io_.report(*outcome.notReadBack);
    }
    if (!json_) {
        io_.say(shownName(outcome.file) + ": " + text);
        return;
    }
    Entry entry;
    entry.file = outcome.file;
    entry.changed = outcome.changed;
    if (outcome.before) {
        entry.levelMaxBefore = outcome.before->levelMax;
    }
    entry.levelMaxAfter = outcome.after.levelMax;
    // With no before table, a default LoadedTable is compared with the result.
    entry.changes = changedLevels(outcome.before.value_or(expdat::LoadedTable{}), outcome.after);
    entry.backup = outcome.backup;
    // A file saved but not read back carries that error, so its entry shows ok as false.
    entry.error = outcome.notReadBack;
    entries_.push_back(std::move(entry));
}

void Report::failed(const std::string& file, const Error& error,
                    const std::optional<expdat::LoadedTable>& before, const std::string& lead) {
    failed_ = true;
    // Told at once, with or without --json.
    io_.report(failureMessage(error, lead));
    if (json_) {
        // A failed file's entry has no levelMaxAfter and no changes.
        Entry entry;
        entry.file = file;
        if (before) {
            entry.levelMaxBefore = before->levelMax;
        }
        entry.error = error;
        entry.lead = lead;
        entries_.push_back(std::move(entry));
    }
}

int Report::finish() const {
    if (json_) {
        JsonWriter json;
        // ok is false when any file failed or was saved without being read back.
        json.beginObject()
            .key("command")
            .text(io_.command)
            .key("dryRun")
            .boolean(line_.has("--dry-run"))
            .key("ok")
            .boolean(!failed_ && !savedUnsure_)
            .key("changed")
            .boolean(changed_)
            .key("files")
            .beginArray();
        for (const Entry& entry : entries_) {
            json.beginObject()
                .key("file")
                .name(entry.file)
                .key("ok")
                .boolean(!entry.error)
                .key("changed")
                .boolean(entry.changed)
                .key("levelMax")
                .beginObject()
                .key("before")
                .numberOrNull(entry.levelMaxBefore)
                .key("after")
                .numberOrNull(entry.levelMaxAfter)
                .endObject()
                .key("changes");
            writeChanges(json, entry.changes);
            json.key("backup").nameOrNull(unlessEmpty(entry.backup)).key("error");
            if (entry.error) {
                writeError(json, *entry.error, entry.lead);
            } else {
                json.null();
            }
            json.endObject();
        }
        json.endArray().endObject();
        io_.out << json.line();
    }
    // Checked first: a file saved but not read back outranks a failure of another file.
    if (savedUnsure_) {
        return kExitSavedUnsure;
    }
    if (failed_) {
        return kExitFailed;
    }
    // --exit-code turns a change, or a change a dry run would make, into kExitChanged; without it
    // a change still gives kExitOk.
    return changed_ && line_.has("--exit-code") ? kExitChanged : kExitOk;
}

} // namespace lxe::cli

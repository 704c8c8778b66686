/*
 * These are the shared steps of the commands that write a table. readInput and inputName read a
 * file or standard input for "-". delimiterOf and readLevelCsv turn one into a CSV table. editFile
 * runs lockAndLoad, then the caller's TableEdit, then saveEdit, all on one EditSession, so the
 * lock taken before the load is still held at the save. replaceWith and replaceTable do the same
 * for a whole new table; a file that did not load is replaced only as mayReplaceBroken allows.
 * With --dry-run, saveEdit decodes the bytes a save would write instead of writing them.
 */
#include "editsteps.h"

#include "levelcsv.h"
#include "levelrows.h"
#include "levelrules.h"
#include "leveltable.h"
#include "messagetext.h"
#include "numbertext.h"
#include "utf8text.h"
#include "versionhistory.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <istream>

namespace lxe::cli {

namespace {

// This name is used both in messages and as the file named by read-stage errors.
constexpr std::string_view kStandardInput = "standard input";

} // namespace

std::string inputName(const std::string& path) {
    return path == "-" ? std::string(kStandardInput) : path;
}

Result<expdat::Bytes> readInput(const std::string& path, const Io& io) {
    // Any path other than "-", even one that looks odd, goes to expdat::readFile.
    if (path != "-") {
        return expdat::readFile(path);
    }
    expdat::Bytes bytes;
    // Input is read in 64 KiB chunks, and gcount gives the size of a short final chunk. The size
    // limit is checked after each chunk, so reading stops once the total exceeds kMaxFileBytes.
    std::array<char, 65536> chunk{};
    while (io.in) {
        io.in.read(chunk.data(), chunk.size());
        const auto got = static_cast<std::size_t>(io.in.gcount());
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
        if (bytes.size() > expdat::kMaxFileBytes) {
            Error error;
            error.code = ErrorCode::TooLarge;
            error.value = "more than " + std::to_string(expdat::kMaxFileBytes);
            return atStage(std::move(error), ErrorStage::Read, std::string(kStandardInput));
        }
    }
    // Reaching the end of input sets eof and fail but not bad, so only a real stream error is
    // refused here.
    if (io.in.bad()) {
        return atStage(Error("the input broke off"), ErrorStage::Read, std::string(kStandardInput));
    }
    return bytes;
}

Result<std::optional<char>> delimiterOf(const CommandLine& line) {
    const auto named = line.value("--delimiter");
    if (!named) {
        // Without --delimiter the result is success with no delimiter, and the choice is left to
        // csvFileTable.
        return std::optional<char>();
    }
    if (const auto delimiter = levelcsv::delimiterNamed(*named)) {
        return delimiter;
    }
    return Error("--delimiter takes one of , ; | : tab, not " + lxe::quoted(*named));
}

Result<expdat::LoadedTable> readLevelCsv(const std::string& source, std::optional<char> delimiter,
                                         const Io& io) {
    const auto bytes = readInput(source, io);
    if (!bytes) {
        return bytes.error();
    }
    return levelcsv::csvFileTable(bytes.value(), delimiter, inputName(source));
}

Result<void> lockAndLoad(editor::EditSession& session, const std::string& file,
                         const CommandLine& line) {
    // The lock is taken before the load, and it is still held when the same session saves.
    if (auto locked = session.lock(file, line.lockWait, !line.has("--dry-run")); !locked) {
        return locked.error();
    }
    return session.load(file);
}

std::string brokenReplacedSummary(const EditOutcome& outcome, const std::string& whyNotLoaded) {
    return "LevelMax " + std::to_string(outcome.after.levelMax) +
           (outcome.dryRun ? "; it does not load now (" : "; it did not load before (") +
           whyNotLoaded + ")";
}

Result<LevelEdit> parseLevelEdit(const std::string& edit) {
    const auto equals = edit.find('=');
    if (equals == std::string::npos) {
        return Error(lxe::quoted(edit) + " is not LEVEL=XP");
    }
    const std::string levelText = edit.substr(0, equals);
    // When the level is not a whole number in range, it is parsed as a plain number only to word
    // the message. "0=5" or "-3=5" gets "(levels are 1 and up)".
    const auto level = wholeNumberIn(levelText, 1, kMaxLevelMax);
    if (!level) {
        const auto number = parseNumber(levelText, kDecimalSeparator);
        return Error("in " + lxe::quoted(edit) + " the level " + lxe::quoted(levelText) +
                     " is not a whole number from 1 to " + std::to_string(kMaxLevelMax) +
                     (number && *number < 1 ? " (levels are 1 and up)" : ""));
    }
    const std::string experienceText = edit.substr(equals + 1);
    if (numberTooLarge(experienceText, kDecimalSeparator)) {
        return Error("in " + lxe::quotedValue(edit) + " the experience " +
                     lxe::quotedValue(experienceText) +
                     " is a number too large: the largest expdat reads is about 1.7E+308");
    }
    if (!looksLikeNumber(experienceText)) {
        return Error("in " + lxe::quotedValue(edit) + " the experience " +
                     lxe::quotedValue(experienceText) +
                     " is not a number (\".\" is the decimal separator)");
    }
    // The experience is kept as the text typed, not as a parsed value, so it is stored as the user
    // wrote it.
    return LevelEdit{*level, experienceText};
}

Result<void> storeLevels(editor::EditSession& session, const std::string& file,
                         const std::vector<LevelEdit>& edits) {
    if (auto stored = session.setExperiences(edits); !stored) {
        return atStage(stored.error(), ErrorStage::Edit, file);
    }
    return {};
}

Result<EditOutcome> saveEdit(editor::EditSession& session, const std::string& file,
                             const std::optional<expdat::LoadedTable>& before,
                             const CommandLine& line) {
    EditOutcome outcome;
    outcome.file = file;
    outcome.before = before;
    outcome.dryRun = line.has("--dry-run");
    if (!outcome.dryRun) {
        const auto saved = session.save(saveOptionsOf(line));
        if (!saved) {
            return saved.error();
        }
        outcome.changed = saved.value().changed;
        // A backup is reported only when the save changed the file.
        outcome.backup = outcome.changed ? saved.value().backup : std::string();
        outcome.notReadBack = saved.value().notReadBack;
        // Not read back: what was written, as the report's "after".
        outcome.after = session.writtenTable(saved.value());
        return outcome;
    }
    // What the save would write, and the refusals it would make, found
    // without writing.
    const auto bytes = session.saveBytes();
    // The dry run takes the bytes first, then the save's refusals, then decodes those bytes. The
    // report's "after" is then exactly what a save would write, and a decode failure is reported
    // at the Save stage.
    if (!bytes) {
        return bytes.error();
    }
    const auto checked = session.checkSave(saveOptionsOf(line));
    if (!checked) {
        return checked.error();
    }
    outcome.changed = checked.value();
    auto after = expdat::decodeFile(bytes.value(), kDecimalSeparator);
    if (!after) {
        return atStage(after.error(), ErrorStage::Save, session.file());
    }
    outcome.after = std::move(after).value();
    return outcome;
}

std::optional<EditOutcome> editFile(Report& report, const std::string& file,
                                    const CommandLine& line, const TableEdit& edit) {
    editor::EditSession session(kDecimalSeparator);
    if (const auto loaded = lockAndLoad(session, file, line); !loaded) {
        report.failed(file, loaded.error());
        return std::nullopt;
    }
    // `before` is copied before `edit` changes the session, because changeSummary compares it with
    // the table after the edit.
    const expdat::LoadedTable before = session.loaded();
    const auto what = edit(session, before);
    if (!what) {
        report.failed(file, what.error(), before);
        return std::nullopt;
    }
    const auto saved = saveEdit(session, file, before, line);
    if (!saved) {
        report.failed(file, saved.error(), before);
        return std::nullopt;
    }
    // The report line is the edit's own words, then the change summary, then the outcome note. For
    // example, curve gives "levels 1-149 smoothed: " followed by the changes.
    report.edited(saved.value(), what.value() + changeSummary(before, saved.value().after) +
                                     outcomeNote(saved.value()));
    return saved.value();
}

Result<void> mayReplaceBroken(const editor::EditSession& session, const std::string& file,
                              const Error& whyNotLoaded, bool allowed) {
    const auto may = editor::replaceBrokenAllowed(session, file, whyNotLoaded, allowed);
    if (may) {
        return {};
    }
    // Said in the command line's words, with its option.
    const std::string why = shownMessage(whyNotLoaded);
    // A file reached through a symbolic link gets a message that omits --replace-broken, because
    // that option would not let it be replaced.
    if (may.error().code == ErrorCode::BrokenThroughLink) {
        return Error(shownName(file) + " is reached through a symbolic link and does not load (" +
                     why + "); it is never replaced: name the real path if it is a table. " +
                     "Nothing was written.");
    }
    return Error(shownName(file) + " does not load (" + why +
                 "); give --replace-broken to let the new table replace it. Nothing was "
                 "written.");
}

TableReplaced replaceWith(const std::string& file, const CommandLine& line, bool brokenAllowed,
                          const AdoptTable& adopt) {
    editor::EditSession session(kDecimalSeparator);
    if (auto locked = session.lock(file, line.lockWait, !line.has("--dry-run")); !locked) {
        // A lock failure gives no table before and an empty reason.
        return {std::nullopt, {}, locked.error()};
    }
    auto adopted = adopt(session);
    if (!adopted) {
        return {std::nullopt, {}, adopted.error()};
    }
    auto& [before, whyNotLoaded] = adopted.value();
    // A set whyNotLoaded means the file did not load. The save goes ahead only if mayReplaceBroken
    // allows it.
    if (whyNotLoaded) {
        if (auto may = mayReplaceBroken(session, file, *whyNotLoaded, brokenAllowed); !may) {
            return {std::nullopt, {}, may.error()};
        }
    }
    auto saved = saveEdit(session, file, before, line);
    return {std::move(before), whyNotLoaded ? shownMessage(*whyNotLoaded) : std::string(),
            std::move(saved)};
}

TableReplaced replaceTable(const std::string& file, const expdat::LoadedTable& table,
                           const CommandLine& line) {
    // Whether a broken file may be replaced comes only from --replace-broken here.
    return replaceWith(file, line, line.has("--replace-broken"),
                       [&](editor::EditSession& session) { return session.adopt(file, table); });
}

} // namespace lxe::cli

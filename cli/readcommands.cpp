/*
 * Runs the commands that read tables without changing them. show prints one table as text, CSV or
 * JSON; check tells for each file whether it is valid; export writes a table's levels as CSV to a
 * file or to standard output; diff compares two tables level by level. show and diff take their
 * operands through readOperand, so either may name a version of a file's history, and they decode
 * the bytes themselves, while check reads each operand with readInput. check and diff mark
 * io.facts so that their exit status is read as the answer, following diff(1): kExitOk for valid
 * or same, kExitFailed for invalid or different, and for diff kExitUsage for trouble.
 */
#include "commands.h"
#include "editsteps.h"
#include "expdatfile.h"
#include "fileaccess.h"
#include "levelrows.h"
#include "messagetext.h"
#include "report.h"
#include "tableexport.h"
#include "tablewarnings.h"
#include "versionhistory.h"

#include <algorithm>
#include <cerrno>

namespace lxe::cli {

namespace {

// One file's entry of check --json: its levelMax when it loaded, the error
// when it did not; with --strict the warnings found (none when not given).
void writeCheckEntry(JsonWriter& json, const std::string& file, std::string_view status,
                     std::optional<long long> levelMax, const Error* error,
                     const std::vector<TableWarning>* warnings = nullptr) {
    // An entry is ok only when the file loaded and, with --strict, had no warnings. The warnings
    // key is written only when a list is passed, so without --strict it is absent rather than
    // empty.
    const bool ok = error == nullptr && (warnings == nullptr || warnings->empty());
    json.beginObject()
        .key("file")
        .name(file)
        .key("ok")
        .boolean(ok)
        .key("status")
        .text(status)
        .key("levelMax")
        .numberOrNull(levelMax)
        .key("error");
    // error is an object for an unreadable or invalid file, and null otherwise.
    if (error) {
        writeError(json, *error);
    } else {
        json.null();
    }
    if (warnings) {
        json.key("warnings").beginArray();
        for (const TableWarning& warning : *warnings) {
            json.beginObject().key("code").text(warning.code).key("levels").beginArray();
            for (const int level : warning.levels) {
                json.number(level);
            }
            json.endArray().key("message").text(warning.message).endObject();
        }
        json.endArray();
    }
    json.endObject();
}

// For two files that hold the same levels: whether their bytes differ
// too, and where first.
std::string bytesNote(const editor::Comparison& comparison) {
    // Empty when the bytes match too, so the caller can always append it.
    if (comparison.sameBytes) {
        return {};
    }
    // For example, a first difference at byte 12 between files of 300 and 302 bytes gives " in
    // different bytes (the first difference at byte 12; 300 and 302 bytes)".
    return " in different bytes (the first difference at byte " +
           std::to_string(comparison.firstDifference) + "; " +
           std::to_string(comparison.sizeBefore) + " and " + std::to_string(comparison.sizeAfter) +
           " bytes)";
}

} // namespace

// drawPlot uses this to refuse a picture that would replace its table.
bool sameFile(const std::string& a, const std::string& b) {
    return files::sameFile(a, b);
}

int runShow(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    // Both flags choose the output form, so only one of them may be given.
    if (line.has("--csv") && line.has("--json")) {
        return io.usageError("--csv and --json exclude each other");
    }
    const std::string& file = line.operands.front();
    // FILE@N and FILE@-K name versions of FILE's history, as for diff.
    const auto read = readOperand(file, io, true);
    if (!read) {
        return io.fail(read.error());
    }
    auto loaded = expdat::decodeFile(read.value().bytes, kDecimalSeparator);
    if (!loaded) {
        // The error is marked as a load error and names the path the read resolved, not the
        // operand as typed.
        return io.fail(atStage(loaded.error(), ErrorStage::Load, read.value().path));
    }
    if (line.has("--csv")) {
        io.out << showCsv(loaded.value());
    } else if (line.has("--json")) {
        io.out << showJson(loaded.value(), file);
    } else {
        io.out << showText(loaded.value());
    }
    return kExitOk;
}

int runCheck(const CommandLine& line, const Io& io) {
    // Marks the status as the check's answer, not merely whether the run worked.
    if (io.facts != nullptr) {
        io.facts->statusIsResult = true;
    }
    if (line.operands.empty()) {
        return io.usageError("expects at least one FILE");
    }
    // Standard input can be read only once, so two "-" operands are refused before anything is
    // read; a single "-" among files is accepted.
    if (std::count(line.operands.begin(), line.operands.end(), "-") > 1) {
        return io.usageError("\"-\" (standard input) can be read only once");
    }
    const bool json = line.has("--json");
    const bool strict = line.has("--strict");
    JsonWriter files;
    files.beginArray();
    bool allValid = true;
    // Every file is checked even after one fails; allValid gathers the answer for the exit status.
    for (const std::string& file : line.operands) {
        const auto bytes = readInput(file, io);
        if (!bytes) {
            if (json) {
                // "unreadable" means the bytes could not be read, and "invalid" (below) means they
                // were read but did not decode.
                writeCheckEntry(files, file, "unreadable", std::nullopt, &bytes.error());
            } else {
                io.say(shownName(file) + ": unreadable: " + reasonOf(bytes.error()));
            }
            allValid = false;
            continue;
        }
        const auto loaded = expdat::decodeFile(bytes.value(), kDecimalSeparator);
        if (!loaded) {
            if (json) {
                const Error error = atStage(loaded.error(), ErrorStage::Load, inputName(file));
                writeCheckEntry(files, file, "invalid", std::nullopt, &error);
            } else {
                io.say(shownName(file) + ": invalid: " + describe(loaded.error()));
            }
            allValid = false;
            continue;
        }
        // Warnings are looked for, told and counted only with --strict.
        const auto warnings = strict ? tableWarnings(loaded.value()) : std::vector<TableWarning>{};
        // Without --strict, warnings is empty, so a file that loads always counts as valid.
        allValid = allValid && warnings.empty();
        if (json) {
            writeCheckEntry(files, file, "valid", loaded.value().levelMax, nullptr,
                            strict ? &warnings : nullptr);
            continue;
        }
        io.say(shownName(file) + ": valid, LevelMax " + std::to_string(loaded.value().levelMax));
        for (const TableWarning& warning : warnings) {
            io.say(shownName(file) + ": warning: " + warning.message);
        }
    }
    // With --json nothing is printed per file; the gathered entries go into one object printed as
    // a single line, for example {"command":"check","ok":false,"files":[...]}.
    if (json) {
        files.endArray();
        JsonWriter report;
        report.beginObject().key("command").text("check").key("ok").boolean(allValid);
        report.key("files").value(files).endObject();
        io.out << report.line();
    }
    // Any unreadable, invalid or (with --strict) warned file makes the status kExitFailed.
    return allValid ? kExitOk : kExitFailed;
}

int runExport(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const auto target = line.value("--csv");
    if (!target) {
        return io.usageError("missing --csv OUT.csv");
    }
    const std::string& file = line.operands.front();
    // A target the export never replaces is a wrong argument; one that
    // cannot be told, or written, is a failure.
    const auto refuse = [&](const Error& error) {
        // These three codes mean the target itself was the wrong choice, such as the source or a
        // table, and give a usage error; every other error is a failure.
        const bool wrongTarget = error.code == ErrorCode::ExportReplacesSource ||
                                 error.code == ErrorCode::ExportOverTable ||
                                 error.code == ErrorCode::ExportOverDamagedTable;
        return wrongTarget ? io.usageError(shownMessage(error)) : io.fail(error);
    };
    // "-" writes the CSV to standard output. The source is still checked against the target first,
    // and no "written to" line is said, so the output is only CSV.
    if (*target == "-") {
        if (auto distinct = editor::checkExportSource(file, *target); !distinct) {
            return refuse(distinct.error());
        }
        const auto loaded = expdat::loadFile(file, kDecimalSeparator);
        if (!loaded) {
            return io.fail(loaded.error());
        }
        io.out << exportCsv(loaded.value());
        return kExitOk;
    }
    // exportFile loads, checks and writes in one step; its levelMax gives the count told.
    const auto exported = editor::exportFile(file, *target, kDecimalSeparator);
    if (!exported) {
        return refuse(exported.error());
    }
    io.say(shownName(file) + ": " + std::to_string(exported.value().levelMax) +
           " levels written to " + shownName(*target));
    return kExitOk;
}

int runDiff(const CommandLine& line, const Io& io) {
    if (io.facts != nullptr) {
        io.facts->statusIsResult = true;
    }
    if (line.operands.size() != 2) {
        return io.usageError("expects two files, A and B");
    }
    const std::string& fileA = line.operands[0];
    const std::string& fileB = line.operands[1];
    // Either side may be a version of a file's history: FILE@N or FILE@-K.
    const auto versionA = readOperand(fileA, io, false);
    const auto versionB = readOperand(fileB, io, false);
    // Both sides are read before either is checked, so a failure on each side is reported, not
    // only the first.
    if (!versionA || !versionB) {
        // Like diff(1): trouble is 2, so that 1 always means "different".
        for (const auto* version : {&versionA, &versionB}) {
            if (!*version) {
                io.report(version->error());
            }
        }
        return kExitUsage;
    }
    // Decodes one side and marks a failure as a load error at the path readOperand resolved.
    const auto load = [](const OperandBytes& read) -> Result<expdat::LoadedTable> {
        auto loaded = expdat::decodeFile(read.bytes, kDecimalSeparator);
        if (!loaded) {
            return atStage(loaded.error(), ErrorStage::Load, read.path);
        }
        return loaded;
    };
    const auto& bytesA = versionA.value();
    const auto& bytesB = versionB.value();
    const auto a = load(bytesA);
    const auto b = load(bytesB);
    if (!a || !b) {
        // Like diff(1): trouble is 2, so that 1 always means "different".
        if (!a) {
            io.report(a.error());
        }
        if (!b) {
            io.report(b.error());
        }
        return kExitUsage;
    }
    const bool quiet = line.has("--quiet");
    // The raw bytes go in alongside the tables, so the comparison can also tell same levels held
    // in different bytes.
    const auto comparison = editor::compareTables(bytesA.bytes, a.value(), bytesB.bytes, b.value());
    const auto& changes = comparison.changes.levels;
    const bool levelMaxDiffers = a.value().levelMax != b.value().levelMax;
    // Same levels give kExitOk even when the bytes differ; bytesNote only adds words to the line.
    if (comparison.changes.none()) {
        if (!quiet) {
            io.say(shownName(fileA) + " and " + shownName(fileB) +
                   " hold the same levels (LevelMax " + std::to_string(a.value().levelMax) + ")" +
                   bytesNote(comparison));
        }
        return kExitOk;
    }
    // --quiet silences every line but keeps the exit status.
    if (!quiet) {
        io.say("--- " + shownName(fileA));
        io.say("+++ " + shownName(fileB));
        if (levelMaxDiffers) {
            io.say("LevelMax: " + std::to_string(a.value().levelMax) + " -> " +
                   std::to_string(b.value().levelMax));
        }
        for (const LevelChange& change : changes) {
            io.say(describeChange(change));
        }
    }
    // Here kExitFailed means "different", not that anything went wrong.
    return kExitFailed;
}

} // namespace lxe::cli

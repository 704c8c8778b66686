#include "commands.h"
#include "editsteps.h"
#include "expdatfile.h"
#include "fileaccess.h"
#include "levelrows.h"
#include "messagetext.h"
#include "report.h"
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

// Why `target` may not receive an export, and the exit status that says
// so: a file that loads as an Exp.dat (another server's table, a .sav, a
// kept version) is a wrong argument, never replaced by CSV text; a file that
// cannot be read to tell is a failure. Nothing when it may be written.
struct ExportRefusal {
    int status = kExitFailed;
    std::string message;
};

// Whether bytes start as every Exp.dat does: after the record count, 5
// fields of 260 bytes each.
bool looksLikeTableHeader(const expdat::Bytes& bytes) {
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k]))
                     << (8 * k);
        }
        return value;
    };
    return bytes.size() >= expdat::kHeaderSize && word(4) == expdat::kFieldCount &&
           word(8) == expdat::kRecordSize;
}

std::optional<ExportRefusal> exportRefusal(const std::string& target) {
    const auto bytes = expdat::readFile(target);
    if (!bytes) {
        const Error& error = bytes.error();
        const bool absent = error.code == ErrorCode::CannotRead && error.systemError == ENOENT;
        // Larger than any Exp.dat: it holds no table.
        if (absent || error.code == ErrorCode::TooLarge) {
            return std::nullopt;
        }
        return ExportRefusal{
            kExitFailed, "cannot tell whether " + shownName(target) +
                             " holds an Exp.dat table, so it is not replaced: " + reasonOf(error)};
    }
    if (const auto table = expdat::decodeFile(bytes.value(), kDecimalSeparator)) {
        return ExportRefusal{kExitUsage, shownName(target) + " holds an Exp.dat table (LevelMax " +
                                             std::to_string(table.value().levelMax) +
                                             "), which an export never replaces; name another "
                                             "CSV file"};
    }
    // A damaged table still starts with a table's header: it may be the only
    // copy of one, to be mended rather than replaced by CSV text.
    if (looksLikeTableHeader(bytes.value())) {
        return ExportRefusal{kExitUsage, shownName(target) +
                                             " starts with an Exp.dat table's header but does "
                                             "not load; an export never replaces it; name "
                                             "another CSV file"};
    }
    return std::nullopt;
}

// For two files that hold the same levels: whether their bytes differ
// too, and where first.
std::string bytesNote(const editor::Comparison& comparison) {
    if (comparison.sameBytes) {
        return {};
    }
    return " in different bytes (the first difference at byte " +
           std::to_string(comparison.firstDifference) + "; " +
           std::to_string(comparison.sizeBefore) + " and " + std::to_string(comparison.sizeAfter) +
           " bytes)";
}

} // namespace

bool sameFile(const std::string& a, const std::string& b) {
    const auto first = files::identityOf(a);
    const auto second = files::identityOf(b);
    return first.ok() && second.ok() && first.value() == second.value();
}

int runShow(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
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
    if (io.facts != nullptr) {
        io.facts->statusIsResult = true;
    }
    if (line.operands.empty()) {
        return io.usageError("expects at least one FILE");
    }
    if (std::count(line.operands.begin(), line.operands.end(), "-") > 1) {
        return io.usageError("\"-\" (standard input) can be read only once");
    }
    const bool json = line.has("--json");
    const bool strict = line.has("--strict");
    JsonWriter files;
    files.beginArray();
    bool allValid = true;
    for (const std::string& file : line.operands) {
        const auto bytes = readInput(file, io);
        if (!bytes) {
            if (json) {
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
    if (json) {
        files.endArray();
        JsonWriter report;
        report.beginObject().key("command").text("check").key("ok").boolean(allValid);
        report.key("files").value(files).endObject();
        io.out << report.line();
    }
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
    if (sameFile(file, *target)) {
        return io.usageError("the CSV file " + quoted(shownName(*target)) + " would replace " +
                             shownName(file));
    }
    // OUT's folder is resolved once, before anything is read: the CSV goes
    // into that folder whatever its path names by the time it is written.
    std::optional<files::FileInFolder> out;
    if (*target != "-") {
        auto folder = files::openParentFolder(*target);
        if (!folder) {
            return io.fail(atStage(folder.error(), ErrorStage::Write, *target));
        }
        out = std::move(folder).value();
        if (const auto refusal = exportRefusal(*target)) {
            return refusal->status == kExitUsage ? io.usageError(refusal->message)
                                                 : io.fail(refusal->message);
        }
    }
    const auto loaded = expdat::loadFile(file, kDecimalSeparator);
    if (!loaded) {
        return io.fail(loaded.error());
    }
    // Through a temporary file renamed over OUT: a failed export leaves OUT as it was.
    const std::string csv = exportCsv(loaded.value());
    if (!out) {
        io.out << csv;
    } else if (auto written = files::writeFileAtomically(out->folder, out->name, csv); !written) {
        return io.fail(atStage(written.error(), ErrorStage::Write, *target));
    }
    if (*target != "-") {
        io.say(shownName(file) + ": " + std::to_string(loaded.value().levelMax) +
               " levels written to " + shownName(*target));
    }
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
    if (!versionA || !versionB) {
        // Like diff(1): trouble is 2, so that 1 always means "different".
        for (const auto* version : {&versionA, &versionB}) {
            if (!*version) {
                io.report(version->error());
            }
        }
        return kExitUsage;
    }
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
    const auto comparison = editor::compareTables(bytesA.bytes, a.value(), bytesB.bytes, b.value());
    const auto& changes = comparison.changes.levels;
    const bool levelMaxDiffers = a.value().levelMax != b.value().levelMax;
    if (comparison.changes.none()) {
        if (!quiet) {
            io.say(shownName(fileA) + " and " + shownName(fileB) +
                   " hold the same levels (LevelMax " + std::to_string(a.value().levelMax) + ")" +
                   bytesNote(comparison));
        }
        return kExitOk;
    }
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
    return kExitFailed;
}

} // namespace lxe::cli

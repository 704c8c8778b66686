/*
 * Implements the history and restore commands, and reads file operands that may name a kept
 * version as FILE@N or FILE@-K. readOperand reads the operand as an ordinary path unless the text
 * after its last '@' is a version number and the whole operand is not itself an identifiable file;
 * in that case it opens FILE's folder and takes the version from its history. runHistory prints
 * one text line or JSON object per row that historyRows returns, and a version that does not load
 * is shown rather than failing the command. runRestore adopts the version inside replaceWith, so
 * finding, reading and saving use one resolution of FILE, and it reports through Report.
 */
#include "commands.h"
#include "editsession.h"
#include "editsteps.h"
#include "expdatfile.h"
#include "fileaccess.h"
#include "levelrows.h"
#include "numbertext.h"
#include "report.h"
#include "versionhistory.h"

#include <ctime>

namespace lxe::cli {

namespace {

// Formats seconds since the epoch as an ISO 8601 UTC stamp: 0 gives "1970-01-01T00:00:00Z", 20
// characters, which fits the 32-byte buffer. gmtime_r fills the local tm instead of the shared one
// gmtime uses.
std::string utcTime(std::int64_t seconds) {
    const std::time_t time = seconds;
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    // The buffer is copied into a std::string up to its terminating NUL.
    return text.data();
}

// An experience as a history line shows it.
std::string experienceWords(const std::optional<double>& experience) {
    // A missing value reads "none"; a present one is formatted with formatNumber and
    // kDecimalSeparator.
    return experience ? formatNumber(*experience, kDecimalSeparator) : std::string("none");
}

// "what the next newer version, or the file, changed": a few words.
std::string changeWords(const std::optional<ChangeCount>& change) {
    // A nullopt change means one side of the comparison did not load, so there is no change count
    // to summarize.
    return change ? changeSummary(*change) : "not comparable (a version does not load)";
}

} // namespace

namespace {

// What a file's history holds, for a message about a version it lacks
// (ErrorCode::NoSuchVersion's parts).
std::string keptNote(const std::string& file, const Error& lacking) {
    const std::string name = shownName(file);
    // With count 3, value "4" and otherValue "6", this reads "keeps 3 versions, 4 to 6". A count
    // of 1 shows only value, and a count of 0 or less says none are kept yet.
    if (lacking.count <= 0) {
        return "the history of " + name + " keeps none yet";
    }
    std::string kept = lacking.count == 1 ? "1 version, " + lacking.value
                                          : std::to_string(lacking.count) + " versions, " +
                                                lacking.value + " to " + lacking.otherValue;
    return "the history of " + name + " keeps " + kept + " (\"" + std::string(kProgram) +
           " history " + name + "\" lists them)";
}

// A version's refusal in the command line's words: one the history lacks
// is named as `named` and told what is kept (`shown` names the file).
Error versionError(const Error& error, const std::string& shown, const std::string& named) {
    // Any other error passes through unchanged, with its stage and file.
    if (error.code != ErrorCode::NoSuchVersion) {
        return error;
    }
    // `named` is the version as the user wrote it, for example "Exp.dat@9" or "version 9 of
    // Exp.dat", and `shown` is the file whose history the note describes.
    return Error(named + ": no such version is kept; " + keptNote(shown, error));
}

} // namespace

Result<OperandBytes> readOperand(const std::string& operand, const Io& io, bool dashIsInput) {
    const auto plain = [&]() -> Result<OperandBytes> {
        // With dashIsInput, the bytes come from readInput and the name from inputName, which is
        // how "-" reaches the command's input. Otherwise "-" is read as a path.
        auto bytes = dashIsInput ? readInput(operand, io) : expdat::readFile(operand);
        if (!bytes) {
            return bytes.error();
        }
        return OperandBytes{std::move(bytes).value(), dashIsInput ? inputName(operand) : operand};
    };
    const auto at = operand.rfind('@');
    // The operand is read as a plain path in three cases: it has no '@'; '@' is its first
    // character, as in "@3", which has no FILE part; or identityOf succeeds for the whole operand,
    // so such a file named with '@' is read as itself.
    if (at == std::string::npos || at == 0 || files::identityOf(operand).ok()) {
        return plain();
    }
    // The last '@' decides the split: "a@b/Exp.dat@-2" gives FILE "a@b/Exp.dat" and "-2". If the
    // text after it is no version number, the operand is a plain path after all.
    const auto number = editor::versionNumberIn(operand.substr(at + 1));
    if (!number) {
        return plain();
    }
    const std::string file = operand.substr(0, at);
    const auto resolved = files::openFileFolder(file);
    if (!resolved) {
        // A folder that cannot be opened is reported at the Read stage, naming only the FILE part.
        return atStage(resolved.error(), ErrorStage::Read, file);
    }
    auto kept = editor::keptVersion(resolved.value(), *number);
    if (!kept) {
        return versionError(kept.error(), file, shownName(operand));
    }
    // The kept version's own path becomes the operand's name, so later messages point at the
    // history file that was read.
    return OperandBytes{std::move(kept.value().bytes), std::move(kept.value().path)};
}

int runHistory(const CommandLine& line, const Io& io) {
    // history takes exactly one FILE; any other count is a usage error.
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const std::string& file = line.operands.front();
    // A version that does not load comes back as a row with whyNotLoaded and no levelMax, not as
    // an error for the whole command.
    const auto rows = editor::historyRows(file, kDecimalSeparator);
    if (!rows) {
        return io.fail(rows.error());
    }
    const bool json = line.has("--json");
    JsonWriter report;
    // In JSON mode an empty history still prints an object with an empty versions array. Only text
    // mode prints a line saying none are kept.
    if (json) {
        report.beginObject().key("file").name(file).key("versions").beginArray();
    } else if (rows.value().empty()) {
        io.say(shownName(file) + ": no earlier versions kept");
    }
    for (const editor::HistoryRow& row : rows.value()) {
        const expdat::Version& version = row.version;
        const std::string change = changeWords(row.nextChange);
        if (json) {
            report.beginObject()
                .key("version")
                .number(version.serial)
                .key("kept")
                .text(utcTime(version.kept))
                .key("size")
                .number(version.size)
                .key("path")
                .name(version.path);
            // levelMax decides the object's shape: level1 and belowFinal may still be null when it
            // is present, and error replaces all three when it is absent.
            if (row.levelMax) {
                report.key("levelMax")
                    .number(*row.levelMax)
                    .key("level1")
                    .numberOrNull(row.level1)
                    .key("belowFinal")
                    .numberOrNull(row.belowFinal);
            } else {
                report.key("error").text(shownMessage(*row.whyNotLoaded));
            }
            report.key("nextChange").text(change).endObject();
            // A JSON row is complete here and skips the text line below.
            continue;
        }
        std::string text = std::to_string(version.serial) + "  " + utcTime(version.kept) + "  " +
                           std::to_string(version.size) + " bytes  ";
        if (row.levelMax) {
            const int levelMax = *row.levelMax;
            // The level below the final one is levelMax - 1: with LevelMax 150 the line shows
            // level 149.
            text += "LevelMax " + std::to_string(levelMax) +
                    "  level 1: " + experienceWords(row.level1) + "  level " +
                    std::to_string(levelMax - 1) + ": " + experienceWords(row.belowFinal);
        } else {
            text += "does not load: " + reasonOf(*row.whyNotLoaded);
        }
        io.say(text + "  then: " + change);
    }
    if (json) {
        report.endArray().endObject();
        io.out << report.line();
    }
    // The command succeeds even when some versions do not load; those are listed with their
    // reason.
    return kExitOk;
}

int runRestore(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 2) {
        return io.usageError("expects FILE and a version number N");
    }
    const std::string& file = line.operands[0];
    const std::string& number = line.operands[1];
    Report report(line, io);
    // N and -K are both parsed by versionNumberIn, the same as FILE@N operands.
    const auto which = editor::versionNumberIn(number);
    if (!which) {
        // A bad number goes through Report like any per-file failure, so finish gives the exit
        // status and the JSON output keeps its usual shape.
        report.failed(file, Error(shownName(file) + ": \"" + number +
                                  "\" is no version number (\"" + std::string(kProgram) +
                                  " history " + shownName(file) + "\" lists them)"));
        return report.finish();
    }
    // The version is found and read under the lock, from the folder the one
    // resolution of FILE holds; the save goes to that same folder. A kept
    // version may always put back a file that no longer loads: that is what
    // the history is for.
    bool brokenVersion = false;
    // before is the table FILE held (absent when FILE did not load), whyNotLoaded is the reason it
    // did not, and saved is the save's result. The lambda runs inside replaceWith, which is why
    // brokenVersion, set there, can be read once the call returns.
    const auto [before, whyNotLoaded, saved] =
        replaceWith(file, line, true,
                    [&](editor::EditSession& session) -> Result<editor::EditSession::Adopted> {
                        auto adopted = editor::adoptVersion(session, file, *which);
                        if (!adopted) {
                            // Only the version's own load is refused at the stage Load.
                            brokenVersion = adopted.error().stage == ErrorStage::Load;
                            return versionError(adopted.error(), file,
                                                "version " + number + " of " + shownName(file));
                        }
                        return adopted;
                    });
    if (!saved) {
        // When the version itself failed to load, the message is prefixed with which version of
        // which file, so the failure is not read as FILE being broken.
        report.failed(file, saved.error(), before,
                      brokenVersion
                          ? "version " + number + " of " + shownName(file) + " does not load: "
                          : std::string());
        return report.finish();
    }
    // With no earlier table there are no levels to compare, so the summary instead tells that a
    // FILE that did not load was replaced.
    const std::string change = before ? changeSummary(*before, saved.value().after, 0)
                                      : brokenReplacedSummary(saved.value(), whyNotLoaded);
    report.edited(saved.value(),
                  "version " + number + " restored, " + change + outcomeNote(saved.value()));
    return report.finish();
}

} // namespace lxe::cli

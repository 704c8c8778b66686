#include "commands.h"
#include "editsession.h"
#include "editsteps.h"
#include "expdatfile.h"
#include "fileaccess.h"
#include "levelrows.h"
#include "numbertext.h"
#include "report.h"

#include <ctime>

namespace lxe::cli {

namespace {

// The history of the file an edit of `file` goes to (a link's target).
Result<std::vector<expdat::Version>> historyOf(const std::string& file) {
    auto edited = files::resolvedPath(file);
    if (!edited) {
        return atStage(edited.error(), ErrorStage::Read, file);
    }
    return expdat::listHistory(edited.value());
}

std::string utcTime(std::int64_t seconds) {
    const std::time_t time = seconds;
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text.data();
}

// The experience of a level as the list shows it; none for the final level
// and beyond.
std::optional<double> shownExperienceOf(const expdat::LoadedTable& table, int level) {
    if (level < 1 || level >= table.levelMax) {
        return std::nullopt;
    }
    return dividedExperience(table.table[static_cast<std::size_t>(level)].Xp, 1.0);
}

std::string experienceOf(const expdat::LoadedTable& table, int level) {
    const auto experience = shownExperienceOf(table, level);
    return experience ? formatNumber(*experience, kDecimalSeparator) : std::string("none");
}

// "what the next newer version, or the file, changed": a few words.
std::string changeWords(const Result<expdat::LoadedTable>& older,
                        const Result<expdat::LoadedTable>& newer) {
    if (!older || !newer) {
        return "not comparable (a version does not load)";
    }
    const auto changes = changedLevels(older.value(), newer.value());
    std::string words;
    if (older.value().levelMax != newer.value().levelMax) {
        words = "LevelMax " + std::to_string(older.value().levelMax) + " -> " +
                std::to_string(newer.value().levelMax) + ", ";
    }
    if (changes.empty()) {
        return words + "no level changed";
    }
    return words + std::to_string(changes.size()) +
           (changes.size() == 1 ? " level changed" : " levels changed");
}

} // namespace

namespace {

// What a file's history holds, for a message about a version it lacks.
std::string keptNote(const std::string& file, const std::vector<expdat::Version>& list) {
    const std::string name = shownName(file);
    if (list.empty()) {
        return "the history of " + name + " keeps none yet";
    }
    std::string kept = list.size() == 1 ? "1 version, " + std::to_string(list.front().serial)
                                        : std::to_string(list.size()) + " versions, " +
                                              std::to_string(list.front().serial) + " to " +
                                              std::to_string(list.back().serial);
    return "the history of " + name + " keeps " + kept + " (\"" + std::string(kProgram) +
           " history " + name + "\" lists them)";
}

// The version `which` ("5", "-2") of file's history: its path, nullopt
// when `which` is no version number, or why no such version is kept.
std::optional<Result<std::string>> keptVersion(const std::string& file, const std::string& which,
                                               const std::string& named) {
    const bool fromNewest = which.starts_with('-');
    const auto number = wholeNumberIn(fromNewest ? which.substr(1) : which, 1, 1'000'000'000);
    if (!number) {
        return std::nullopt;
    }
    const auto versions = historyOf(file);
    if (!versions) {
        return Result<std::string>(versions.error());
    }
    const auto& list = versions.value();
    const auto count = static_cast<std::size_t>(*number);
    if (fromNewest && count <= list.size()) {
        return Result<std::string>(list[list.size() - count].path);
    }
    for (const expdat::Version& version : list) {
        if (!fromNewest && version.serial == static_cast<std::uint64_t>(*number)) {
            return Result<std::string>(version.path);
        }
    }
    return Result<std::string>(Error(named + ": no such version is kept; " + keptNote(file, list)));
}

} // namespace

Result<std::string> pathToRead(const std::string& operand) {
    const auto at = operand.rfind('@');
    if (at == std::string::npos || at == 0 || files::identityOf(operand).ok()) {
        return operand;
    }
    const std::string file = operand.substr(0, at);
    auto version = keptVersion(file, operand.substr(at + 1), shownName(operand));
    return version ? std::move(*version) : Result<std::string>(operand);
}

int runHistory(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const std::string& file = line.operands.front();
    const auto versions = historyOf(file);
    if (!versions) {
        return io.fail(versions.error());
    }
    const auto& list = versions.value();
    std::vector<Result<expdat::LoadedTable>> tables;
    for (const expdat::Version& version : list) {
        tables.push_back(expdat::loadFile(version.path, kDecimalSeparator));
    }
    tables.push_back(expdat::loadFile(file, kDecimalSeparator));
    const bool json = line.has("--json");
    JsonWriter report;
    if (json) {
        report.beginObject().key("file").name(file).key("versions").beginArray();
    } else if (list.empty()) {
        io.say(shownName(file) + ": no earlier versions kept");
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const expdat::Version& version = list[i];
        const auto& table = tables[i];
        const std::string change = changeWords(table, tables[i + 1]);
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
            if (table) {
                const expdat::LoadedTable& loaded = table.value();
                report.key("levelMax")
                    .number(loaded.levelMax)
                    .key("level1")
                    .numberOrNull(shownExperienceOf(loaded, 1))
                    .key("belowFinal")
                    .numberOrNull(shownExperienceOf(loaded, loaded.levelMax - 1));
            } else {
                report.key("error").text(shownMessage(table.error()));
            }
            report.key("nextChange").text(change).endObject();
            continue;
        }
        std::string text = std::to_string(version.serial) + "  " + utcTime(version.kept) + "  " +
                           std::to_string(version.size) + " bytes  ";
        if (table) {
            const int levelMax = table.value().levelMax;
            text += "LevelMax " + std::to_string(levelMax) +
                    "  level 1: " + experienceOf(table.value(), 1) + "  level " +
                    std::to_string(levelMax - 1) + ": " + experienceOf(table.value(), levelMax - 1);
        } else {
            text += "does not load: " + reasonOf(table.error());
        }
        io.say(text + "  then: " + change);
    }
    if (json) {
        report.endArray().endObject();
        io.out << report.line();
    }
    return kExitOk;
}

int runRestore(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 2) {
        return io.usageError("expects FILE and a version number N");
    }
    const std::string& file = line.operands[0];
    const std::string& number = line.operands[1];
    Report report(line, io);
    const auto kept = keptVersion(file, number, "version " + number + " of " + shownName(file));
    if (!kept) {
        report.failed(file, Error(shownName(file) + ": \"" + number +
                                  "\" is no version number (\"" + std::string(kProgram) +
                                  " history " + shownName(file) + "\" lists them)"));
        return report.finish();
    }
    if (!*kept) {
        report.failed(file, kept->error());
        return report.finish();
    }
    const std::string* path = &kept->value();
    // The version's bytes go back as they are, whatever form its numbers
    // and padding take; only a version that loads is put back.
    const auto bytes = expdat::readFile(*path);
    const auto version = bytes ? expdat::decodeFile(bytes.value(), kDecimalSeparator)
                               : Result<expdat::LoadedTable>(bytes.error());
    if (!version) {
        Error error = bytes ? atStage(version.error(), ErrorStage::Load, *path) : version.error();
        error.message = "version " + number + " of " + shownName(file) +
                        " does not load: " + shownMessage(error) + ". Nothing was written.";
        report.failed(file, error);
        return report.finish();
    }
    const auto [before, whyNotLoaded, saved] = replaceBytes(file, bytes.value(), line);
    if (!saved) {
        report.failed(file, saved.error(), before);
        return report.finish();
    }
    const std::string change =
        before ? changeWords(*before, saved.value().after)
               : std::string(saved.value().dryRun ? "the file does not load now"
                                                  : "the file did not load before");
    report.edited(saved.value(),
                  "version " + number + " restored, " + change + outcomeNote(saved.value()));
    return report.finish();
}

} // namespace lxe::cli

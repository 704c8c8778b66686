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

// The file an edit of `file` goes to, resolved once; errors name `file`.
Result<files::FileInFolder> resolvedFile(const std::string& file) {
    auto opened = files::openFileFolder(file);
    if (!opened) {
        return atStage(opened.error(), ErrorStage::Read, file);
    }
    return opened;
}

// Its history, from the folder that resolution holds.
Result<expdat::History> historyOf(const files::FileInFolder& file) {
    return expdat::listHistory(file, file.shownPath);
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
    return changeSummary(older.value(), newer.value(), 0);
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

// A version number as history shows it ("5"), or counted from the newest ("-2").
struct VersionNumber {
    bool fromNewest = false;
    std::uint64_t number = 0;
};

std::optional<VersionNumber> versionNumberIn(const std::string& which) {
    const bool fromNewest = which.starts_with('-');
    const auto number = files::serialNumber(std::string_view(which).substr(fromNewest ? 1 : 0));
    if (!number) {
        return std::nullopt;
    }
    return VersionNumber{fromNewest, *number};
}

struct KeptVersion {
    expdat::Bytes bytes;
    std::string path;
};

// Version `which` of the history of `file` (resolved once), read from the
// held history folder, or why no such version is kept. `shown` names the
// file in messages, `named` the version.
Result<KeptVersion> keptVersion(const files::FileInFolder& file, const std::string& shown,
                                const VersionNumber& which, const std::string& named) {
    const auto history = historyOf(file);
    if (!history) {
        return history.error();
    }
    const auto& list = history.value().versions;
    const expdat::Version* found = nullptr;
    if (which.fromNewest && which.number <= list.size()) {
        found = &list[list.size() - which.number];
    }
    for (const expdat::Version& version : list) {
        if (!which.fromNewest && version.serial == which.number) {
            found = &version;
        }
    }
    if (found == nullptr) {
        return Error(named + ": no such version is kept; " + keptNote(shown, list));
    }
    auto bytes = expdat::readVersion(history.value(), *found);
    if (!bytes) {
        return bytes.error();
    }
    return KeptVersion{std::move(bytes).value(), found->path};
}

} // namespace

Result<OperandBytes> readOperand(const std::string& operand, const Io& io, bool dashIsInput) {
    const auto plain = [&]() -> Result<OperandBytes> {
        auto bytes = dashIsInput ? readInput(operand, io) : expdat::readFile(operand);
        if (!bytes) {
            return bytes.error();
        }
        return OperandBytes{std::move(bytes).value(), dashIsInput ? inputName(operand) : operand};
    };
    const auto at = operand.rfind('@');
    if (at == std::string::npos || at == 0 || files::identityOf(operand).ok()) {
        return plain();
    }
    const auto number = versionNumberIn(operand.substr(at + 1));
    if (!number) {
        return plain();
    }
    const std::string file = operand.substr(0, at);
    const auto resolved = resolvedFile(file);
    if (!resolved) {
        return resolved.error();
    }
    auto kept = keptVersion(resolved.value(), file, *number, shownName(operand));
    if (!kept) {
        return kept.error();
    }
    return OperandBytes{std::move(kept.value().bytes), std::move(kept.value().path)};
}

int runHistory(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const std::string& file = line.operands.front();
    const auto resolved = resolvedFile(file);
    if (!resolved) {
        return io.fail(resolved.error());
    }
    // A file that is not there has no history to tell of.
    if (const auto there = files::identityIn(resolved.value().folder, resolved.value().name);
        !there) {
        return io.fail(atStage(there.error(), ErrorStage::Read, file));
    }
    const auto history = historyOf(resolved.value());
    if (!history) {
        return io.fail(history.error());
    }
    const auto& list = history.value().versions;
    // Each line compares a version with the next newer one (the last with the
    // file): two tables in memory at a time, however long the history.
    const auto load = [&](std::size_t i) -> Result<expdat::LoadedTable> {
        const auto bytes = i < list.size()
                               ? expdat::readVersion(history.value(), list[i])
                               : files::readWholeFile(resolved.value().folder,
                                                      resolved.value().name, expdat::kMaxFileBytes);
        const std::string& path = i < list.size() ? list[i].path : resolved.value().shownPath;
        if (!bytes) {
            return atStage(bytes.error(), ErrorStage::Read, path);
        }
        auto loaded = expdat::decodeFile(bytes.value(), kDecimalSeparator);
        if (!loaded) {
            return atStage(loaded.error(), ErrorStage::Load, path);
        }
        return loaded;
    };
    const bool json = line.has("--json");
    JsonWriter report;
    if (json) {
        report.beginObject().key("file").name(file).key("versions").beginArray();
    } else if (list.empty()) {
        io.say(shownName(file) + ": no earlier versions kept");
    }
    std::optional<Result<expdat::LoadedTable>> next;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const expdat::Version& version = list[i];
        const Result<expdat::LoadedTable> table = next ? std::move(*next) : load(i);
        next.emplace(load(i + 1));
        const std::string change = changeWords(table, *next);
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
    const auto which = versionNumberIn(number);
    if (!which) {
        report.failed(file, Error(shownName(file) + ": \"" + number +
                                  "\" is no version number (\"" + std::string(kProgram) +
                                  " history " + shownName(file) + "\" lists them)"));
        return report.finish();
    }
    // The version is found and read under the lock, from the folder the one
    // resolution of FILE holds; the save goes to that same folder.
    bool brokenVersion = false;
    const auto versionBytes = [&](const files::FileInFolder& held) -> Result<expdat::Bytes> {
        const auto kept =
            keptVersion(held, file, *which, "version " + number + " of " + shownName(file));
        if (!kept) {
            return kept.error();
        }
        // The version's bytes go back as they are, whatever form its numbers
        // and padding take; only a version that loads is put back.
        const auto version = expdat::decodeFile(kept.value().bytes, kDecimalSeparator);
        if (!version) {
            brokenVersion = true;
            return atStage(version.error(), ErrorStage::Load, kept.value().path);
        }
        return kept.value().bytes;
    };
    const auto [before, whyNotLoaded, saved] = replaceBytes(file, versionBytes, line);
    if (!saved) {
        report.failed(file, saved.error(), before,
                      brokenVersion
                          ? "version " + number + " of " + shownName(file) + " does not load: "
                          : std::string());
        return report.finish();
    }
    const std::string change = before ? changeWords(*before, saved.value().after)
                                      : brokenReplacedSummary(saved.value(), whyNotLoaded);
    report.edited(saved.value(),
                  "version " + number + " restored, " + change + outcomeNote(saved.value()));
    return report.finish();
}

} // namespace lxe::cli

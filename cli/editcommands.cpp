#include "commands.h"

#include "editsession.h"
#include "fileaccess.h"
#include "expdatfile.h"
#include "levelcsv.h"
#include "levelrows.h"
#include "messagetext.h"

#include <algorithm>

namespace lxe::cli {

namespace {

// Changes listed in an edit's report line before the rest is only counted.
constexpr std::size_t kListedChanges = 3;

// "LevelMax 50 -> 52, 3 levels changed: level 50: ...; level 51: ...; and 1 more"
std::string changeSummary(const expdat::LoadedTable& before, const expdat::LoadedTable& after) {
    std::string text;
    if (before.levelMax != after.levelMax) {
        text += "LevelMax " + std::to_string(before.levelMax) + " -> " +
                std::to_string(after.levelMax) + ", ";
    }
    const auto changes = changedLevels(before, after);
    if (changes.empty()) {
        return text + "no level changed";
    }
    text += std::to_string(changes.size()) + (changes.size() == 1 ? " level" : " levels") +
            " changed: ";
    for (std::size_t i = 0; i < changes.size() && i < kListedChanges; ++i) {
        text += (i > 0 ? "; " : "") + describeChange(changes[i]);
    }
    if (changes.size() > kListedChanges) {
        text += "; and " + std::to_string(changes.size() - kListedChanges) + " more";
    }
    return text;
}

// "FILE: <what><changes> (old file kept as FILE.sav)", or, when the file
// already held these bytes, that nothing was written.
std::string savedLine(const std::string& file, const std::string& what,
                      const expdat::LoadedTable& before, const editor::SaveReport& report,
                      const expdat::LoadedTable& after) {
    const std::string line = file + ": " + what + changeSummary(before, after);
    if (!report.changed) {
        return line + " (file unchanged; nothing was written)";
    }
    return line + " (old file kept as " + report.backup + ")";
}

// A session on FILE that holds its folder's lock from the load to the save,
// so that no other save of the file can come in between.
Result<editor::ListLines> lockAndLoad(editor::EditSession& session, const std::string& file,
                                      const CommandLine& line) {
    if (auto locked = session.lock(file, line.lockWait); !locked) {
        return locked.error();
    }
    return session.reload(file);
}

} // namespace

int runScale(const CommandLine& line, const Io& io) {
    const auto indexText = line.value("--index");
    if (!indexText) {
        return io.usageError("missing --index N");
    }
    const auto index = wholeNumberIn(*indexText, kMinMultiplier, kMaxMultiplier);
    if (!index) {
        return io.usageError("the multiplying index must be a whole number from 1 to 30, not " +
                             quoted(*indexText));
    }
    if (line.operands.empty()) {
        return io.usageError("expects at least one FILE");
    }
    bool allSaved = true;
    // One file named twice, by whatever path, is divided once. Identities are
    // taken before any save, as a save gives the file a new inode.
    std::vector<std::optional<files::FileIdentity>> identities;
    for (const std::string& file : line.operands) {
        const auto identity = files::identityOf(file);
        identities.push_back(identity ? std::optional(identity.value()) : std::nullopt);
    }
    for (std::size_t i = 0; i < line.operands.size(); ++i) {
        const std::string& file = line.operands[i];
        const auto earlier = std::find(identities.begin(), identities.begin() + static_cast<std::ptrdiff_t>(i), identities[i]);
        if (identities[i] && earlier != identities.begin() + static_cast<std::ptrdiff_t>(i)) {
            io.report(file + ": the same file as " +
                      line.operands[static_cast<std::size_t>(earlier - identities.begin())] +
                      ", already scaled; skipped");
            continue;
        }
        editor::EditSession session(kDecimalSeparator);
        if (const auto loaded = lockAndLoad(session, file, line); !loaded) {
            io.report(loaded.error().message);
            allSaved = false;
            continue;
        }
        const expdat::LoadedTable before = session.loaded();
        session.multiplierText = std::to_string(*index);
        const auto saved = session.save(saveOptionsOf(line));
        if (!saved) {
            io.report(saved.error().message);
            allSaved = false;
            continue;
        }
        io.out << savedLine(file, "index " + std::to_string(*index) + ": ", before, saved.value(),
                            session.loaded())
               << '\n';
    }
    return allSaved ? kExitOk : kExitFailed;
}

namespace {

struct LevelEdit {
    int level = 0;
    std::string experienceText;
};

} // namespace

int runSet(const CommandLine& line, const Io& io) {
    if (line.operands.size() < 2) {
        return io.usageError("expects FILE and at least one LEVEL=XP");
    }
    const std::string& file = line.operands.front();
    std::vector<LevelEdit> edits;
    for (std::size_t i = 1; i < line.operands.size(); ++i) {
        const std::string& edit = line.operands[i];
        const auto equals = edit.find('=');
        if (equals == std::string::npos) {
            return io.usageError(quoted(edit) + " is not LEVEL=XP");
        }
        const std::string levelText = edit.substr(0, equals);
        const auto level = wholeNumberIn(levelText, 1, kMaxLevelMax);
        if (!level) {
            return io.usageError("in " + quoted(edit) + " the level " + quoted(levelText) +
                                 " is not a whole number from 1 to 250");
        }
        const std::string experienceText = edit.substr(equals + 1);
        if (!looksLikeNumber(experienceText)) {
            return io.usageError("in " + quoted(edit) + " the experience " +
                                 quoted(experienceText) + " is not a number (\".\" is the " +
                                 "decimal separator)");
        }
        edits.push_back({*level, experienceText});
    }

    editor::EditSession session(kDecimalSeparator);
    if (const auto loaded = lockAndLoad(session, file, line); !loaded) {
        return io.fail(loaded.error().message);
    }
    const expdat::LoadedTable before = session.loaded();
    const int levelMax = before.levelMax;
    for (const LevelEdit& edit : edits) {
        if (edit.level >= levelMax) {
            return io.fail(
                file + ": level " + std::to_string(edit.level) +
                (edit.level == levelMax ? " is the final level" : " lies above the final level") +
                " (LevelMax " + std::to_string(levelMax) +
                "), which carries no experience in the file; raise LevelMax first with \"" +
                std::string(kProgram) + " levelmax " + file + " " + std::to_string(edit.level + 1) +
                "\". Nothing was written.");
        }
        // The window stores into the record of the selected list line, item level - 1.
        session.experienceText = edit.experienceText;
        if (const auto stored = session.store(edit.level - 1); !stored) {
            return io.fail(file + ": " + stored.error().message + " Nothing was written.");
        }
    }
    const auto saved = session.save(saveOptionsOf(line));
    if (!saved) {
        return io.fail(saved.error().message);
    }
    io.out << savedLine(file, "", before, saved.value(), session.loaded()) << '\n';
    return kExitOk;
}

int runLevelMax(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 2) {
        return io.usageError("expects FILE and N");
    }
    const std::string& file = line.operands[0];
    const auto levelMax = wholeNumberIn(line.operands[1], kMinLevelMax, kMaxLevelMax);
    if (!levelMax) {
        return io.usageError("LevelMax must be a whole number from 1 to 250, not " +
                             quoted(line.operands[1]));
    }
    editor::EditSession session(kDecimalSeparator);
    if (const auto loaded = lockAndLoad(session, file, line); !loaded) {
        return io.fail(loaded.error().message);
    }
    const expdat::LoadedTable before = session.loaded();
    // The table keeps the reserve records the load filled, so new levels show them.
    session.levelMaxText = std::to_string(*levelMax);
    const auto saved = session.save(saveOptionsOf(line));
    if (!saved) {
        return io.fail(saved.error().message);
    }
    const std::string what = before.levelMax == *levelMax
                                 ? "LevelMax stays " + std::to_string(*levelMax) + ", "
                                 : std::string();
    io.out << savedLine(file, what, before, saved.value(), session.loaded()) << '\n';
    return kExitOk;
}

int runImport(const CommandLine& line, const Io& io) {
    if (line.operands.size() != 1) {
        return io.usageError("expects exactly one FILE");
    }
    const auto source = line.value("--csv");
    if (!source) {
        return io.usageError("missing --csv IN.csv");
    }
    const std::string& file = line.operands.front();
    const auto csvBytes = expdat::readFile(*source);
    if (!csvBytes) {
        return io.fail(csvBytes.error().message);
    }
    const auto imported =
        parseLevelCsv(std::string_view(csvBytes.value().data(), csvBytes.value().size()));
    if (!imported) {
        return io.fail(*source + ", " + imported.error().message + ". Nothing was written.");
    }
    editor::EditSession session(kDecimalSeparator);
    if (auto locked = session.lock(file, line.lockWait); !locked) {
        return io.fail(locked.error().message);
    }
    // The old table only serves the report: a file that no longer loads may be replaced.
    const auto before = expdat::loadFile(file, kDecimalSeparator);
    if (auto adopted = session.adopt(file, imported.value()); !adopted) {
        return io.fail(adopted.error().message);
    }
    const auto saved = session.save(saveOptionsOf(line));
    if (!saved) {
        return io.fail(saved.error().message);
    }
    const std::string what =
        "imported " + std::to_string(imported.value().levelMax) + " levels from " + *source + ", ";
    if (before) {
        io.out << savedLine(file, what, before.value(), saved.value(), session.loaded()) << '\n';
    } else {
        io.out << file << ": " << what << "LevelMax " << session.loaded().levelMax
               << "; it did not load before (" << before.error().message << ") (old file kept as "
               << saved.value().backup << ")\n";
    }
    return kExitOk;
}

} // namespace lxe::cli

/*
 * Runs the `apply` command. It first checks the whole command line into a Declared value, so a
 * usage error never touches a file. It then either imports a CSV into a locked session (a file
 * that no longer loads is replaced only with --replace-broken) or locks and loads the file. Next
 * it applies LevelMax, then the level edits, then the index, in that order, and saves. The report
 * names each step done. A failure at any stage after locking is reported with the table as it was
 * before, and the code returns before saveEdit is reached.
 */
#include "commands.h"
#include "editsession.h"
#include "editsteps.h"
#include "expdatfile.h"
#include "levelcsv.h"
#include "leveleditor.h"
#include "levelrules.h"
#include "leveltable.h"
#include "messagetext.h"
#include "numbertext.h"
#include "report.h"

#include <cmath>

namespace lxe::cli {

namespace {

// What `apply` is asked for, checked before any file is touched.
struct Declared {
    // The first operand; every later operand is read as a LEVEL=XP edit.
    std::string file;
    std::optional<std::string> csv;
    std::optional<char> delimiter;
    std::optional<int> levelMax;
    std::vector<LevelEdit> edits;
    std::optional<int> index;
    // --index-target LEVEL=XP: the index is applied only while LEVEL does not show XP yet.
    std::optional<LevelEdit> target;
};

// Returns the first problem found, checked in a fixed order: edits, delimiter, --levelmax,
// --index, --index-target, then an empty request. This order does not depend on the order of the
// words on the command line.
Result<Declared> declaredOf(const CommandLine& line) {
    if (line.operands.empty()) {
        return Error("expects FILE, then what it is to hold");
    }
    Declared declared;
    declared.file = line.operands.front();
    for (std::size_t i = 1; i < line.operands.size(); ++i) {
        auto edit = parseLevelEdit(line.operands[i]);
        if (!edit) {
            return edit.error();
        }
        declared.edits.push_back(edit.value());
    }
    declared.csv = line.value("--csv");
    const auto delimiter = delimiterOf(line);
    if (!delimiter) {
        return delimiter.error();
    }
    declared.delimiter = delimiter.value();
    if (const auto text = line.value("--levelmax")) {
        const auto levelMax = editor::wholeLevelMax(*text, kDecimalSeparator);
        if (!levelMax) {
            return levelMax.error();
        }
        declared.levelMax = levelMax.value();
    }
    if (const auto text = line.value("--index")) {
        const auto index = editor::wholeIndex(*text, kDecimalSeparator);
        if (!index) {
            return index.error();
        }
        declared.index = index.value();
    }
    if (const auto text = line.value("--index-target")) {
        if (!declared.index) {
            return Error("--index-target goes with --index N");
        }
        auto target = parseLevelEdit(*text);
        if (!target) {
            return Error("--index-target: " + shownMessage(target.error()));
        }
        const double experience = *parseNumber(target.value().experienceText, kDecimalSeparator);
        // A target such as 1500.5 is refused, since a level never shows a fraction.
        if (experience != std::floor(experience)) {
            return Error("--index-target: a level shows a whole number of experience, not " +
                         quoted(target.value().experienceText));
        }
        // Index 1 is never checked here. For a larger index, a target value that dividedExperience
        // gives back unchanged would read the same whether or not the index was applied, so
        // chooseIndex could not decide; it is refused up front.
        if (*declared.index > 1 && dividedExperience(experience, *declared.index) == experience) {
            return Error("--index-target: index " + std::to_string(*declared.index) +
                         " leaves an experience of " + target.value().experienceText +
                         " as it is, so it cannot tell whether the index was applied; name a "
                         "level whose experience the index changes");
        }
        declared.target = target.value();
    }
    // --csv alone is enough to apply; --delimiter or --index-target alone is not.
    if (!declared.csv && !declared.levelMax && declared.edits.empty() && !declared.index) {
        return Error("nothing to apply: give --csv, --levelmax, LEVEL=XP or --index");
    }
    return declared;
}

// The experience level `level` shows once saved with multiplying index `index`.
Result<double> shownAfterSave(editor::EditSession& session, int index, int level) {
    // Leaves the session's index at `index`, so callers set the index they want again afterwards.
    // The bytes are decoded in memory, so the value is what a load of the saved file would show,
    // and no file is written.
    if (auto set = session.setIndex(index); !set) {
        return set.error();
    }
    const auto bytes = session.saveBytes();
    if (!bytes) {
        return bytes.error();
    }
    const auto saved = expdat::decodeFile(bytes.value(), kDecimalSeparator);
    if (!saved) {
        return saved.error();
    }
    // The decoded table is indexed by the level number itself.
    return shownExperience(saved.value().table[static_cast<std::size_t>(level)].Xp);
}

// Sets the session's index: the declared one, or 1 when --index-target shows
// that `current` (the file as it is; none with --csv, whose levels never went
// through the index) already went through it. Says which, for the report.
Result<std::string> chooseIndex(editor::EditSession& session, const Declared& declared,
                                int levelMax, const expdat::LoadedTable* current) {
    // Only called when --index was given; applyEdits checks that.
    const int index = *declared.index;
    const std::string applied = "index " + std::to_string(index);
    if (!declared.target) {
        if (auto set = session.setIndex(index); !set) {
            return set.error();
        }
        return applied;
    }
    const LevelEdit& target = *declared.target;
    // `levelMax` is the value after any --levelmax, so a target beyond a lowered LevelMax is
    // refused here.
    if (!carriesExperience(target.level, levelMax)) {
        // Said of the option that named it: the target cannot show any experience.
        return Error(shownName(declared.file) + ": --index-target names level " +
                     std::to_string(target.level) + ", but LevelMax is " +
                     std::to_string(levelMax) +
                     " and the final level carries no experience. Nothing was written.");
    }
    const double wanted = *parseNumber(target.experienceText, kDecimalSeparator);
    const std::string level = "level " + std::to_string(target.level);
    // This reads the file as loaded, which may have a different LevelMax than the one being
    // applied, so the target level is bounded by the loaded LevelMax before the table is indexed.
    // Exact equality is used, and `wanted` is a whole number by declaredOf.
    if (current != nullptr && target.level < current->levelMax &&
        shownExperience(current->table[static_cast<std::size_t>(target.level)].Xp) == wanted) {
        // Applied before: the levels set are stored as the index left them then.
        std::vector<LevelEdit> divided = declared.edits;
        // This overwrites the undivided values applyEdits just stored. For example, with index 2
        // and the edit 5=1000, level 5 is stored as dividedExperience(1000, 2) and the index
        // becomes 1, matching the levels the earlier application left.
        for (LevelEdit& edit : divided) {
            const double experience = *parseNumber(edit.experienceText, kDecimalSeparator);
            edit.experienceText =
                formatNumber(dividedExperience(experience, index), kDecimalSeparator);
        }
        if (auto stored = storeLevels(session, declared.file, divided); !stored) {
            return stored.error();
        }
        if (auto set = session.setIndex(1); !set) {
            return set.error();
        }
        return applied + " already applied (" + level + " shows " + target.experienceText + ")";
    }
    // Both readings come from the table with the edits already stored; the second call leaves the
    // session at `index`.
    const auto now = shownAfterSave(session, 1, target.level);
    const auto divided = shownAfterSave(session, index, target.level);
    if (!now || !divided) {
        // When both failed, the error of the index-1 reading is the one returned.
        return now ? divided.error() : now.error();
    }
    if (divided.value() == wanted) {
        // Set again explicitly so the session's index does not depend on what shownAfterSave left.
        if (auto set = session.setIndex(index); !set) {
            return set.error();
        }
        return applied;
    }
    return Error(shownName(declared.file) + ": " + level + " shows " +
                 formatNumber(now.value(), kDecimalSeparator) + "; --index-target expects " +
                 target.experienceText + " once " + applied + " is applied, but " + applied +
                 " gives " + formatNumber(divided.value(), kDecimalSeparator) +
                 ": the table is not the one the target was declared for. Nothing was written.");
}

// The declared edits, in order: LevelMax, the levels, the index; each one
// done is named in `steps`.
Result<void> applyEdits(editor::EditSession& session, const Declared& declared,
                        const std::optional<expdat::LoadedTable>& before,
                        std::vector<std::string>& steps) {
    // Tracked locally so chooseIndex checks the target against the new LevelMax, not the loaded
    // one.
    int levelMax = session.levelMax();
    if (declared.levelMax) {
        levelMax = *declared.levelMax;
        if (auto set = session.setLevelMax(levelMax); !set) {
            return set.error();
        }
        steps.push_back("LevelMax " + std::to_string(levelMax));
    }
    if (!declared.edits.empty()) {
        if (auto stored = storeLevels(session, declared.file, declared.edits); !stored) {
            return stored.error();
        }
        steps.push_back(std::to_string(declared.edits.size()) +
                        (declared.edits.size() == 1 ? " level set" : " levels set"));
    }
    if (declared.index) {
        // `before` is set on both paths, but with --csv the current levels are the imported ones,
        // which never went through the index, so no table is passed.
        const auto chosen =
            chooseIndex(session, declared, levelMax, declared.csv ? nullptr : &*before);
        if (!chosen) {
            return chosen.error();
        }
        steps.push_back(chosen.value());
    }
    return {};
}

} // namespace

// Returns the exit code report.finish gives; usage problems go through io.usageError before any
// file is locked.
int runApply(const CommandLine& line, const Io& io) {
    const auto parsed = declaredOf(line);
    if (!parsed) {
        return io.usageError(shownMessage(parsed.error()));
    }
    const Declared& declared = parsed.value();
    if (line.has("--replace-broken") && !declared.csv) {
        return io.usageError("--replace-broken goes with --csv");
    }
    const std::string& file = declared.file;
    Report report(line, io);
    std::vector<std::string> steps;

    editor::EditSession session(kDecimalSeparator);
    std::optional<expdat::LoadedTable> before;
    std::string notLoaded;
    if (declared.csv) {
        const auto imported = readLevelCsv(*declared.csv, declared.delimiter, io);
        if (!imported) {
            report.failed(file, imported.error());
            return report.finish();
        }
        // Locked before adopt so the file's state cannot change between reading and saving; the
        // last argument is false under --dry-run.
        if (auto locked = session.lock(file, line.lockWait, !line.has("--dry-run")); !locked) {
            report.failed(file, locked.error());
            return report.finish();
        }
        // As import does: a file that no longer loads is replaced only when asked.
        const auto adopted = session.adopt(file, imported.value());
        if (!adopted) {
            report.failed(file, adopted.error());
            return report.finish();
        }
        if (const auto& why = adopted.value().whyNotLoaded; why) {
            if (auto may = mayReplaceBroken(session, file, *why, line.has("--replace-broken"));
                !may) {
                report.failed(file, may.error());
                return report.finish();
            }
        }
        // Empty when the file did not load, which is why the summary below falls back to
        // brokenReplacedSummary.
        before = adopted.value().before;
        notLoaded = adopted.value().whyNotLoaded ? shownMessage(*adopted.value().whyNotLoaded)
                                                 : std::string();
        // The table as a load of the imported file gives it, reserve records
        // filled, so that --levelmax adds levels as after an import.
        const auto bytes = session.saveBytes();
        // A failed saveBytes is carried into the same failure path as a failed decode.
        const auto reloaded = bytes ? expdat::decodeFile(bytes.value(), kDecimalSeparator)
                                    : Result<expdat::LoadedTable>(bytes.error());
        if (!reloaded) {
            report.failed(file, reloaded.error(), before);
            return report.finish();
        }
        // From here the session holds the reloaded table, so the edits that follow apply to it
        // rather than to the raw import.
        session.setTable(reloaded.value());
        steps.push_back("levels from " + shownName(inputName(*declared.csv)));
    } else {
        // Without --csv, `before` is always the loaded table, which chooseIndex dereferences.
        if (const auto loaded = lockAndLoad(session, file, line); !loaded) {
            report.failed(file, loaded.error());
            return report.finish();
        }
        before = session.loaded();
    }

    if (auto edited = applyEdits(session, declared, before, steps); !edited) {
        report.failed(file, edited.error(), before);
        return report.finish();
    }

    const auto saved = saveEdit(session, file, before, line);
    if (!saved) {
        report.failed(file, saved.error(), before);
        return report.finish();
    }
    std::string what;
    // Joins the steps with ", ", for example "LevelMax 60, 3 levels set, index 2".
    for (std::size_t i = 0; i < steps.size(); ++i) {
        what += (i > 0 ? ", " : "") + steps[i];
    }
    const std::string change = before ? changeSummary(*before, saved.value().after)
                                      : brokenReplacedSummary(saved.value(), notLoaded);
    report.edited(saved.value(), what + ": " + change + outcomeNote(saved.value()));
    return report.finish();
}

} // namespace lxe::cli

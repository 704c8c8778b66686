/*
 * Turns loaded level tables into the lines a level list shows and compares two tables line by
 * line. shownLevels builds records 1 to LevelMax with their floored experience, leaving the final
 * one without any. changedLevels builds that list for both tables, pairs the entries by record and
 * keeps each pair that differs. tableChanges adds the two LevelMax values to that list.
 * describeChange and the changeSummary overloads turn these into text; the table overload calls
 * down through tableChanges, changeCount and describeChange in turn.
 */
#include "levelchanges.h"

#include <algorithm>

namespace lxe {

std::vector<ShownLevel> shownLevels(const expdat::LoadedTable& loaded) {
    std::vector<ShownLevel> levels;
    // The max with 0 keeps a negative LevelMax from converting to a huge reserve size; the loop
    // then adds nothing.
    levels.reserve(static_cast<std::size_t>(std::max(loaded.levelMax, 0)));
    for (int i = 1; i <= loaded.levelMax; ++i) {
        // Record 0 is never shown; the index relies on LevelMax staying within the table's last
        // index, 250.
        const LevelRecord& record = loaded.table[static_cast<std::size_t>(i)];
        ShownLevel shown{i, record.Level, record.LevelCode, std::nullopt};
        // The final level (i == LevelMax) keeps an empty experience, which experienceText writes
        // as "final".
        if (i < loaded.levelMax) {
            // The list divides by the multiplying index, here 1, and rounds down.
            shown.experience = dividedExperience(record.Xp, 1.0);
        }
        levels.push_back(shown);
    }
    return levels;
}

std::string experienceText(const ShownLevel& level, char decimalSeparator) {
    return level.experience ? formatNumber(*level.experience, decimalSeparator) : "final";
}

std::vector<LevelChange> changedLevels(const expdat::LoadedTable& before,
                                       const expdat::LoadedTable& after) {
    const auto beforeLevels = shownLevels(before);
    const auto afterLevels = shownLevels(after);
    // Maps a 1-based record to the list; a record past the list's end comes back empty, marking a
    // level that table does not hold.
    const auto levelAt = [](const std::vector<ShownLevel>& levels,
                            int record) -> std::optional<ShownLevel> {
        if (record > static_cast<int>(levels.size())) {
            return std::nullopt;
        }
        return levels[static_cast<std::size_t>(record - 1)];
    };
    std::vector<LevelChange> changes;
    const int highest = std::max(before.levelMax, after.levelMax);
    for (int record = 1; record <= highest; ++record) {
        LevelChange change{record, levelAt(beforeLevels, record), levelAt(afterLevels, record)};
        // Only LevelCode and experience are compared, and a level present in one table only is
        // always a change. Example: LevelMax 50 before and 52 after lists record 50 (final before,
        // with experience after) and records 51 and 52 (absent before).
        const bool same = change.before && change.after &&
                          change.before->levelCode == change.after->levelCode &&
                          change.before->experience == change.after->experience;
        if (!same) {
            changes.push_back(change);
        }
    }
    return changes;
}

TableChanges tableChanges(const expdat::LoadedTable& before, const expdat::LoadedTable& after) {
    return {before.levelMax, after.levelMax, changedLevels(before, after)};
}

std::string describeChange(const LevelChange& change, char decimalSeparator) {
    std::string text = "level " + std::to_string(change.record) + ": ";
    if (change.before && change.after) {
        const ShownLevel& before = *change.before;
        const ShownLevel& after = *change.after;
        if (before.levelCode != after.levelCode) {
            text += "LevelCode " + formatInt16(before.levelCode) + " -> " +
                    formatInt16(after.levelCode);
            // The ", " goes in only when the experience changed as well, so a LevelCode-only
            // change has no trailing separator.
            if (before.experience != after.experience) {
                text += ", ";
            }
        }
        if (before.experience != after.experience) {
            text += "experience " + experienceText(before, decimalSeparator) + " -> " +
                    experienceText(after, decimalSeparator);
        }
        return text;
    }
    // Reached with exactly one side present: the loop stops at the higher LevelMax, so at least
    // one table holds every record it visits.
    const auto summary = [&](const std::optional<ShownLevel>& level) {
        return level ? "LevelCode " + formatInt16(level->levelCode) + ", experience " +
                           experienceText(*level, decimalSeparator)
                     : std::string("absent");
    };
    return text + summary(change.before) + " -> " + summary(change.after);
}

ChangeCount changeCount(const TableChanges& changes) {
    return {changes.levelMaxBefore, changes.levelMaxAfter, changes.levels.size()};
}

std::string changeSummary(const ChangeCount& count) {
    std::string text;
    // LevelMax is mentioned only when it differs, ending with ", " before the count.
    if (count.levelMaxBefore != count.levelMaxAfter) {
        text += "LevelMax " + std::to_string(count.levelMaxBefore) + " -> " +
                std::to_string(count.levelMaxAfter) + ", ";
    }
    if (count.levels == 0) {
        return text + "no level changed";
    }
    // A count of 1 gives "1 level changed" and 3 gives "3 levels changed".
    return text + std::to_string(count.levels) + (count.levels == 1 ? " level" : " levels") +
           " changed";
}

std::string changeSummary(const TableChanges& changes, std::size_t listed) {
    std::string text = changeSummary(changeCount(changes));
    const auto& levels = changes.levels;
    // Example: 5 changes with listed 3 give ": a; b; c" here and "; and 2 more" below; listed 0
    // adds nothing, neither the list nor the remainder.
    for (std::size_t i = 0; i < levels.size() && i < listed; ++i) {
        text += (i > 0 ? "; " : ": ") + describeChange(levels[i]);
    }
    if (listed > 0 && levels.size() > listed) {
        text += "; and " + std::to_string(levels.size() - listed) + " more";
    }
    return text;
}

std::string changeSummary(const expdat::LoadedTable& before, const expdat::LoadedTable& after,
                          std::size_t listed) {
    return changeSummary(tableChanges(before, after), listed);
}

} // namespace lxe

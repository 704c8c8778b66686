#pragma once

#include "expdatlayout.h"
#include "numbertext.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A loaded table as the window's level list shows it with multiplying index
// 1, and what differs between two tables: what `expdat diff`, `history` and
// the edit reports tell, and what the window's previews and history show.
namespace lxe {

struct ShownLevel {
    int record = 0;         // its place in the file: 1 to LevelMax
    std::int16_t level = 0; // the Level that starts its list line
    std::int16_t levelCode = 0;
    // Int(Xp), the number of its list line and what Save writes; none for the final level.
    std::optional<double> experience;
    bool operator==(const ShownLevel&) const = default;
};

// Levels 1 to LevelMax of a loaded table; the last one is the final level.
std::vector<ShownLevel> shownLevels(const expdat::LoadedTable& loaded);

// The experience as the list writes it, or "final" for the final level.
std::string experienceText(const ShownLevel& level, char decimalSeparator = kPointSeparator);

// A level whose LevelCode or shown experience differs between two tables,
// or that only one of them holds.
struct LevelChange {
    int record = 0;
    std::optional<ShownLevel> before; // none when the first table ends below it
    std::optional<ShownLevel> after;  // none when the second table ends below it
    bool operator==(const LevelChange&) const = default;
};

// Levels 1 to the higher LevelMax of the two, in order, that differ.
std::vector<LevelChange> changedLevels(const expdat::LoadedTable& before,
                                       const expdat::LoadedTable& after);

// Everything that differs between two tables: LevelMax and the levels.
struct TableChanges {
    int levelMaxBefore = 0;
    int levelMaxAfter = 0;
    std::vector<LevelChange> levels;
    bool none() const { return levelMaxBefore == levelMaxAfter && levels.empty(); }
};
TableChanges tableChanges(const expdat::LoadedTable& before, const expdat::LoadedTable& after);

// "level 3: experience 1500 -> 750", "level 51: absent -> LevelCode 51, experience final".
std::string describeChange(const LevelChange& change, char decimalSeparator = kPointSeparator);

// How much differs, without the levels themselves: what a history line tells.
struct ChangeCount {
    int levelMaxBefore = 0;
    int levelMaxAfter = 0;
    std::size_t levels = 0;
    bool operator==(const ChangeCount&) const = default;
};
ChangeCount changeCount(const TableChanges& changes);

// "LevelMax 50 -> 52, 3 levels changed", or "no level changed".
std::string changeSummary(const ChangeCount& count);

// Changes listed before the rest is only counted.
inline constexpr std::size_t kListedChanges = 3;

// "LevelMax 50 -> 52, 3 levels changed: level 50: ...; level 51: ...; and 1 more",
// with `listed` changes said; without any, "LevelMax 50 -> 52, 3 levels changed".
std::string changeSummary(const TableChanges& changes, std::size_t listed = kListedChanges);
std::string changeSummary(const expdat::LoadedTable& before, const expdat::LoadedTable& after,
                          std::size_t listed = kListedChanges);

} // namespace lxe

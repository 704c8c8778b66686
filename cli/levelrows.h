#pragma once

#include "expdatlayout.h"
#include "numbertext.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A loaded table as the window's level list shows it with multiplying index 1,
// and the texts the command line prints from it.
namespace lxe::cli {

// The command line's decimal separator, whatever the locale.
inline constexpr char kDecimalSeparator = kPointSeparator;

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
std::string experienceText(const ShownLevel& level);

// `show`'s three forms. The plain and CSV forms carry the levels as the list
// shows them; the JSON form (one line) also names the file.
std::string showText(const expdat::LoadedTable& loaded);
std::string showCsv(const expdat::LoadedTable& loaded);
std::string showJson(const expdat::LoadedTable& loaded, std::string_view file);

// The spreadsheet form that `import` reads back: the level column holds the
// record number, which is what Save writes as the level, so that the round
// trip gives the bytes Save writes for the table.
std::string exportCsv(const expdat::LoadedTable& loaded);

// A level whose LevelCode or shown experience differs between two tables,
// or that only one of them holds.
struct LevelChange {
    int record = 0;
    std::optional<ShownLevel> before; // none when the first table ends below it
    std::optional<ShownLevel> after;  // none when the second table ends below it
};

// Levels 1 to the higher LevelMax of the two, in order, that differ.
std::vector<LevelChange> changedLevels(const expdat::LoadedTable& before,
                                       const expdat::LoadedTable& after);

// "level 3: experience 1500 -> 750", "level 51: absent -> LevelCode 51, experience final".
std::string describeChange(const LevelChange& change);

} // namespace lxe::cli

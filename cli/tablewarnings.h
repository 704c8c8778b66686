#pragma once

#include "expdatlayout.h"

#include <string>
#include <string_view>
#include <vector>

// What `check --strict` warns of in a table that loads: things a game server
// reads without complaint but that are most likely mistakes.
namespace lxe::cli {

// Experience from this magnitude up is written in exponent form with 15
// significant digits, so whole numbers there are no longer kept exactly.
inline constexpr double kExactDigitsBound = 1e15;

struct TableWarning {
    // "notRising": a level's experience is not above the level's before it;
    // "beyondExactDigits": an experience of 10^15 or more (in magnitude);
    // "levelCodeDiffers": a LevelCode other than its record's level number.
    std::string_view code;
    std::vector<int> levels; // every level it concerns, in order
    std::string message;     // one line naming the first few levels
};

// The warnings of a table, at most one of each code, in the order above; none
// for a table whose experience rises from level 1 to LevelMax - 1, stays below
// 10^15, and whose LevelCodes are 1 to LevelMax.
std::vector<TableWarning> tableWarnings(const expdat::LoadedTable& table);

} // namespace lxe::cli

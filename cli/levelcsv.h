#pragma once

#include "expdatlayout.h"
#include "result.h"

#include <string>
#include <string_view>
#include <vector>

// Reading the spreadsheet form of a level table (level,LevelCode,experience).
namespace lxe::cli {

// The fields of one CSV line, split at commas; a field in double quotes may
// hold commas, and "" inside it stands for one quote. Blanks are kept.
std::vector<std::string> splitCsvLine(std::string_view line);

// Checks every row before anything is built and names the first bad one by its
// line number: an optional header line whose first field is "level", then one
// row per level, levels 1 to N (N from 1 to 250) in order without gaps, each
// with a whole LevelCode from -32768 to 32767 and a number as its experience.
// The last row is the final level: its experience may be "final", empty or a
// number, and Save writes "0" for it in any case. Blank lines are skipped;
// a UTF-8 byte-order mark and CR line ends are accepted. The result is the
// table Save writes from, with LevelMax N.
Result<expdat::LoadedTable> parseLevelCsv(std::string_view text);

} // namespace lxe::cli

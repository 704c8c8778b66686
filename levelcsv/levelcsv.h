#pragma once

#include "expdatlayout.h"
#include "result.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The spreadsheet form of a level table (level,LevelCode,experience): written
// and read back.
namespace lxe::levelcsv {

// The spreadsheet form that `expdat export` writes and `import` reads back:
// the level column holds the record number, which is what Save writes as
// the level, so that the round trip gives the bytes Save writes for the table.
std::string exportCsv(const expdat::LoadedTable& loaded);
// The form `expdat show --csv` prints: the level column holds each level's
// Level, as the list shows it.
std::string showCsv(const expdat::LoadedTable& loaded);

// The fields of one CSV line, split at the delimiter; a field in double
// quotes may hold it, and "" inside it stands for one quote. Blanks are kept.
std::vector<std::string> splitCsvLine(std::string_view line, char delimiter = ',');

// The delimiter a --delimiter text names: one of , ; | : or a tab ("tab" or
// "\t"); nullopt for anything else.
std::optional<char> delimiterNamed(std::string_view text);

// Checks every row before anything is built and names the first bad one by its
// line number: an optional header line whose first field is "level", then one
// row per level, levels 1 to N (N from 1 to 250) in order without gaps, each
// with a whole LevelCode from -32768 to 32767 and a number as its experience.
// The last row is the final level and must say so, its experience "final"
// (Save writes "0" for it): a table cut short, whose last row is an ordinary
// level, an empty or 0 experience or lacks a field, is refused as such. Blank lines are skipped;
// a UTF-8 byte-order mark and LF, CR LF and CR line ends are accepted. The
// text must be UTF-8: UTF-16 and other encodings are refused, naming the
// line. Every refusal names its line (Error::line) where it has one. Fields are split at
// `delimiter`; without one, at the delimiter a first line "sep=X" names, else at ";" or a tab when
// the header line is split by it, else at ",". Where fields are not split at ",", numbers may carry
// "," as the decimal separator, as spreadsheets write them in French. The result is the table Save
// writes from, with LevelMax N.
Result<expdat::LoadedTable> parseLevelCsv(std::string_view text,
                                          std::optional<char> delimiter = std::nullopt);

// The table of a CSV file's whole content as parseLevelCsv reads it, with a
// refusal said at the stage Import of `shownFile` ("IN.csv, line 3: ..."):
// what `expdat import` and the window's import read.
Result<expdat::LoadedTable> csvFileTable(std::span<const char> bytes, std::optional<char> delimiter,
                                         const std::string& shownFile);

} // namespace lxe::levelcsv

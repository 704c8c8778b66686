#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// What each fuzz target checks about one input. The libFuzzer programs call
// these and abort on a finding; tst_fuzzcorpus replays the committed corpus
// and every saved regression input through the same checks in the normal and
// the sanitizer builds. Each returns nullopt when every property holds, or a
// description of the first one that does not.
namespace lxe::fuzz {

using Input = std::span<const std::uint8_t>;
using Finding = std::optional<std::string>;

// The input as a whole Exp.dat: decoding never fails without a message, and a
// file that loads can be saved again, loads back, and saves to the same bytes.
Finding checkExpDat(Input input);

// The input as config.cfg: every server path ends in "\", no item yields
// more than one action or warning, and CR LF reads as LF does.
Finding checkConfig(Input input);

// First byte: the decimal separator ('.' when even, ',' when odd); the rest is
// a number text read by parseNumber and compared with strtod. With at least 9
// bytes, bytes 1 to 8 are also taken as a double for formatNumber.
Finding checkNumberText(Input input);

// First byte: the separator as above. The rest, split at line feeds: the texts
// of Level Max, the multiplying index and the experience box, as an operator
// might type them into the window over a loaded 250-level table.
Finding checkEditorBoxes(Input input);

// First byte: the delimiter, as --delimiter gives it (none, ",", ";", a tab,
// "|" or ":", by the byte modulo 6); the rest is a CSV file for import, read
// without a delimiter and with that one. A table that reads has levels 1 to N
// (N from 1 to 250), the last marked final; a refusal says why in UTF-8 text
// of at most 1 KiB. With a first byte of 0xFF, one text in 128 (by its hash)
// is also read with its longest run of one byte grown to make it 1 MiB long.
Finding checkLevelCsv(Input input);
// Whether checkLevelCsv also reads this input grown to 1 MiB.
bool csvGrowsToMiB(Input input);

// The input, up to a NUL byte, as the formula of `expdat curve --formula`, checked and evaluated
// over levels 1 to 11 of a 12-level table: one over 1,000 bytes or one that
// assigns with "=" never reaches muParser, and every value it gives is finite
// and 0 or more.
Finding checkCurveFormula(Input input);

// First byte: a command of expdat's table (by the byte modulo their number);
// the rest, split at NUL bytes, the words typed after its name. Every operand
// and option value is one of the words or the end of one, and only the
// command's own options are taken.
Finding checkOptions(Input input);

// The input as the file name of a version in a history and as the digits of a
// version number typed after "@"; its first 8 bytes (little-endian) also as a
// serial, whose name reads back as it.
Finding checkVersionNames(Input input);

} // namespace lxe::fuzz

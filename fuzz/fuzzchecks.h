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

} // namespace lxe::fuzz

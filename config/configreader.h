#pragma once

#include "expdatfile.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Reads config.cfg: items of the form key = value ; comment, split at commas
// and line ends. The reader only turns text into actions; the window carries
// them out in file order.
namespace lxe::config {

// ServerPath := path (already ending in "\").
struct SetServerPath {
    std::string path;
    bool operator==(const SetServerPath&) const = default;
};

using Language = lxe::Language;

// Apply the French or the English captions.
struct ApplyLanguage {
    Language language;
    bool operator==(const ApplyLanguage&) const = default;
};

// How many earlier versions of Exp.dat a save keeps in its history (0: none).
struct SetHistoryKeep {
    std::size_t versions = 0;
    bool operator==(const SetHistoryKeep&) const = default;
};

// The most versions the history key takes.
inline constexpr std::size_t kMaxHistoryKeep = expdat::kMaxHistoryKeep;

using Action = std::variant<SetServerPath, ApplyLanguage, SetHistoryKeep>;

enum class WarningKind {
    NoEquals,      // an item without "="
    BadHistoryKeep // a history value that is no whole number from 0 to kMaxHistoryKeep
};

// An item that was ignored.
struct Warning {
    int line = 0;        // where it stands, from 1
    std::string item;    // its text without a comment and the blanks around it
    std::string message; // in English: line N: "ITEM" has no "=" and was ignored
    WarningKind kind = WarningKind::NoEquals;
    bool operator==(const Warning&) const = default;
};

struct ReadResult {
    std::vector<Action> actions;
    std::vector<Warning> warnings;
};

// Reads the text. A UTF-8 byte-order mark in front (as Windows editors write
// one) is skipped; keys compare as ASCII, letters in any case, and values keep
// their bytes as they are, so a folder named in Latin-1 still opens.
ReadResult readConfig(std::string_view text);

// The items of the text as the reader delivers them: split at commas and
// line ends, blanks in front dropped, a quoted item without its quotes.
std::vector<std::string> splitItems(std::string_view text);

} // namespace lxe::config

#pragma once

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

enum class Language { French, English };

// Apply the French or the English captions.
struct ApplyLanguage {
    Language language;
    bool operator==(const ApplyLanguage&) const = default;
};

using Action = std::variant<SetServerPath, ApplyLanguage>;

struct ReadResult {
    std::vector<Action> actions;
    // Items that were ignored because they hold no "=", each with its line.
    std::vector<std::string> warnings;
};

ReadResult readConfig(std::string_view text);

// The items of the text as the reader delivers them: split at commas and
// line ends, blanks in front dropped, a quoted item without its quotes.
std::vector<std::string> splitItems(std::string_view text);

} // namespace lxe::config

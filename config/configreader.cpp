/*
 * Turns config text into actions in two steps. readItems cuts the text into items at commas and
 * line ends, each with the line where it starts, handling a byte-order mark, leading blanks and
 * quoted items. readConfig drops empty items and comments, splits each remaining item at its first
 * "=", and turns the three known keys into actions. A missing "=" or a refused history value
 * becomes a Warning carrying the line. splitItems exposes the same cutting without line numbers.
 */
#include "configreader.h"

#include <algorithm>
#include <optional>

namespace lxe::config {

namespace {

constexpr std::string_view kLanguageKey = "langue";
constexpr std::string_view kServerPathKey = "server path";
constexpr std::string_view kHistoryKey = "history";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One item's raw text and the line, counted from 1, on which it starts.
struct Item {
    std::string text;
    int line = 0;
};

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Trims blanks only: tabs and other characters stay.
std::string_view trimBlanks(std::string_view text) {
    // A text of blanks only gives an empty view.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// Lines end in CR LF; a lone LF or CR ends a line as well.
std::vector<Item> readItems(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<Item> items;
    std::size_t pos = 0;
    int line = 1;
    // Called only with text[pos] at a line end; CR LF counts as one end, so line numbers match a
    // Windows editor's.
    const auto skipLineEnd = [&] {
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
            ++pos;
        }
        ++pos;
        ++line;
    };
    while (pos < text.size()) {
        // Only spaces are dropped in front; a tab stays part of the item.
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
        Item item{{}, line};
        if (pos < text.size() && text[pos] == '"') {
            // A quoted item runs to the next quote on its line and may hold commas;
            // whatever follows the closing quote up to the item's end is dropped.
            const std::size_t start = ++pos;
            while (pos < text.size() && text[pos] != '"' && !isLineEnd(text[pos])) {
                ++pos;
            }
            // An unclosed quote runs to the line end. For `"a,b" x, c` the item is "a,b", " x" is
            // dropped, and " c" gives the next item "c".
            item.text = text.substr(start, pos - start);
            while (pos < text.size() && text[pos] != ',' && !isLineEnd(text[pos])) {
                ++pos;
            }
        } else {
            const std::size_t start = pos;
            while (pos < text.size() && text[pos] != ',' && !isLineEnd(text[pos])) {
                ++pos;
            }
            item.text = text.substr(start, pos - start);
        }
        items.push_back(std::move(item));
        if (pos < text.size()) {
            if (text[pos] == ',') {
                ++pos;
                // A comma at the very end of a line still ends an (empty) item.
                if (pos == text.size() || isLineEnd(text[pos])) {
                    // "a," gives "a" and "". An empty line also gives an empty item, which
                    // readConfig skips.
                    items.push_back({{}, line});
                }
            }
            if (pos < text.size() && isLineEnd(text[pos])) {
                skipLineEnd();
            }
        }
    }
    return items;
}

} // namespace

std::vector<std::string> splitItems(std::string_view text) {
    std::vector<std::string> texts;
    for (auto& item : readItems(text)) {
        texts.push_back(std::move(item.text));
    }
    return texts;
}

ReadResult readConfig(std::string_view text) {
    ReadResult result;
    for (const Item& item : readItems(text)) {
        std::string_view body = item.text;
        // Empty items and items that are wholly a comment give neither action nor warning.
        if (body.empty() || body.front() == ';') {
            continue;
        }
        if (const auto comment = body.find(';'); comment != std::string_view::npos) {
            // Without a ';' the body keeps trailing blanks, but key and value are trimmed
            // separately below.
            body = trimBlanks(body.substr(0, comment));
        }
        const auto equals = body.find('=');
        if (equals == std::string_view::npos) {
            result.warnings.push_back({item.line, std::string(body),
                                       "line " + std::to_string(item.line) + ": \"" +
                                           std::string(body) + "\" has no \"=\" and was ignored",
                                       WarningKind::NoEquals});
            continue;
        }
        const std::string_view value = trimBlanks(body.substr(equals + 1));
        const std::string key = asciiLower(trimBlanks(body.substr(0, equals)));
        // Unknown keys are ignored with no warning.
        if (key == kLanguageKey) {
            // Any value but "en" in any case, including an empty one, selects French.
            const bool english = asciiLower(value) == "en";
            result.actions.emplace_back(
                ApplyLanguage{english ? Language::English : Language::French});
        } else if (key == kServerPathKey) {
            std::string path(value);
            // An empty value becomes "\" alone.
            if (path.empty() || path.back() != '\\') {
                path += '\\';
            }
            result.actions.emplace_back(SetServerPath{std::move(path)});
        } else if (key == kHistoryKey) {
            if (const auto versions = expdat::historyKeepOf(value)) {
                result.actions.emplace_back(SetHistoryKeep{*versions});
            } else {
                result.warnings.push_back({item.line, std::string(body),
                                           "line " + std::to_string(item.line) + ": \"" +
                                               std::string(body) +
                                               "\": history takes a number of versions from 0 to " +
                                               std::to_string(kMaxHistoryKeep) + "; ignored",
                                           WarningKind::BadHistoryKeep});
            }
        }
    }
    return result;
}

} // namespace lxe::config

/*
 * Turns the CSV text of a level table into a LoadedTable, or into an Error that names the first
 * bad line. parseLevelCsv strips a leading mark and rejects text that is not UTF-8, then splits
 * the text into lines. layoutOf picks the delimiter and the first line; the non-blank lines are
 * then split into rows and a header is dropped. The rows are checked in order against the level
 * each must hold, and the table is returned only once every row has passed.
 */
#include "levelcsv.h"

#include "levelrows.h"
#include "leveltable.h"
#include "messagetext.h"
#include "numbertext.h"
#include "utf8text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lxe::cli {

namespace {

// Removed before the encoding check, so a file that starts with it reads like one that does not.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct CsvRow {
    // The 1-based line of the file the row came from, so that errors name the line an editor
    // shows.
    int line = 0;
    std::vector<std::string> fields;
};

// Only spaces and tabs count as blank. A text of nothing else gives an empty view, and "  a b"
// followed by a tab gives "a b".
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// A line of delimiters only, such as ",,,", splits into empty fields and counts as blank.
bool isBlankRow(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        if (!trimmed(field).empty()) {
            return false;
        }
    }
    return true;
}

// The lines of the text, split at LF, CR LF or a lone CR, numbered from 1.
std::vector<std::string_view> linesOf(std::string_view text) {
    // Empty lines are kept so that an index stays the line number minus one, but a line end at the
    // very end adds no empty line. For example, "a\r\nb\n" gives a and b, while "a\r\rb" gives a,
    // an empty line and b.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    return lines;
}

std::string hexByte(unsigned char byte) {
    std::string text = "0x";
    appendHexDigits(text, byte);
    return text;
}

constexpr std::string_view kSaveAsUtf8 =
    "; save it as UTF-8 (\"CSV UTF-8\" in a spreadsheet) or convert it, for example with "
    "iconv -t UTF-8";

// Why the text is not UTF-8, naming the line, or nothing when it is.
std::optional<Error> encodingError(std::string_view text) {
    const auto startsWith = [&](std::string_view mark) { return text.starts_with(mark); };
    using namespace std::string_view_literals;
    // The four-byte marks are tested first because the first of them begins with the first
    // two-byte mark. The sv literals keep their NUL bytes, where a plain string literal would end
    // at the first one.
    if (startsWith("\xFF\xFE\0\0"sv) || startsWith("\0\0\xFE\xFF"sv)) {
        return Error("the file is UTF-32 text (it starts with a UTF-32 byte-order mark); " +
                     std::string("expdat reads CSV files as UTF-8") + std::string(kSaveAsUtf8));
    }
    if (startsWith("\xFF\xFE"sv) || startsWith("\xFE\xFF"sv)) {
        return Error("the file is UTF-16 text (it starts with a UTF-16 byte-order mark); " +
                     std::string("expdat reads CSV files as UTF-8") + std::string(kSaveAsUtf8) +
                     " -f UTF-16");
    }
    const auto lines = linesOf(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const int number = static_cast<int>(i + 1);
        // Byte positions in messages count from 1, so a NUL at index 0 is reported as byte 1. The
        // first offending line ends the scan.
        if (const auto nul = line.find('\0'); nul != std::string_view::npos) {
            Error error("line " + std::to_string(number) + ": byte " + std::to_string(nul + 1) +
                        " is a NUL byte: the file looks like UTF-16 text without a byte-order "
                        "mark, or is no text at all; expdat reads CSV files as UTF-8" +
                        std::string(kSaveAsUtf8));
            error.line = number;
            return error;
        }
        if (const auto bad = firstNonUtf8(line)) {
            Error error("line " + std::to_string(number) + ": byte " + std::to_string(*bad + 1) +
                        " (" + hexByte(static_cast<unsigned char>(line[*bad])) +
                        ") is not UTF-8: the file is in another encoding, perhaps Latin-1 or "
                        "Windows-1252; expdat reads CSV files as UTF-8" +
                        std::string(kSaveAsUtf8));
            error.line = number;
            return error;
        }
    }
    return std::nullopt;
}

std::vector<CsvRow> nonBlankRows(const std::vector<std::string_view>& lines, char delimiter,
                                 int firstLine) {
    std::vector<CsvRow> rows;
    for (std::size_t i = static_cast<std::size_t>(firstLine - 1); i < lines.size(); ++i) {
        auto fields = splitCsvLine(lines[i], delimiter);
        if (!isBlankRow(fields)) {
            rows.push_back({static_cast<int>(i + 1), std::move(fields)});
        }
    }
    return rows;
}

struct Layout {
    char delimiter = ',';
    int firstLine = 1; // after a "sep=X" line
};

// The delimiter the file itself names: a first line "sep=X" (as spreadsheets
// write it), or the one that splits a header line "level...".
Layout layoutOf(const std::vector<std::string_view>& lines) {
    // Leading blank lines are passed over, so a sep line or header below them still counts.
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](std::string_view line) { return !trimmed(line).empty(); });
    if (first == lines.end()) {
        return {};
    }
    const std::string_view line = trimmed(*first);
    const int number = static_cast<int>(first - lines.begin()) + 1;
    // After trimming, the line must be exactly five characters, and its fifth character becomes
    // the delimiter whatever it is. Rows then start on the line after it.
    if (line.size() == 5 && sameIgnoringCase(line.substr(0, 4), "sep=")) {
        return {line[4], number + 1};
    }
    // Without a sep line, a header that ';' or a tab splits into two or more fields, the first
    // being level, picks that delimiter. A comma-split header gives one field here and so keeps
    // the default comma. The header stays in place for parseLevelCsv to drop.
    for (const char candidate : {';', '\t'}) {
        const auto fields = splitCsvLine(line, candidate);
        if (fields.size() >= 2 && sameIgnoringCase(trimmed(fields.front()), "level")) {
            return {candidate, 1};
        }
    }
    return {};
}

std::string delimiterName(char delimiter) {
    return delimiter == '\t' ? std::string("a tab") : quoted(std::string(1, delimiter));
}

// A hint when a line that does not split into three fields holds another delimiter.
std::string delimiterHint(std::string_view line, char delimiter) {
    // The other delimiters are tried in this order, and the first that yields three or more fields
    // is named. For example, 1;5;100 read with ',' gets a hint asking for --delimiter with ';'.
    for (const char other : {';', '\t', ',', '|'}) {
        if (other != delimiter && splitCsvLine(line, other).size() >= 3) {
            return " (fields split at " + delimiterName(delimiter) + "; the line holds " +
                   delimiterName(other) + ": give --delimiter " +
                   (other == '\t' ? std::string("tab") : quoted(std::string(1, other))) + ")";
        }
    }
    return {};
}

// Said of a last row that does not end a table.
constexpr std::string_view kMayBeCutShort =
    "; the file may be cut short (its last lines missing), so nothing of it is used";

Error rowError(const CsvRow& row, const std::string& what) {
    Error error("line " + std::to_string(row.line) + ": " + what);
    error.line = row.line;
    return error;
}

} // namespace

// Accepts the word tab, a backslash followed by t as typed in a shell, or a real tab. Otherwise it
// accepts one character from the list, and gives nullopt for anything else, longer texts included.
std::optional<char> delimiterNamed(std::string_view text) {
    if (text == "tab" || text == "\\t" || text == "\t") {
        return '\t';
    }
    if (text.size() == 1 && std::string_view(",;|:").find(text.front()) != std::string_view::npos) {
        return text.front();
    }
    return std::nullopt;
}

// A quote opens or closes quoting anywhere in a field and is itself dropped. Inside quotes, two
// quotes give one and the delimiter is kept. Tracing a,"b,c","""" gives a, then b,c, then one
// quote. An empty line gives one empty field, and a quote left open runs to the line end.
std::vector<std::string> splitCsvLine(std::string_view line, char delimiter) {
    std::vector<std::string> fields(1);
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == delimiter) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

Result<expdat::LoadedTable> parseLevelCsv(std::string_view text, std::optional<char> delimiter) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    if (auto error = encodingError(text)) {
        return *error;
    }
    const auto lines = linesOf(text);
    Layout layout = layoutOf(lines);
    // A delimiter the caller gives replaces the detected one but keeps firstLine, so a sep line is
    // still skipped.
    if (delimiter) {
        layout.delimiter = *delimiter;
    }
    // Where fields are not split at ",", "," may be the decimal separator.
    const auto number = [&layout](std::string_view field) {
        return layout.delimiter == ',' ? parseNumber(field, kDecimalSeparator)
                                       : parseFileNumber(field);
    };
    std::vector<CsvRow> rows = nonBlankRows(lines, layout.delimiter, layout.firstLine);
    // Only the first non-blank row can be a header. It is dropped only if its trimmed first field
    // is level, in any letter case.
    if (!rows.empty() && sameIgnoringCase(trimmed(rows.front().fields.front()), "level")) {
        rows.erase(rows.begin());
    }
    if (rows.empty()) {
        return Error{"no level rows (expected level,LevelCode,experience lines for levels 1 to N)"};
    }

    expdat::LoadedTable imported;
    const int levelMax = static_cast<int>(rows.size());
    for (int i = 1; i <= levelMax; ++i) {
        const CsvRow& row = rows[static_cast<std::size_t>(i - 1)];
        // Rows are checked in order, so with too many rows the error names the first row past
        // kMaxLevelMax and no table is returned.
        if (i > kMaxLevelMax) {
            return rowError(row, "level " + std::to_string(i) + " is one too many; a table holds " +
                                     "levels 1 to " + std::to_string(kMaxLevelMax) + " at most");
        }
        const bool isFinal = i == levelMax;
        auto fields = row.fields;
        // Spreadsheets pad rows with empty cells; anything more is a mistake.
        while (fields.size() > 3 && trimmed(fields.back()).empty()) {
            fields.pop_back();
        }
        if (fields.size() != 3) {
            const std::string hint =
                delimiterHint(lines[static_cast<std::size_t>(row.line - 1)], layout.delimiter);
            return rowError(row, "expected 3 fields (level,LevelCode,experience), found " +
                                     std::to_string(fields.size()) + hint +
                                     (isFinal && fields.size() < 3 && hint.empty()
                                          ? std::string(kMayBeCutShort)
                                          : std::string()));
        }

        const auto level = number(fields[0]);
        if (!level) {
            return rowError(row, "level " + lxe::quotedValue(fields[0]) + " is not a number");
        }
        // The level is parsed as a number, so 1.0 passes as level 1. A fraction such as 1.5, or a
        // gap such as 3 after 1, stops here.
        if (*level != i) {
            return rowError(row, "level " + formatNumber(*level, kDecimalSeparator) +
                                     " where level " + std::to_string(i) +
                                     " was expected (levels run 1, 2, 3, ... without gaps)");
        }

        const auto code = number(fields[1]);
        if (!code) {
            return rowError(row, "LevelCode " + lxe::quotedValue(fields[1]) + " is not a number");
        }
        const auto levelCode = roundToInt16(*code);
        // The floor test rejects a fraction such as 2.5 on its own terms. An empty levelCode
        // rejects a whole number outside the 16-bit range.
        if (*code != std::floor(*code) || !levelCode) {
            return rowError(row, "LevelCode " + formatNumber(*code, kDecimalSeparator) +
                                     " is not a whole number from -32768 to 32767");
        }

        std::optional<double> experience;
        const std::string_view experienceField = trimmed(fields[2]);
        if (isFinal) {
            // A complete table marks its final level with the word export
            // writes there. An empty or 0 experience is what a copy cut right
            // after a level's LevelCode, or a table whose level holds 0, looks
            // like: neither says that the table ends there.
            if (!sameIgnoringCase(experienceField, "final")) {
                return rowError(row, "the last row, level " + std::to_string(i) +
                                         ", gives the experience " + lxe::quotedValue(fields[2]) +
                                         " where the final level must be marked: write final "
                                         "there (as export writes it)" +
                                         std::string(kMayBeCutShort));
            }
            // The final level's experience is stored as 0 in both Xp and Xp2 below.
            experience = 0.0;
        } else if (sameIgnoringCase(experienceField, "final")) {
            return rowError(row, "level " + std::to_string(i) + " is marked final, but only the " +
                                     "last level (here " + std::to_string(levelMax) +
                                     ") is the final one");
        } else {
            experience = number(experienceField);
            if (!experience) {
                return rowError(row,
                                "experience " + lxe::quotedValue(fields[2]) +
                                    ((numberTooLarge(fields[2], kDecimalSeparator) ||
                                      (layout.delimiter != ',' && numberTooLarge(fields[2], ',')))
                                         ? " is a number too large: the largest expdat "
                                           "reads is about 1.7E+308"
                                         : " is not a number"));
            }
        }

        // Level i goes to index i of the table, so index 0 is not written here. Xp and Xp2 get the
        // same value.
        LevelRecord& record = imported.table[static_cast<std::size_t>(i)];
        record.Level = static_cast<std::int16_t>(i);
        record.LevelCode = *levelCode;
        record.Xp = *experience;
        record.Xp2 = *experience;
    }
    // levelMax is set only after every row has passed; an error on any row returns no table at
    // all.
    imported.levelMax = levelMax;
    return imported;
}

} // namespace lxe::cli

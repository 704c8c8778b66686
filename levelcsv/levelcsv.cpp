/*
 * Reads a level table from CSV text and writes one as CSV. parseLevelCsv removes a UTF-8 byte
 * order mark and refuses other encodings, NUL bytes and bytes that are not UTF-8. It then splits
 * the text into lines and takes the delimiter from a "sep=X" line, from a header line, or from the
 * caller, and drops blank rows and a "level" header. Each remaining row becomes record i, holding
 * Level i, a whole LevelCode and an experience, and the last row must say "final". exportCsv and
 * showCsv write the header and then one line per shown level.
 */
#include "levelcsv.h"

#include "levelchanges.h"
#include "leveltable.h"
#include "messagetext.h"
#include "numbertext.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lxe::levelcsv {

namespace {

// Removed before the encoding check, so the mark is not reported as a non-UTF-8 byte and does not
// end up in the first field.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// `line` is the 1-based line of the whole text, blank lines and a "sep=" line included, so every
// error names the line an editor shows.
struct CsvRow {
    int line = 0;
    std::vector<std::string> fields;
};

// Only spaces and tabs are cut, so " 12.5 " becomes "12.5", and text that is all blanks gives an
// empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Folds only ASCII A to Z, so "FINAL" and "Level" match, while bytes of UTF-8 letters must be
// equal exactly.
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

// Rows such as ",,," or "  " count as blank and are skipped, whatever their number of fields.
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
    // A line end at the very end adds no empty line: "a\n" gives {"a"}, "a\n\nb" gives {"a", "",
    // "b"}, and empty text gives no lines at all.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        // A CR is taken together with the LF after it; a CR that is last in the text, or that is
        // followed by another CR, ends one line by itself.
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

// An error of `code` at line `line` (none when 0).
Error lineError(ErrorCode code, int line) {
    Error error(code);
    if (line > 0) {
        error.line = line;
    }
    return error;
}

// Why the text is not UTF-8, naming the line, or nothing when it is.
std::optional<Error> encodingError(std::string_view text) {
    // The UTF-32 LE mark begins with the UTF-16 LE mark, so the four-byte marks must be tested
    // first.
    const auto startsWith = [&](std::string_view mark) { return text.starts_with(mark); };
    using namespace std::string_view_literals;
    if (startsWith("\xFF\xFE\0\0"sv) || startsWith("\0\0\xFE\xFF"sv)) {
        return finished(Error(ErrorCode::CsvUtf32));
    }
    if (startsWith("\xFF\xFE"sv) || startsWith("\xFE\xFF"sv)) {
        return finished(Error(ErrorCode::CsvUtf16));
    }
    const auto lines = linesOf(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const int number = static_cast<int>(i + 1);
        // NUL is tested before UTF-8, so UTF-16 text without a mark is reported as a NUL byte, as
        // the position of the first one (1-based) within its line.
        if (const auto nul = line.find('\0'); nul != std::string_view::npos) {
            Error error = lineError(ErrorCode::CsvNulByte, number);
            error.position = static_cast<int>(nul + 1);
            return finished(std::move(error));
        }
        if (const auto bad = firstNonUtf8(line)) {
            Error error = lineError(ErrorCode::CsvNotUtf8, number);
            error.position = static_cast<int>(*bad + 1);
            error.value = hexByte(static_cast<unsigned char>(line[*bad]));
            return finished(std::move(error));
        }
    }
    return std::nullopt;
}

// Reading starts at `firstLine`, which skips a "sep=" line, and each row keeps the line number it
// had in the text.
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
    // Blank lines before the first line with text are passed over, both for "sep=" and for the
    // header.
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](std::string_view line) { return !trimmed(line).empty(); });
    if (first == lines.end()) {
        return {};
    }
    const std::string_view line = trimmed(*first);
    const int number = static_cast<int>(first - lines.begin()) + 1;
    if (line.size() == 5 && sameIgnoringCase(line.substr(0, 4), "sep=")) {
        return {line[4], number + 1};
    }
    // Only ';' and tab are tried; a comma header falls through to the default, while '|' and ':'
    // come only from "sep=" or from the caller.
    for (const char candidate : {';', '\t'}) {
        const auto fields = splitCsvLine(line, candidate);
        if (fields.size() >= 2 && sameIgnoringCase(trimmed(fields.front()), "level")) {
            return {candidate, 1};
        }
    }
    return {};
}

// The delimiter other than `delimiter` that splits the line into three
// fields or more, if any: a hint that the file is split at another one.
std::optional<char> otherDelimiter(std::string_view line, char delimiter) {
    // The first delimiter in this order that yields three fields wins; ':' is never suggested.
    for (const char other : {';', '\t', ',', '|'}) {
        if (other != delimiter && splitCsvLine(line, other).size() >= 3) {
            return other;
        }
    }
    return std::nullopt;
}

// An error of `code` at the row's line.
Error rowError(ErrorCode code, const CsvRow& row) {
    return lineError(code, row.line);
}

// An error of `code` at the row's line about its text `field`.
Error fieldError(ErrorCode code, const CsvRow& row, std::string_view field) {
    Error error = rowError(code, row);
    error.value = quoted(field);
    return finished(std::move(error));
}

// A row whose fields are not three: split at another delimiter, or the
// last row of a file that may be cut short.
Error fieldCountError(const CsvRow& row, std::size_t found, std::string_view line, char delimiter,
                      bool isFinal) {
    // The order matters: another delimiter is reported first, then a final row with fewer than
    // three fields as cut short, and any other count as wrong. `count` is the count left after
    // trailing empty cells are dropped.
    const auto other = otherDelimiter(line, delimiter);
    Error error = rowError(other                  ? ErrorCode::CsvOtherDelimiter
                           : isFinal && found < 3 ? ErrorCode::CsvCutShort
                                                  : ErrorCode::CsvFieldCount,
                           row);
    error.count = static_cast<long long>(found);
    if (other) {
        error.value = std::string(1, delimiter);
        error.otherValue = std::string(1, *other);
    }
    return finished(std::move(error));
}

// The experience of row `level` of `levelMax`: 0 for the final level, which
// must be marked "final" and is the only one that may be.
template <typename Number>
Result<double> experienceOf(const CsvRow& row, const std::string& field, int level, int levelMax,
                            char delimiter, const Number& number) {
    // The number reader comes in as a template parameter so that the caller's lambda, which picks
    // the decimal separator, is used for the experience as it is for Level and LevelCode.
    const std::string_view experienceField = trimmed(field);
    if (level == levelMax) {
        // A complete table marks its final level with the word export
        // writes there. An empty or 0 experience is what a copy cut right
        // after a level's LevelCode, or a table whose level holds 0, looks
        // like: neither says that the table ends there.
        if (!sameIgnoringCase(experienceField, "final")) {
            Error error = fieldError(ErrorCode::CsvFinalNotMarked, row, field);
            error.record = level;
            return finished(std::move(error));
        }
        return 0.0;
    }
    if (sameIgnoringCase(experienceField, "final")) {
        Error error = rowError(ErrorCode::CsvFinalTooEarly, row);
        error.record = level;
        error.levelMax = levelMax;
        return finished(std::move(error));
    }
    if (const auto experience = number(experienceField)) {
        return *experience;
    }
    // When fields are not split at ",", "1,5e309" could be a comma decimal; testing with ',' as
    // well makes such a text count as too large instead of not a number.
    const bool tooLarge =
        numberTooLarge(field, kPointSeparator) || (delimiter != ',' && numberTooLarge(field, ','));
    return fieldError(tooLarge ? ErrorCode::CsvExperienceTooLarge
                               : ErrorCode::CsvExperienceNotNumber,
                      row, field);
}

} // namespace

// Accepts "tab", backslash-t, a real tab, or one of , ; | : as a single byte; an empty or longer
// text gives nothing.
std::optional<char> delimiterNamed(std::string_view text) {
    if (text == "tab" || text == "\\t" || text == "\t") {
        return '\t';
    }
    if (text.size() == 1 && std::string_view(",;|:").find(text.front()) != std::string_view::npos) {
        return text.front();
    }
    return std::nullopt;
}

// A quote opens quoting even in the middle of a field, and the quote marks are dropped: FIN"AL"
// reads as FINAL, and "a,b",c gives {"a,b", "c"}. Inside quotes, "" yields one quote. An unclosed
// quote runs to the end of the line. An empty line gives one empty field.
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
    // A given delimiter replaces only the delimiter; firstLine stays, so a "sep=" line is still
    // skipped.
    if (delimiter) {
        layout.delimiter = *delimiter;
    }
    // Where fields are not split at ",", "," may be the decimal separator.
    const auto number = [&layout](std::string_view field) {
        return layout.delimiter == ',' ? parseNumber(field, kPointSeparator)
                                       : parseFileNumber(field);
    };
    std::vector<CsvRow> rows = nonBlankRows(lines, layout.delimiter, layout.firstLine);
    // The header is found by its first field, after quotes are removed and blanks trimmed, so
    // "\"Level\"" counts too; only the first row is tested.
    if (!rows.empty() && sameIgnoringCase(trimmed(rows.front().fields.front()), "level")) {
        rows.erase(rows.begin());
    }
    if (rows.empty()) {
        return finished(Error(ErrorCode::CsvNoRows));
    }

    expdat::LoadedTable imported;
    // Each row after the header is one level, so a 251-row file is refused at row 251, before its
    // fields are read.
    const int levelMax = static_cast<int>(rows.size());
    for (int i = 1; i <= levelMax; ++i) {
        const CsvRow& row = rows[static_cast<std::size_t>(i - 1)];
        if (i > kMaxLevelMax) {
            Error error = rowError(ErrorCode::CsvTooManyLevels, row);
            error.record = i;
            return finished(std::move(error));
        }
        const bool isFinal = i == levelMax;
        auto fields = row.fields;
        // Spreadsheets pad rows with empty cells; anything more is a mistake.
        while (fields.size() > 3 && trimmed(fields.back()).empty()) {
            fields.pop_back();
        }
        if (fields.size() != 3) {
            return fieldCountError(row, fields.size(),
                                   lines[static_cast<std::size_t>(row.line - 1)], layout.delimiter,
                                   isFinal);
        }

        const auto level = number(fields[0]);
        if (!level) {
            return fieldError(ErrorCode::CsvLevelNotNumber, row, fields[0]);
        }
        // Levels must run 1, 2, 3 with no gap or repeat; "2.0" is accepted because it reads as the
        // same double as 2.
        if (*level != i) {
            Error error = rowError(ErrorCode::CsvLevelOutOfOrder, row);
            error.value = formatNumber(*level, kPointSeparator);
            error.record = i;
            return finished(std::move(error));
        }

        const auto code = number(fields[1]);
        if (!code) {
            return fieldError(ErrorCode::CsvLevelCodeNotNumber, row, fields[1]);
        }
        const auto levelCode = roundToInt16(*code);
        // Both "2.5" and a value that roundToInt16 does not give are refused, and the number read
        // is quoted back in '.' form.
        if (*code != std::floor(*code) || !levelCode) {
            Error error = rowError(ErrorCode::CsvLevelCodeOutOfRange, row);
            error.value = formatNumber(*code, kPointSeparator);
            return finished(std::move(error));
        }

        const auto experience = experienceOf(row, fields[2], i, levelMax, layout.delimiter, number);
        if (!experience) {
            return experience.error();
        }

        // The record index equals the level, and Xp2 gets the same value as Xp; the final level
        // stores 0.
        LevelRecord& record = imported.table[static_cast<std::size_t>(i)];
        record.Level = static_cast<std::int16_t>(i);
        record.LevelCode = *levelCode;
        record.Xp = experience.value();
        record.Xp2 = experience.value();
    }
    imported.levelMax = levelMax;
    return imported;
}

// A refusal gains the Import stage and the file name to show; a table that reads is returned as
// parsed.
Result<expdat::LoadedTable> csvFileTable(std::span<const char> bytes, std::optional<char> delimiter,
                                         const std::string& shownFile) {
    auto parsed = parseLevelCsv(std::string_view(bytes.data(), bytes.size()), delimiter);
    if (!parsed) {
        return atStage(parsed.error(), ErrorStage::Import, shownFile);
    }
    return parsed;
}

namespace {

// Its first field is "level", so parseLevelCsv drops this header when it reads the text back.
constexpr std::string_view kCsvHeader = "level,LevelCode,experience\n";

enum class LevelColumn { Level, Record };

// Rows come from shownLevels; only the first column differs: the record index for export and the
// stored Level for show.
std::string csvOf(const expdat::LoadedTable& loaded, LevelColumn levelColumn) {
    std::string text(kCsvHeader);
    for (const ShownLevel& shown : shownLevels(loaded)) {
        text += levelColumn == LevelColumn::Level ? formatInt16(shown.level)
                                                  : std::to_string(shown.record);
        text += ',';
        text += formatInt16(shown.levelCode);
        text += ',';
        text += experienceText(shown);
        text += '\n';
    }
    return text;
}

} // namespace

std::string exportCsv(const expdat::LoadedTable& loaded) {
    return csvOf(loaded, LevelColumn::Record);
}

std::string showCsv(const expdat::LoadedTable& loaded) {
    return csvOf(loaded, LevelColumn::Level);
}

} // namespace lxe::levelcsv

#include "levelcsv.h"

#include "messagetext.h"

#include "levelrows.h"
#include "leveltable.h"
#include "numbertext.h"

#include <cmath>
#include <optional>

namespace lxe::cli {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct CsvRow {
    int line = 0;
    std::vector<std::string> fields;
};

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

bool isBlankRow(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
        if (!trimmed(field).empty()) {
            return false;
        }
    }
    return true;
}

std::vector<CsvRow> nonBlankRows(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<CsvRow> rows;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        auto fields = splitCsvLine(line);
        if (!isBlankRow(fields)) {
            rows.push_back({lineNumber, std::move(fields)});
        }
    }
    return rows;
}

Error rowError(const CsvRow& row, const std::string& what) {
    Error error("line " + std::to_string(row.line) + ": " + what);
    error.line = row.line;
    return error;
}

} // namespace

std::vector<std::string> splitCsvLine(std::string_view line) {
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
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

Result<expdat::LoadedTable> parseLevelCsv(std::string_view text) {
    std::vector<CsvRow> rows = nonBlankRows(text);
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
        if (i > kMaxLevelMax) {
            return rowError(row, "level " + std::to_string(i) + " is one too many; a table holds " +
                                     "levels 1 to 250 at most");
        }
        const bool isFinal = i == levelMax;
        auto fields = row.fields;
        // Spreadsheets pad rows with empty cells; anything more is a mistake.
        while (fields.size() > 3 && trimmed(fields.back()).empty()) {
            fields.pop_back();
        }
        if (fields.size() == 2 && isFinal) {
            fields.emplace_back();
        }
        if (fields.size() != 3) {
            return rowError(row, "expected 3 fields (level,LevelCode,experience), found " +
                                     std::to_string(fields.size()));
        }

        const auto level = parseNumber(fields[0], kDecimalSeparator);
        if (!level) {
            return rowError(row, "level " + quoted(fields[0]) + " is not a number");
        }
        if (*level != i) {
            return rowError(row, "level " + formatNumber(*level, kDecimalSeparator) +
                                     " where level " + std::to_string(i) +
                                     " was expected (levels run 1, 2, 3, ... without gaps)");
        }

        const auto code = parseNumber(fields[1], kDecimalSeparator);
        if (!code) {
            return rowError(row, "LevelCode " + quoted(fields[1]) + " is not a number");
        }
        const auto levelCode = roundToInt16(*code);
        if (*code != std::floor(*code) || !levelCode) {
            return rowError(row, "LevelCode " + formatNumber(*code, kDecimalSeparator) +
                                     " is not a whole number from -32768 to 32767");
        }

        std::optional<double> experience;
        const std::string_view experienceField = trimmed(fields[2]);
        if (isFinal && (experienceField.empty() || sameIgnoringCase(experienceField, "final"))) {
            experience = 0.0;
        } else if (sameIgnoringCase(experienceField, "final")) {
            return rowError(row, "level " + std::to_string(i) + " is marked final, but only the " +
                                     "last level (here " + std::to_string(levelMax) +
                                     ") is the final one");
        } else {
            experience = parseNumber(experienceField, kDecimalSeparator);
            if (!experience) {
                return rowError(row, "experience " + quoted(fields[2]) + " is not a number");
            }
        }

        LevelRecord& record = imported.table[static_cast<std::size_t>(i)];
        record.Level = static_cast<std::int16_t>(i);
        record.LevelCode = *levelCode;
        record.Xp = *experience;
        record.Xp2 = *experience;
    }
    imported.levelMax = levelMax;
    return imported;
}

} // namespace lxe::cli

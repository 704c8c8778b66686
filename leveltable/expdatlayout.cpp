/*
 * Converts between a LevelTable and the exact bytes of Exp.dat. encodeFile first checks every
 * input and formats every experience number. It then lays down the header and levelMax + 1
 * records, each a little-endian index and four 64-byte text columns built by encodeColumn.
 * decodeFile checks the length against the record count in byte 0 and parses columns through
 * columnText and parseFileNumber. It then fills the records from levelMax upward. columnError and
 * sizedError build the errors, so each carries the record, column, byte offset or offending text.
 */
#include "expdatlayout.h"

#include "messagetext.h"
#include "numbertext.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lxe::expdat {

namespace {

// Column text shown in an error: printable ASCII as is, other bytes escaped, cut short.
constexpr std::size_t kShownColumnBytes = 24;

// For errors inside a record: the column index, the column's absolute byte offset in the file, and
// the text shown.
Error columnError(ErrorCode code, int record, std::size_t column, std::size_t offset,
                  std::string value) {
    Error error;
    error.code = code;
    error.record = record;
    error.column = static_cast<int>(column);
    error.byteOffset = static_cast<long long>(offset);
    error.value = std::move(value);
    return finished(std::move(error));
}

// For errors about the whole file or an input value; record stays -1 unless one record is named.
Error sizedError(ErrorCode code, std::string value, int record = -1) {
    Error error;
    error.code = code;
    error.value = std::move(value);
    error.record = record;
    return finished(std::move(error));
}

void append(Bytes& out, std::span<const char> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

// Lowest byte first: 260 gives the bytes 0x04, 0x01, 0x00, 0x00.
std::array<char, 4> encodeUint32(std::uint32_t value) {
    return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
            static_cast<char>((value >> 16) & 0xff), static_cast<char>((value >> 24) & 0xff)};
}

std::array<char, kHeaderSize> encodeHeader(int levelMax) {
    std::array<char, kHeaderSize> header{};
    // The header counts records, not levels: levelMax 99 writes a record count of 100.
    const auto count = encodeUint32(static_cast<std::uint32_t>(levelMax + 1));
    const auto fields = encodeUint32(kFieldCount);
    const auto size = encodeUint32(static_cast<std::uint32_t>(kRecordSize));
    std::copy(count.begin(), count.end(), header.begin());
    std::copy(fields.begin(), fields.end(), header.begin() + 4);
    std::copy(size.begin(), size.end(), header.begin() + 8);
    return header;
}

Column encodeColumn(std::string_view text, std::size_t nulCount) {
    Column column;
    column.fill(' ');
    // Blanks remain only after the NULs, so columnText stops at the first NUL. With the text "12"
    // and 62 NULs, the text fills bytes 0-1 and NULs fill bytes 2-63. With 56 NULs, a 5-byte text
    // leaves 3 blanks at the end. A text over 64 bytes is cut and gets no NUL at all.
    const std::size_t textBytes = std::min(text.size(), kColumnSize);
    std::copy_n(text.begin(), textBytes, column.begin());
    const std::size_t nulBytes = std::min(nulCount, kColumnSize - textBytes);
    std::fill_n(column.begin() + static_cast<std::ptrdiff_t>(textBytes), nulBytes, '\0');
    return column;
}

std::string_view columnText(std::span<const char, kColumnSize> column) {
    const std::string_view all(column.data(), column.size());
    // find gives npos when no NUL is present, and substr(0, npos) keeps all 64 bytes.
    return all.substr(0, all.find('\0'));
}

Result<Bytes> encodeFile(const LevelTable& table, double levelMax, double xpMultiplier,
                         char decimalSeparator) {
    // levelMax arrives as a double, so NaN, infinities and fractions such as 12.5 are refused
    // before the cast to int.
    if (!std::isfinite(levelMax) || levelMax != std::floor(levelMax) || levelMax < kMinLevelMax ||
        levelMax > kMaxLevelMax) {
        return sizedError(ErrorCode::LevelMaxNotWhole, formatNumber(levelMax, decimalSeparator));
    }
    const int finalLevel = static_cast<int>(levelMax);

    // Every experience text is made before the first byte, so a refusal leaves nothing half-built.
    std::vector<std::string> experienceTexts;
    // Only records 1 to finalLevel - 1 hold experience. With levelMax 1 no division is made and
    // the multiplier is never checked.
    if (finalLevel >= 2) {
        if (!std::isfinite(xpMultiplier) || xpMultiplier == 0.0) {
            return sizedError(ErrorCode::MultiplierNotFinite,
                              formatNumber(xpMultiplier, decimalSeparator));
        }
        experienceTexts.reserve(static_cast<std::size_t>(finalLevel - 1));
        // experienceTexts[i - 1] belongs to record i: for levelMax 4 it holds the texts of records
        // 1, 2 and 3.
        for (int i = 1; i < finalLevel; ++i) {
            const double divided =
                dividedExperience(table[static_cast<std::size_t>(i)].Xp, xpMultiplier);
            // The error quotes the multiplier and names record i, whose quotient was not finite.
            if (!std::isfinite(divided)) {
                return sizedError(ErrorCode::QuotientNotFinite,
                                  formatNumber(xpMultiplier, decimalSeparator), i);
            }
            experienceTexts.push_back(formatNumber(divided, decimalSeparator));
        }
    }

    Bytes out;
    // fileSize(finalLevel) is the exact length written (12 + 260 per record), so the appends below
    // fit the reserved space.
    out.reserve(fileSize(finalLevel));
    append(out, encodeHeader(finalLevel));

    const Column constantZero = encodeColumn("0", kConstantZeroNuls);
    const auto appendRecordStart = [&](int index) {
        append(out, encodeUint32(static_cast<std::uint32_t>(index)));
    };

    // Record 0 holds the constant "0" in all four columns, LevelCode included.
    appendRecordStart(0);
    for (int column = 0; column < 4; ++column) {
        append(out, constantZero);
    }
    for (int i = 1; i < finalLevel; ++i) {
        appendRecordStart(i);
        append(out, encodeColumn(formatInt16(table[static_cast<std::size_t>(i)].LevelCode),
                                 kLevelCodeNuls));
        const Column experience =
            encodeColumn(experienceTexts[static_cast<std::size_t>(i - 1)], kExperienceNuls);
        for (int column = 0; column < 3; ++column) {
            append(out, experience);
        }
    }
    // The final record keeps its LevelCode but holds zeros in the three experience columns.
    appendRecordStart(finalLevel);
    append(out, encodeColumn(formatInt16(table[static_cast<std::size_t>(finalLevel)].LevelCode),
                             kLevelCodeNuls));
    for (int column = 0; column < 3; ++column) {
        append(out, constantZero);
    }
    return out;
}

Result<LoadedTable> decodeFile(std::span<const char> bytes, char decimalSeparator) {
    if (bytes.size() < kHeaderSize) {
        return sizedError(ErrorCode::ShorterThanHeader, std::to_string(bytes.size()));
    }
    // Only the lowest byte of the 32-bit count is read, so the count is 0 to 255. The field count
    // and record size in the header are never checked.
    const int recordCount = static_cast<unsigned char>(bytes[0]);
    if (recordCount < kMinLevelMax + 1 || recordCount > kMaxLevelMax + 1) {
        return sizedError(ErrorCode::RecordCountOutOfRange, std::to_string(recordCount));
    }
    const int levelMax = recordCount - 1;
    // Example: a record count of 100 needs fileSize(99) = 12 + 260 * 100 = 26012 bytes; bytes
    // beyond that are ignored.
    if (bytes.size() < fileSize(levelMax)) {
        return sizedError(ErrorCode::ShorterThanRecords, std::to_string(bytes.size()), recordCount);
    }

    LoadedTable loaded;
    loaded.levelMax = levelMax;
    for (int i = 0; i <= levelMax; ++i) {
        const std::size_t record = recordOffset(static_cast<std::size_t>(i));
        std::array<double, 3> numbers{};
        // Only the first three column offsets are parsed: LevelCode and two experience columns.
        // The fourth column is never read.
        for (std::size_t c = 0; c < numbers.size(); ++c) {
            const std::size_t offset = record + kColumnOffsets[c];
            const std::string_view text =
                columnText(std::span<const char, kColumnSize>(bytes.data() + offset, kColumnSize));
            const auto number = parseFileNumber(text);
            if (!number) {
                // A column starting with a NUL gets ColumnEmpty. Unparsable text gets
                // ColumnNotNumber and quotes at most kShownColumnBytes of it, escaped.
                return text.empty() ? columnError(ErrorCode::ColumnEmpty, i, c, offset, {})
                                    : columnError(ErrorCode::ColumnNotNumber, i, c, offset,
                                                  hexEscaped(text, kShownColumnBytes));
            }
            numbers[c] = *number;
        }
        // LevelCode is parsed as a number and then rounded. A value that does not fit 16 bits is
        // refused and quoted with the caller's decimal separator.
        const auto levelCode = roundToInt16(numbers[0]);
        if (!levelCode) {
            return columnError(ErrorCode::LevelCodeOutOfRange, i, 0, record + kColumnOffsets[0],
                               formatNumber(numbers[0], decimalSeparator));
        }
        LevelRecord& out = loaded.table[static_cast<std::size_t>(i)];
        // Level comes from the lowest byte of the record's index field, not from the loop counter.
        out.Level = static_cast<unsigned char>(bytes[record + kIndexFieldOffset]);
        out.LevelCode = *levelCode;
        out.Xp = numbers[1];
        out.Xp2 = numbers[2];
    }

    // Fill pass: the final record and the reserve records above it take their
    // own index and the experience of the level below the final one.
    const double belowFinalXp = loaded.table[static_cast<std::size_t>(levelMax - 1)].Xp;
    // belowFinalXp was read before this loop, so it holds the parsed value. The loop then
    // overwrites the final record just parsed, so that record's own LevelCode and experience are
    // not kept.
    for (int i = levelMax; i <= kLastRecordIndex; ++i) {
        LevelRecord& out = loaded.table[static_cast<std::size_t>(i)];
        out.Level = static_cast<std::int16_t>(i);
        out.LevelCode = static_cast<std::int16_t>(i);
        out.Xp = belowFinalXp;
        out.Xp2 = belowFinalXp;
    }
    return loaded;
}

} // namespace lxe::expdat

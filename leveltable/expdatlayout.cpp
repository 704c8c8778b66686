#include "expdatlayout.h"

#include "numbertext.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lxe::expdat {

namespace {

// Column text shown in an error: printable ASCII as is, other bytes escaped, cut short.
std::string quoteForMessage(std::string_view text) {
    constexpr std::size_t kShown = 24;
    std::string quoted = "\"";
    for (char c : text.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
            quoted += c;
        } else {
            constexpr std::string_view hex = "0123456789ABCDEF";
            quoted += "\\x";
            quoted += hex[byte >> 4];
            quoted += hex[byte & 0xf];
        }
    }
    if (text.size() > kShown) {
        quoted += "...";
    }
    return quoted + "\"";
}

constexpr std::array<const char*, 3> kReadColumnNames{"first text column (LevelCode)",
                                                      "second text column (experience)",
                                                      "third text column (experience)"};

void append(Bytes& out, std::span<const char> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

std::array<char, 4> encodeUint32(std::uint32_t value) {
    return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
            static_cast<char>((value >> 16) & 0xff), static_cast<char>((value >> 24) & 0xff)};
}

std::array<char, kHeaderSize> encodeHeader(int levelMax) {
    std::array<char, kHeaderSize> header{};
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
    const std::size_t textBytes = std::min(text.size(), kColumnSize);
    std::copy_n(text.begin(), textBytes, column.begin());
    const std::size_t nulBytes = std::min(nulCount, kColumnSize - textBytes);
    std::fill_n(column.begin() + static_cast<std::ptrdiff_t>(textBytes), nulBytes, '\0');
    return column;
}

std::string_view columnText(std::span<const char, kColumnSize> column) {
    const std::string_view all(column.data(), column.size());
    return all.substr(0, all.find('\0'));
}

Result<Bytes> encodeFile(const LevelTable& table, double levelMax, double xpMultiplier,
                         char decimalSeparator) {
    if (!std::isfinite(levelMax) || levelMax != std::floor(levelMax) || levelMax < kMinLevelMax ||
        levelMax > kMaxLevelMax) {
        return Error{"Level Max must be a whole number from 1 to 250, not " +
                     formatNumber(levelMax, decimalSeparator) + "."};
    }
    const int finalLevel = static_cast<int>(levelMax);

    // Every experience text is made before the first byte, so a refusal leaves nothing half-built.
    std::vector<std::string> experienceTexts;
    if (finalLevel >= 2) {
        if (!std::isfinite(xpMultiplier) || xpMultiplier == 0.0) {
            return Error{"The multiplying index must be a finite number other than 0, not " +
                         formatNumber(xpMultiplier, decimalSeparator) + "."};
        }
        experienceTexts.reserve(static_cast<std::size_t>(finalLevel - 1));
        for (int i = 1; i < finalLevel; ++i) {
            const double divided = intFloor(table[static_cast<std::size_t>(i)].Xp / xpMultiplier);
            if (!std::isfinite(divided)) {
                return Error{"The experience of record " + std::to_string(i) + " divided by " +
                             formatNumber(xpMultiplier, decimalSeparator) +
                             " is not a finite number."};
            }
            experienceTexts.push_back(formatNumber(divided, decimalSeparator));
        }
    }

    Bytes out;
    out.reserve(fileSize(finalLevel));
    append(out, encodeHeader(finalLevel));

    const Column constantZero = encodeColumn("0", kConstantZeroNuls);
    const auto appendRecordStart = [&](int index) {
        append(out, encodeUint32(static_cast<std::uint32_t>(index)));
    };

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
        return Error{"the file is " + std::to_string(bytes.size()) +
                     " bytes long, shorter than its 12-byte header"};
    }
    const int recordCount = static_cast<unsigned char>(bytes[0]);
    if (recordCount < kMinLevelMax + 1 || recordCount > kMaxLevelMax + 1) {
        return Error{"the record count (first byte) is " + std::to_string(recordCount) +
                     "; it must be 2 to 251, for a Level Max of 1 to 250"};
    }
    const int levelMax = recordCount - 1;
    if (bytes.size() < fileSize(levelMax)) {
        return Error{"the file is " + std::to_string(bytes.size()) + " bytes long, but its " +
                     std::to_string(recordCount) + " records need " +
                     std::to_string(fileSize(levelMax)) + " bytes"};
    }

    LoadedTable loaded;
    loaded.levelMax = levelMax;
    for (int i = 0; i <= levelMax; ++i) {
        const std::size_t record = recordOffset(static_cast<std::size_t>(i));
        std::array<double, 3> numbers{};
        for (std::size_t c = 0; c < numbers.size(); ++c) {
            const std::size_t offset = record + kColumnOffsets[c];
            const std::string_view text =
                columnText(std::span<const char, kColumnSize>(bytes.data() + offset, kColumnSize));
            const auto number = parseNumber(text, decimalSeparator);
            if (!number) {
                return Error{"record " + std::to_string(i) + ", " + kReadColumnNames[c] +
                             " at byte " + std::to_string(offset) + ": " +
                             (text.empty() ? std::string("the column is empty")
                                           : quoteForMessage(text) + " is not a number")};
            }
            numbers[c] = *number;
        }
        const auto levelCode = roundToInt16(numbers[0]);
        if (!levelCode) {
            return Error{"record " + std::to_string(i) + ", " + kReadColumnNames[0] + " at byte " +
                         std::to_string(record + kColumnOffsets[0]) + ": " +
                         formatNumber(numbers[0], decimalSeparator) +
                         " is outside -32768 to 32767"};
        }
        LevelRecord& out = loaded.table[static_cast<std::size_t>(i)];
        out.Level = static_cast<unsigned char>(bytes[record + kIndexFieldOffset]);
        out.LevelCode = *levelCode;
        out.Xp = numbers[1];
        out.Xp2 = numbers[2];
    }

    // Fill pass: the final record and the reserve records above it take their
    // own index and the experience of the level below the final one.
    const double belowFinalXp = loaded.table[static_cast<std::size_t>(levelMax - 1)].Xp;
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

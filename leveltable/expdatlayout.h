#pragma once

#include "leveltable.h"
#include "result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The byte layout of Exp.dat: a 12-byte header (record count, field count,
// record size, little-endian 32-bit) and records of 260 bytes, each a 32-bit
// index field and four 64-byte text columns holding number texts.
namespace lxe::expdat {

using Bytes = std::vector<char>;

inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kRecordSize = 260;
inline constexpr std::size_t kColumnSize = 64;
inline constexpr std::uint32_t kFieldCount = 5;
inline constexpr std::size_t kIndexFieldOffset = 0;
// Offsets within a record of the text columns: LevelCode, then three experience columns.
inline constexpr std::array<std::size_t, 4> kColumnOffsets{4, 68, 132, 196};

// NULs appended to a number's text before the column is cut or blank-filled to 64 bytes.
inline constexpr std::size_t kLevelCodeNuls = 62;
inline constexpr std::size_t kExperienceNuls = 56;
inline constexpr std::size_t kConstantZeroNuls = 63;

constexpr std::size_t recordOffset(std::size_t record) {
    return kHeaderSize + kRecordSize * record;
}
// Size of a whole file whose highest level is levelMax (levelMax + 1 records).
constexpr std::size_t fileSize(int levelMax) {
    return recordOffset(static_cast<std::size_t>(levelMax) + 1);
}

// No Exp.dat is longer than fileSize(250) = 65272 bytes; bytes past a file's
// records are never read. A file beyond this bound is refused before it is read.
inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;

using Column = std::array<char, kColumnSize>;

// A 32-bit little-endian field.
std::array<char, 4> encodeUint32(std::uint32_t value);
// Record count levelMax + 1, field count 5, record size 260.
std::array<char, kHeaderSize> encodeHeader(int levelMax);
// The text, then nulCount NULs, then cut after byte 64 or filled with blanks up to it.
Column encodeColumn(std::string_view text, std::size_t nulCount);
// A column's text: its bytes up to the first NUL, or all 64 if it holds none.
std::string_view columnText(std::span<const char, kColumnSize> column);

// Builds the whole file as Save writes it: record 0 and the final record
// (index levelMax) with the constant "0", records 1 to levelMax - 1 with their
// LevelCode and Int(Xp / xpMultiplier) in all three experience columns.
// Refuses, before producing a byte, a levelMax that is not a whole number from
// 1 to 250 and, when levelMax >= 2, a multiplier that is 0 or not finite or a
// quotient that is not finite.
Result<Bytes> encodeFile(const LevelTable& table, double levelMax, double xpMultiplier,
                         char decimalSeparator);

struct LoadedTable {
    LevelTable table{};
    int levelMax = 0;
};

// Reads a file as the editor's load does: LevelMax from the first byte minus 1,
// records 0 to LevelMax 260 bytes apart after the 12-byte header (whatever the
// header's field count and record size say), then the fill pass that gives
// records LevelMax to 250 their own index as Level and LevelCode and the Xp of
// record LevelMax - 1. Checks everything first and says what is wrong and where.
// The text columns may use "." or "," as the decimal separator, whichever
// locale wrote the file (parseFileNumber); decimalSeparator only writes the
// numbers an error quotes.
Result<LoadedTable> decodeFile(std::span<const char> bytes, char decimalSeparator);

} // namespace lxe::expdat

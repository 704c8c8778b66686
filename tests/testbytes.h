#pragma once

// Small builders of Exp.dat bytes for tests: raw columns and whole files laid
// out by hand, independent of the encoder under test.

#include "expdatlayout.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testbytes {

using lxe::expdat::Bytes;

inline Bytes repeat(char byte, std::size_t count) {
    return Bytes(count, byte);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes uint32le(std::uint32_t value) {
    return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
            static_cast<char>((value >> 16) & 0xff), static_cast<char>((value >> 24) & 0xff)};
}

// A 64-byte column: the text, then NULs up to 64 bytes.
inline Bytes column(std::string_view s) {
    Bytes c = text(s);
    c.resize(64, '\0');
    return c;
}

struct RawRecord {
    std::uint32_t index;
    std::string levelCode;
    std::string xp;
    std::string xp2;
    std::string xp4 = "0";
};

// A file laid out by hand: header fields as given, then the records.
inline Bytes rawFile(std::uint32_t recordCount, const std::vector<RawRecord>& records,
                     std::uint32_t fieldCount = 5, std::uint32_t recordSize = 260) {
    Bytes file = concat({uint32le(recordCount), uint32le(fieldCount), uint32le(recordSize)});
    for (const RawRecord& r : records) {
        file = concat({file, uint32le(r.index), column(r.levelCode), column(r.xp), column(r.xp2),
                       column(r.xp4)});
    }
    return file;
}

// A well-formed file with levelMax + 1 records; record i has LevelCode i and
// experience 100 * i in both read columns.
inline Bytes simpleFile(int levelMax) {
    std::vector<RawRecord> records;
    for (int i = 0; i <= levelMax; ++i) {
        const std::string xp = std::to_string(100 * i);
        records.push_back({static_cast<std::uint32_t>(i), std::to_string(i), xp, xp});
    }
    return rawFile(static_cast<std::uint32_t>(levelMax + 1), records);
}

// Columns as Save writes them: the text, then NULs, then cut after byte 64 or
// filled with blanks up to it.
inline Bytes savedColumn(std::string_view s, std::size_t nuls) {
    Bytes c = concat({text(s), repeat('\0', nuls)});
    c.resize(64, ' ');
    return c;
}

// A LevelCode column: the text and 62 NULs.
inline Bytes savedLevelCode(std::string_view s) {
    return savedColumn(s, 62);
}

// An experience column: the text and 56 NULs.
inline Bytes savedExperience(std::string_view s) {
    return savedColumn(s, 56);
}

// The constant "0" with 63 NULs, in record 0 and the final record's experience columns.
inline Bytes constantZero() {
    return savedColumn("0", 63);
}

struct SavedLevel {
    std::string levelCode;
    std::string experience; // as written, already divided by the index
};

// The file Save writes: levels 1 to levelMax - 1 as given, then the final level
// (index levelMax = levels.size() + 1) with its LevelCode and the constant 0.
inline Bytes savedFile(const std::vector<SavedLevel>& levels, std::string_view finalLevelCode) {
    const auto finalLevel = static_cast<std::uint32_t>(levels.size() + 1);
    Bytes file = concat({uint32le(finalLevel + 1), uint32le(5), uint32le(260), uint32le(0),
                         constantZero(), constantZero(), constantZero(), constantZero()});
    std::uint32_t index = 1;
    for (const SavedLevel& level : levels) {
        const Bytes experience = savedExperience(level.experience);
        file = concat({file, uint32le(index++), savedLevelCode(level.levelCode), experience,
                       experience, experience});
    }
    return concat({file, uint32le(finalLevel), savedLevelCode(finalLevelCode), constantZero(),
                   constantZero(), constantZero()});
}

// The two-level example: what Save writes with LevelMax 2 when level 1
// (LevelCode 1) carries `experience` after the division; 792 bytes.
inline Bytes twoLevelFile(std::string_view experience) {
    return savedFile({{"1", std::string(experience)}}, "2");
}

} // namespace testbytes

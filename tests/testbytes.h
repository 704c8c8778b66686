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

} // namespace testbytes

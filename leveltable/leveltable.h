#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lxe {

// One level of Exp.dat as the editor holds it.
struct LevelRecord {
    std::int16_t Level = 0;     // shown at the start of the level's list line
    std::int16_t LevelCode = 0; // first text column; written back by Save
    double Xp = 0.0;            // experience: what the list shows and Save writes
    double Xp2 = 0.0;           // third text column; never shown or written
    double Xp3 = 0.0;           // fourth column slot; a load leaves it 0
    bool operator==(const LevelRecord&) const = default;
};

// Highest record index and highest LevelMax: records run from 0 to 250.
inline constexpr int kLastRecordIndex = 250;
inline constexpr int kMinLevelMax = 1;
inline constexpr int kMaxLevelMax = kLastRecordIndex;
// The multiplying index by which Save divides every experience.
inline constexpr int kMinMultiplier = 1;
inline constexpr int kMaxMultiplier = 30;

// 251 records, indices 0 to 250. A value-initialised table has every field of
// every record zero, which is what a load starts from.
using LevelTable = std::array<LevelRecord, kLastRecordIndex + 1>;

} // namespace lxe

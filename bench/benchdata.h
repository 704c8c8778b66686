#pragma once

// The data every benchmark works on: a 250-level table as an operator's
// server holds it, and the Exp.dat that Save writes from it.

#include "expdatlayout.h"
#include "leveleditor.h"
#include "leveltable.h"

#include <cmath>

namespace lxe::bench {

// Experience growing a little faster than the square of the level, whole
// numbers as Save writes them (up to about 4.9 million at level 249).
inline const LevelTable& table250() {
    static const LevelTable table = [] {
        LevelTable t{};
        for (int i = 1; i <= kLastRecordIndex; ++i) {
            auto& record = t[static_cast<std::size_t>(i)];
            record.Level = static_cast<std::int16_t>(i);
            record.LevelCode = static_cast<std::int16_t>(i);
            record.Xp = std::floor(50.0 * std::pow(i, 2.08));
            record.Xp2 = record.Xp;
        }
        return t;
    }();
    return table;
}

inline const expdat::Bytes& file250() {
    static const expdat::Bytes bytes = [] {
        auto saved = editor::saveBytes(table250(), "250", "1", '.');
        return saved ? saved.value() : expdat::Bytes{};
    }();
    return bytes;
}

} // namespace lxe::bench

/*
 * Decides whether a level carries experience in a table of a given LevelMax, returning an Error
 * that names both numbers when it does not.
 */
#include "levelrules.h"

#include "leveltable.h"

namespace lxe {

Result<void> carriesExperience(int level, int levelMax) {
    if (level >= 1 && level < levelMax && level < kMaxLevelMax) {
        return {};
    }
    // The checks run in this order, so level 250 with LevelMax 250 gives NeverCarriesExperience,
    // 50 of 50 FinalLevel, 60 of 50 AboveFinalLevel, and 251 NoSuchRecord.
    Error error(level < 1 || level > kLastRecordIndex ? ErrorCode::NoSuchRecord
                : level >= kMaxLevelMax               ? ErrorCode::NeverCarriesExperience
                : level == levelMax                   ? ErrorCode::FinalLevel
                                                      : ErrorCode::AboveFinalLevel);
    error.record = level;
    error.levelMax = levelMax;
    return finished(std::move(error));
}

} // namespace lxe

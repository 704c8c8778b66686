#pragma once

#include "result.h"

namespace lxe {

// Whether `level` carries experience in a table of LevelMax `levelMax`: levels
// 1 to LevelMax - 1 do. The refusal names the level (Error::record) and the
// LevelMax: the final level, a level above it, level 250 (the final level at
// the highest LevelMax, so never one that carries any), or no such record.
Result<void> carriesExperience(int level, int levelMax);

} // namespace lxe

// The three ways of shaping a stretch of the curve, as one choice.

#include "curveshape.h"

#include <algorithm>

namespace lxe::curve {

LevelSpan everyLevel(const expdat::LoadedTable& table) {
    // With LevelMax 1 or below this still gives the span 1-1 rather than an empty one.
    return {1, std::max(1, table.levelMax - 1)};
}

Result<LevelValues> shapeValues(const Shape& shape, const expdat::LoadedTable& table) {
    if (const auto* formula = std::get_if<FormulaShape>(&shape)) {
        return formulaValues(table, formula->formula, formula->levels.value_or(everyLevel(table)));
    }
    if (const auto* through = std::get_if<AnchorShape>(&shape)) {
        // Without extend, the anchors alone set the span and any levels given are not used.
        const auto extendOver = through->extend
                                    ? std::optional(through->levels.value_or(everyLevel(table)))
                                    : std::nullopt;
        return anchorValues(table, through->anchors, extendOver);
    }
    // Neither of the other two kinds matched, so this is a SmoothShape; its span is checked before
    // smoothing.
    const LevelSpan span = std::get<SmoothShape>(shape).levels;
    if (auto fits = checkSpanFits(span, table.levelMax); !fits) {
        return fits.error();
    }
    return smoothValues(table, span);
}

} // namespace lxe::curve

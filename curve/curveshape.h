#pragma once

#include "expdatlayout.h"
#include "result.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Whole stretches of the experience curve worked out at once: from a formula
// in the level, through anchor levels, or smoothed between two levels. Plain
// functions of a loaded table that give the new experience of each level (or
// an error that names the level and leaves the table alone); `expdat curve`
// stores what they give as `set` stores a number.
namespace lxe::curve {

// Levels `first` to `last`, both included.
struct LevelSpan {
    int first = 1;
    int last = 1;
    bool operator==(const LevelSpan&) const = default;
};

// "A-B" or a single level "A", A <= B, levels from 1 to 250; nullopt otherwise.
std::optional<LevelSpan> parseLevelSpan(std::string_view text);
// "A-B", or "A" when the span holds one level.
std::string spanText(LevelSpan span);

// The levels that carry experience are 1 to LevelMax - 1: a span beyond them
// is refused, naming the final level.
Result<void> checkSpanFits(LevelSpan span, int levelMax);

struct LevelValue {
    int level = 0;
    double experience = 0.0;
    bool operator==(const LevelValue&) const = default;
};
using LevelValues = std::vector<LevelValue>;

// The experience of a level as the list shows it and a save keeps it: Xp
// rounded down.
double shownExperience(const expdat::LoadedTable& table, int level);

// --- formulas ----------------------------------------------------------------

// The names a formula may use besides muParser's functions and operators: the
// level, the table's LevelMax and the level's current (shown) experience.
inline constexpr std::string_view kLevelName = "L";
inline constexpr std::string_view kLevelMaxName = "LevelMax";
inline constexpr std::string_view kOldName = "old";

// The longest formula handed to muParser. Its C interface formats an error
// about a long token into a fixed buffer and aborts the program, so longer
// formulas are refused before they reach it; no real curve needs more.
inline constexpr std::size_t kMaxFormulaBytes = 1000;

// Whether the formula parses and uses only the names above; the error quotes
// muParser's reason and where in the formula it is. A formula longer than
// kMaxFormulaBytes is refused without muParser.
Result<void> checkFormula(std::string_view formula);

// The formula's value at each level of the span, as muParser computes it.
// A value that is not a number, not finite or negative is refused, naming
// the level and the value (Error::record holds the level).
Result<LevelValues> formulaValues(const expdat::LoadedTable& table, std::string_view formula,
                                  LevelSpan span);

// --- anchors and smoothing ---------------------------------------------------

struct Anchor {
    int level = 0;
    double experience = 0.0;
};

// "L1=XP1,L2=XP2,...": at least two anchors, in any order, levels 1 to 250,
// each level once, experience above 0, rising with the level; an error names
// the anchors at fault.
Result<std::vector<Anchor>> parseAnchors(std::string_view text);

// The monotone cubic (Fritsch-Carlson, PCHIP) through the anchors in log
// space: ln(experience) as a piecewise cubic Hermite curve of the level, the
// slope at each inner anchor the weighted harmonic mean of the growth of the
// two segments beside it, at the first and last anchor the growth of the end
// segment. Each anchor level gets its experience exactly and the curve rises
// from one anchor to the next. Levels between the anchors, and with `extendOver` the
// rest of that span too: below the first anchor and above the last, the end
// segments' growth per level goes on (geometric). The anchors must lie on
// levels 1 to LevelMax - 1.
Result<LevelValues> anchorValues(const expdat::LoadedTable& table, std::span<const Anchor> anchors,
                                 std::optional<LevelSpan> extendOver);

// Levels A to B replaced by the monotone cubic in log space from level A - 1
// to level B + 1, the two of which must exist (A >= 2, B <= LevelMax - 2),
// hold experience above 0 and rise. Its slope at each end follows the growth
// of the neighbouring level outside (A - 2 or B + 2, where that rises too),
// limited so that the curve keeps rising; a geometric stretch comes back as
// it was.
Result<LevelValues> smoothValues(const expdat::LoadedTable& table, LevelSpan span);

// --- the three ways ------------------------------------------------------------

// A formula over `levels`, or every level that carries experience.
struct FormulaShape {
    std::string formula;
    std::optional<LevelSpan> levels;
};
// A curve through anchors; with `extend`, over `levels` (or every level that
// carries experience) beyond the first and last anchor too.
struct AnchorShape {
    std::vector<Anchor> anchors;
    bool extend = false;
    std::optional<LevelSpan> levels;
};
// Levels smoothed between their neighbours.
struct SmoothShape {
    LevelSpan levels;
};
using Shape = std::variant<FormulaShape, AnchorShape, SmoothShape>;

// All the levels that carry experience: 1 to LevelMax - 1 (level 1 when none does).
LevelSpan everyLevel(const expdat::LoadedTable& table);

// The new experience of each level the shape gives, in level order, or why
// the table does not take it (a level, a span beyond the final level).
Result<LevelValues> shapeValues(const Shape& shape, const expdat::LoadedTable& table);

} // namespace lxe::curve

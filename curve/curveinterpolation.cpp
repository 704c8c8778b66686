// Level spans, anchors, and the monotone cubic in log space through them.

#include "curveshape.h"
#include "levelrules.h"
#include "messagetext.h"
#include "numbertext.h"

#include <algorithm>
#include <cmath>

namespace lxe::curve {

namespace {

// Fritsch and Carlson: a cubic Hermite segment rises while the slope at each
// end is from 0 to 3 times the segment's own growth.
constexpr double kMaxSlopeRatio = 3.0;

// Every number this file puts into an error goes through here, with the same kPointSeparator that
// parseLevelSpan and parseAnchors read numbers with.
std::string number(double value) {
    return formatNumber(value, kPointSeparator);
}

// ln(experience) at `x` on the cubic Hermite segment from (x0, y0) with slope
// d0 to (x1, y1) with slope d1.
double hermite(double x0, double y0, double d0, double x1, double y1, double d1, double x) {
    // t runs from 0 at x0 to 1 at x1, and h turns the per-level slopes into slopes per unit of t;
    // x0 must differ from x1. Example: x0=10, x1=20, x=15 gives t=0.5 and the result 0.5*(y0+y1) +
    // 1.25*(d0-d1).
    const double h = x1 - x0;
    const double t = (x - x0) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * d0 + (-2 * t3 + 3 * t2) * y1 +
           (t3 - t2) * h * d1;
}

// An error of `code` at `level`.
Error levelError(ErrorCode code, int level) {
    Error error(code);
    // The level goes in record; finished is left to the caller, so smoothValues can add otherLevel
    // and levelMax first.
    error.record = level;
    return error;
}

// An error of `code` about the anchor given as `text` (and `other`).
Error anchorError(ErrorCode code, std::string_view text, std::string_view other = {}) {
    Error error(code);
    error.value = quoted(text);
    // otherValue stays unset for a single culprit: a malformed piece, one not above zero, or too
    // few anchors.
    if (!other.empty()) {
        error.otherValue = quoted(other);
    }
    return finished(std::move(error));
}

// exp(ln x) and the cubic's sums miss whole numbers by a few units in the
// last place (6399.99999999998 for 6400), which rounding down would keep.
constexpr double kWholeTolerance = 1e-12;

// The experience exp(logValue) at `level`, refused when it overflows; within
// a trillionth of a whole number it is that number.
Result<LevelValue> grownValue(int level, double logValue) {
    const double value = std::exp(logValue);
    // An exponent beyond the double range gives infinity, which is refused as an overflow at this
    // level instead of being stored.
    if (!std::isfinite(value)) {
        return finished(levelError(ErrorCode::CurveOverflow, level));
    }
    const double whole = std::round(value);
    // The tolerance scales with the value: at 6400 it allows 6.4e-9, so 6399.99999999998 becomes
    // 6400 while 6399.9 stays as it is.
    const bool nearWhole = std::fabs(value - whole) <= kWholeTolerance * value;
    return LevelValue{level, nearWhole ? whole : value};
}

// Each anchor keeps the piece of text it came from, so sorting moves both together and an error
// can quote what was typed.
struct AnchorText {
    Anchor anchor;
    std::string text; // as given: "50=2e6"
};

} // namespace

std::optional<LevelSpan> parseLevelSpan(std::string_view text) {
    // The search for '-' starts at index 1, so a leading '-' is never the separator; it stays in
    // the first number for wholeNumberIn to judge.
    const auto dash = text.find('-', 1);
    const std::string_view firstText = text.substr(0, dash);
    const auto first = wholeNumberIn(firstText, 1, kMaxLevelMax, kPointSeparator);
    // Without a dash the span holds one level: "7" gives {7, 7}.
    const auto last = dash == std::string_view::npos
                          ? first
                          : wholeNumberIn(text.substr(dash + 1), 1, kMaxLevelMax, kPointSeparator);
    // A span written backwards, such as "20-10", is refused rather than swapped.
    if (!first || !last || *first > *last) {
        return std::nullopt;
    }
    return LevelSpan{*first, *last};
}

// This is the inverse of parseLevelSpan's two forms: {5, 5} prints "5" and {5, 9} prints "5-9".
std::string spanText(LevelSpan span) {
    return span.first == span.last ? std::to_string(span.first)
                                   : std::to_string(span.first) + "-" + std::to_string(span.last);
}

Result<void> checkSpanFits(LevelSpan span, int levelMax) {
    // With LevelMax below 2 no level carries experience, so every span is refused and the error
    // carries that LevelMax.
    if (levelMax < 2) {
        Error error(ErrorCode::NoLevelCarriesExperience);
        error.levelMax = levelMax;
        return finished(std::move(error));
    }
    // The first level of the span the rule refuses, if any.
    const int level = span.last < levelMax ? span.last : std::max(span.first, levelMax);
    // Worked: with LevelMax 100, span 90-99 hands 99 to carriesExperience, span 90-120 hands 100
    // and span 110-120 hands 110.
    return carriesExperience(level, levelMax);
}

double shownExperience(const expdat::LoadedTable& table, int level) {
    // The record is indexed by the level itself, with no bounds check; callers pass only levels
    // they have already checked, as smoothValues does with its two neighbours.
    return lxe::shownExperience(table.table[static_cast<std::size_t>(level)].Xp);
}

Result<std::vector<Anchor>> parseAnchors(std::string_view text) {
    std::vector<AnchorText> given;
    std::size_t start = 0;
    // The test is <= rather than <, so an empty text or a trailing comma yields one last empty
    // piece, which then fails as malformed.
    while (start <= text.size()) {
        // When no comma follows, the piece runs to the end of the text.
        const auto comma = std::min(text.find(',', start), text.size());
        const std::string piece(text.substr(start, comma - start));
        start = comma + 1;
        const auto equals = piece.find('=');
        // A piece without '=' is read whole as the level and gets no experience, so "50" alone is
        // malformed.
        const auto level = wholeNumberIn(piece.substr(0, std::min(equals, piece.size())), 1,
                                         kMaxLevelMax, kPointSeparator);
        const auto experience = equals == std::string::npos
                                    ? std::nullopt
                                    : parseNumber(piece.substr(equals + 1), kPointSeparator);
        if (!level || !experience) {
            return anchorError(ErrorCode::AnchorMalformed, piece);
        }
        // Zero or negative experience has no logarithm, and anchorValues takes the logarithm of
        // every anchor.
        if (*experience <= 0) {
            return anchorError(ErrorCode::AnchorNotAboveZero, piece);
        }
        given.push_back({{*level, *experience}, piece});
    }
    if (given.size() < 2) {
        return anchorError(ErrorCode::TooFewAnchors, text);
    }
    // Anchors are sorted by level only, and stably, so for a repeated level the error quotes the
    // two pieces in the order they were typed.
    std::stable_sort(given.begin(), given.end(), [](const AnchorText& a, const AnchorText& b) {
        return a.anchor.level < b.anchor.level;
    });
    std::vector<Anchor> anchors;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (i > 0 && given[i].anchor.level == given[i - 1].anchor.level) {
            return anchorError(ErrorCode::AnchorsSameLevel, given[i - 1].text, given[i].text);
        }
        // After sorting, experience must rise strictly: "20=100,10=500" fails here, quoting
        // "10=500" and then "20=100".
        if (i > 0 && given[i].anchor.experience <= given[i - 1].anchor.experience) {
            return anchorError(ErrorCode::AnchorsDoNotRise, given[i - 1].text, given[i].text);
        }
        anchors.push_back(given[i].anchor);
    }
    return anchors;
}

Result<LevelValues> anchorValues(const expdat::LoadedTable& table, std::span<const Anchor> anchors,
                                 std::optional<LevelSpan> extendOver) {
    // The count is checked again because anchors may come from somewhere other than parseAnchors;
    // the error quotes what was given, rebuilt as level=experience.
    if (anchors.size() < 2) {
        std::string given;
        for (const Anchor& anchor : anchors) {
            given += std::to_string(anchor.level) + "=" + number(anchor.experience);
        }
        return anchorError(ErrorCode::TooFewAnchors, given);
    }
    const std::size_t last = anchors.size() - 1;
    // The anchors must already be sorted by level and rising, as parseAnchors returns them, for
    // front and back to be the ends.
    LevelSpan span{anchors.front().level, anchors.back().level};
    if (auto fits = checkSpanFits(span, table.levelMax); !fits) {
        return fits.error();
    }
    if (extendOver) {
        if (auto fits = checkSpanFits(*extendOver, table.levelMax); !fits) {
            return fits.error();
        }
        // The result covers both spans: anchors 10-50 with extendOver 1-99 give 1-99, while
        // extendOver 20-30 leaves 10-50.
        span = {std::min(span.first, extendOver->first), std::max(span.last, extendOver->last)};
    }
    // ln(experience) at each anchor, each segment's growth per level, and the
    // slope at each anchor.
    std::vector<double> logs;
    std::vector<double> growth;
    for (std::size_t k = 0; k <= last; ++k) {
        logs.push_back(std::log(anchors[k].experience));
        if (k > 0) {
            // Growth is the rise of ln(experience) per level, and it is positive because
            // experience rises. Example: 10=1000 and 20=4000 give ln 4 / 10, about 0.139 per
            // level.
            growth.push_back((logs[k] - logs[k - 1]) / (anchors[k].level - anchors[k - 1].level));
        }
    }
    std::vector<double> slopes{growth.front()};
    for (std::size_t k = 1; k < last; ++k) {
        const double before = anchors[k].level - anchors[k - 1].level;
        const double after = anchors[k + 1].level - anchors[k].level;
        const double w1 = 2 * after + before;
        const double w2 = after + 2 * before;
        // This is a weighted harmonic mean of two positive growths, so it lies between them and
        // stays above zero. With equal spacing w1 = w2, and growths 0.1 and 0.3 give 2 / (10 +
        // 3.33), which is 0.15.
        slopes.push_back((w1 + w2) / (w1 / growth[k - 1] + w2 / growth[k]));
    }
    slopes.push_back(growth.back());

    LevelValues values;
    // segment only moves forward, which works because levels are walked upward; it stops at last -
    // 1, the final segment.
    std::size_t segment = 0;
    for (int level = span.first; level <= span.last; ++level) {
        while (segment + 1 < last && level > anchors[segment + 1].level) {
            ++segment;
        }
        // Anchor levels take the experience as given, not exp of the cubic, so no rounding error
        // reaches them.
        const auto exact = std::find_if(anchors.begin(), anchors.end(),
                                        [level](const Anchor& a) { return a.level == level; });
        Result<LevelValue> value = LevelValue{level, 0.0};
        if (exact != anchors.end()) {
            value = LevelValue{level, exact->experience};
        } else if (level < anchors.front().level) {
            // Below the first anchor, ln(experience) falls on a straight line: first anchor
            // 10=1000 with slope ln 2 gives 500 at level 9 and 250 at level 8.
            value =
                grownValue(level, logs.front() + slopes.front() * (level - anchors.front().level));
        } else if (level > anchors.back().level) {
            value = grownValue(level, logs.back() + slopes.back() * (level - anchors.back().level));
        } else {
            // Exact anchor levels were handled above, so here the segment found strictly brackets
            // the level.
            const std::size_t k = segment;
            value =
                grownValue(level, hermite(anchors[k].level, logs[k], slopes[k],
                                          anchors[k + 1].level, logs[k + 1], slopes[k + 1], level));
        }
        // The first level that fails ends the whole computation, and no values from earlier levels
        // are returned.
        if (!value) {
            return value.error();
        }
        values.push_back(value.value());
    }
    return values;
}

Result<LevelValues> smoothValues(const expdat::LoadedTable& table, LevelSpan span) {
    // The cubic runs between the neighbours just outside the span, which stay untouched: span
    // 10-20 uses levels 9 and 21.
    const int before = span.first - 1;
    const int after = span.last + 1;
    if (before < 1) {
        return finished(levelError(ErrorCode::SmoothNoLevelBefore, span.first));
    }
    // after must itself carry experience, so it may be at most LevelMax - 1. A span ending at
    // LevelMax - 1 and one ending beyond it get different codes.
    if (after > table.levelMax - 1) {
        Error error = levelError(after == table.levelMax ? ErrorCode::SmoothBeforeFinalLevel
                                                         : ErrorCode::SmoothPastFinalLevel,
                                 span.last);
        error.otherLevel = after;
        error.levelMax = table.levelMax;
        return finished(std::move(error));
    }
    const double low = shownExperience(table, before);
    const double high = shownExperience(table, after);
    // Both ends need positive experience, for the logarithms, and high must exceed low, or no
    // rising curve joins them.
    if (low <= 0 || high <= low) {
        Error error = levelError(ErrorCode::SmoothNotRising, before);
        error.text = spanText(span);
        error.otherLevel = after;
        error.value = number(low);
        error.otherValue = number(high);
        return finished(std::move(error));
    }
    // This is the average growth per level across the gap: 9=1000 and 21=4096 give ln 4.096 / 12,
    // about 0.1175.
    const double growth = (std::log(high) - std::log(low)) / (after - before);
    // An outside slope steeper than three times the average growth is cut down to that bound.
    const auto limited = [growth](double slope) {
        return std::clamp(slope, 0.0, kMaxSlopeRatio * growth);
    };
    // The slopes at the ends follow the growth just outside the span, where it rises.
    double startSlope = growth;
    // The level below the lower neighbour counts only if it exists and rises into low; otherwise
    // the start slope stays at the average growth.
    if (before - 1 >= 1) {
        const double outside = shownExperience(table, before - 1);
        if (outside > 0 && outside < low) {
            startSlope = limited(std::log(low) - std::log(outside));
        }
    }
    double endSlope = growth;
    // The level above the upper neighbour counts only if it carries experience (at most LevelMax -
    // 1) and lies above high.
    if (after + 1 <= table.levelMax - 1) {
        const double outside = shownExperience(table, after + 1);
        if (outside > high) {
            endSlope = limited(std::log(outside) - std::log(high));
        }
    }
    LevelValues values;
    // If both end slopes equal the average growth, the Hermite basis reproduces the straight line
    // in log space exactly.
    for (int level = span.first; level <= span.last; ++level) {
        const auto value = grownValue(level, hermite(before, std::log(low), startSlope, after,
                                                     std::log(high), endSlope, level));
        if (!value) {
            return value.error();
        }
        values.push_back(value.value());
    }
    return values;
}

} // namespace lxe::curve

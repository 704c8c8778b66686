// The chart's axes: where their ticks go and how the ticks are labelled.

#include "experiencechart.h"
#include "numbertext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace lxe::chart {

namespace {

// 1, 2 or 5 times a power of ten, the smallest such step at or above `raw`.
double niceStep(double raw) {
    // The power of ten at or below raw, so fraction lies in [1, 10): raw 37.5 gives power 10 and
    // fraction 3.75, which rounds up to 5, so the step is 50. raw must be above zero for the
    // logarithm.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double nice = fraction <= 1.0   ? 1.0
                        : fraction <= 2.0 ? 2.0
                        : fraction <= 5.0 ? 5.0
                                          : 10.0;
    return nice * power;
}

} // namespace

Axis linearAxis(double low, double high, int tickCount) {
    // An empty or reversed range, or a NaN end, becomes one unit wide, so the step stays above
    // zero.
    if (!(high > low)) {
        high = low + 1.0;
    }
    // The step aims at tickCount intervals and the ends are rounded out to its multiples: low 0,
    // high 730 and tickCount 6 give a raw step of 121.7, a step of 200, and an axis from 0 to 800
    // with ticks 0, 200, 400, 600, 800.
    const double step = niceStep((high - low) / std::max(tickCount, 1));
    Axis axis;
    axis.min = std::floor(low / step) * step;
    axis.max = std::ceil(high / step) * step;
    // Rounded so that floating error in the division, such as 3.9999, cannot drop the last tick.
    const auto steps = static_cast<int>(std::lround((axis.max - axis.min) / step));
    for (int k = 0; k <= steps; ++k) {
        axis.ticks.push_back(axis.min + k * step);
    }
    return axis;
}

Axis levelAxis(int lastLevel) {
    Axis axis;
    axis.min = 1.0;
    axis.max = std::max(lastLevel, 2);
    // At least 1, so ticks fall on whole levels: lastLevel 50 gives step 10 and ticks 1, 10, 20 …
    // 50; lastLevel 5 gives step 1 and ticks 1 to 5.
    const double step = std::max(1.0, niceStep((axis.max - axis.min) / 8.0));
    const double firstMultiple = std::ceil(axis.min / step) * step;
    // Level 1 gets its own tick unless it would crowd the first round one.
    if (firstMultiple >= axis.min + step * 0.75) {
        axis.ticks.push_back(axis.min);
    }
    for (double level = firstMultiple; level <= axis.max; level += step) {
        axis.ticks.push_back(level);
    }
    return axis;
}

Axis logAxis(double low, double high) {
    const int lowDecade = static_cast<int>(std::floor(std::log10(low)));
    int highDecade = static_cast<int>(std::ceil(std::log10(high)));
    if (highDecade <= lowDecade) {
        highDecade = lowDecade + 1;
    }
    Axis axis;
    axis.logarithmic = true;
    axis.min = std::pow(10.0, lowDecade);
    axis.max = std::pow(10.0, highDecade);
    const int decades = highDecade - lowDecade;
    // Every decadeStep-th decade, which keeps the count to about ten ticks: 4 decades give a step
    // of 1, 25 give 3. Ranges of two decades or fewer also get 2 and 5 times each power.
    const int decadeStep = (decades + 9) / 10;
    for (int k = lowDecade; k <= highDecade; k += decadeStep) {
        const double power = std::pow(10.0, k);
        axis.ticks.push_back(power);
        if (decades <= 2 && k < highDecade) {
            axis.ticks.push_back(2.0 * power);
            axis.ticks.push_back(5.0 * power);
        }
    }
    return axis;
}

// The first unit at or below the magnitude wins, so units run from largest down: 2 500 000 gives
// formatNumber of 2.5 followed by M.
std::string tickLabel(double value) {
    constexpr std::array<std::pair<double, const char*>, 5> units{
        {{1e15, "P"}, {1e12, "T"}, {1e9, "G"}, {1e6, "M"}, {1e3, "k"}}};
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e3 && magnitude < 1e18) {
        for (const auto& [unit, suffix] : units) {
            if (magnitude >= unit) {
                return formatNumber(value / unit, kPointSeparator) + suffix;
            }
        }
    }
    return formatNumber(value, kPointSeparator);
}

} // namespace lxe::chart

#pragma once

#include "expdatlayout.h"

#include <QColor>
#include <QString>
#include <string>
#include <vector>

class QPainter;
class QSize;

// The experience curves of one or more level tables as a chart: axes with
// ticks and labels, a curve per table, a legend naming them, a title naming
// the files; what `expdat plot` draws into a picture and the window into its
// dialogs. Drawn with QPainter, so it needs a QGuiApplication (the offscreen
// platform is enough).
namespace lxe::chart {

struct Axis {
    double min = 0.0;
    double max = 1.0;
    std::vector<double> ticks; // the labelled values, from min to max
    bool logarithmic = false;
};

// A linear axis from a round number at or below `low` to one at or above
// `high`, ticks every 1, 2 or 5 times a power of ten, about `tickCount` of them.
Axis linearAxis(double low, double high, int tickCount);
// The level axis from 1 to `lastLevel`: ticks on whole levels only.
Axis levelAxis(int lastLevel);
// A logarithmic axis over whole decades around `low` to `high` (both > 0);
// 2 and 5 times each power of ten are ticked too when the range is short.
Axis logAxis(double low, double high);

// A tick value as a short label: "750", "2.5k", "1.5M", "20G"; "." as the separator.
std::string tickLabel(double value);

struct CurvePoint {
    int level = 0;
    double experience = 0.0;
};

// One table on the chart.
struct Series {
    std::string label;              // its name in the legend
    std::vector<CurvePoint> points; // levels 1 to LevelMax - 1
    int levelMax = 1;               // its final level, marked on the level axis
};

// The words the chart draws, English unless a caller gives its own.
struct ChartWords {
    QString level = QStringLiteral("Level");
    QString experience = QStringLiteral("Experience");
    QString experienceLog = QStringLiteral("Experience (log scale)");
    QString finalLevel = QStringLiteral("final");
    QString levelMax = QStringLiteral("LevelMax %1"); // %1 the LevelMax values
    QString levels = QStringLiteral("levels %1 to %2");
    QString logScale = QStringLiteral("logarithmic scale");
    QString linearScale = QStringLiteral("linear scale");
    QString hidden = QStringLiteral("%1 level(s) at or below 0 not shown");
    QString noLevel = QStringLiteral("No level carries experience");
    QString noExperience = QStringLiteral("No experience above 0 to show");
};

struct Curve {
    std::string title; // names the files
    std::vector<Series> series;
    bool logarithmic = false;
    // With more than one series the legend is always drawn; with one only
    // when asked for (a label of its own).
    bool legend = false;
    ChartWords words;
};

// How a series is drawn, so that each reads apart from the others in colour
// and in grey alike: its colour (the first blue, the second orange, the third
// near-black: far apart in lightness), its line's dash pattern and its marker.
enum class Marker { Circle, Square, Triangle, Diamond };
struct SeriesStyle {
    QColor colour;
    Qt::PenStyle line = Qt::SolidLine;
    Marker marker = Marker::Circle;
};
// The style of series `index` (0 for the first); styles repeat after six.
SeriesStyle seriesStyle(std::size_t index);

// Draws the whole chart into a paint device of `size` pixels.
void drawCurve(QPainter& painter, const QSize& size, const Curve& curve);

// A table's levels 1 to LevelMax - 1 as the list shows them (index 1), as
// one series named `label`.
Series tableSeries(std::string label, const expdat::LoadedTable& table);

} // namespace lxe::chart

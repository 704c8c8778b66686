/*
 * Paints a chart of experience per level for one or more tables into a painter of a given size.
 * drawCurve runs the steps in order: shownPointsOf keeps the points the scale can show, and the
 * level and experience axes are built from those points. plotBelow then sets the plot from the
 * margins those axes need, and placeLegend finds the legend a corner or moves the plot down. The
 * draw functions then paint the titles, grid, axis titles, final-level lines, any note, the series
 * and the legend. The Chart struct carries fonts, axes, plot and legend between steps, and its xOf
 * and yOf map to pixels through fractionOn.
 */
#include "experiencechart.h"

#include "chartlegend.h"
#include "levelchanges.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace lxe::chart {

namespace {

const QColor kBackground(255, 255, 255);
const QColor kPlotBackground(250, 250, 252);
const QColor kGrid(222, 224, 230);
const QColor kAxis(70, 70, 78);
const QColor kText(34, 34, 40);
const QColor kCurveFill(31, 111, 178, 38);
const QColor kFinal(176, 58, 46);

// Above this many levels the points are left out and only the line is drawn.
constexpr std::size_t kMaxMarkedPoints = 120;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Where value lies between the axis ends, from 0 to 1: on a logarithmic axis from 1 to 10 000, the
// value 100 gives 2 / 4 = 0.5. A value of 0 or less has no logarithm, so shownPointsOf keeps such
// points off logarithmic charts.
double fractionOn(const Axis& axis, double value) {
    if (axis.logarithmic) {
        return (std::log10(value) - std::log10(axis.min)) /
               (std::log10(axis.max) - std::log10(axis.min));
    }
    return (value - axis.min) / (axis.max - axis.min);
}

struct Fonts {
    QFont text;
    QFont title;
};

Fonts fontsFor(const QSize& size) {
    // The text size follows the smaller of the width and 1.6 times the height, divided by 58 and
    // kept within 9 to 32 pixels: 800 by 600 gives 800 / 58 = 13.8, so text of 14 pixels and a
    // title of 18.
    const double base =
        std::clamp(std::min<double>(size.width(), size.height() * 1.6) / 58.0, 9.0, 32.0);
    Fonts fonts{QFont(QStringLiteral("DejaVu Sans")), QFont(QStringLiteral("DejaVu Sans"))};
    fonts.text.setPixelSize(static_cast<int>(std::lround(base)));
    fonts.title.setPixelSize(static_cast<int>(std::lround(base * 1.3)));
    fonts.title.setBold(true);
    return fonts;
}

QString subtitleOf(const Curve& curve, int hidden) {
    // Collects each distinct LevelMax in ascending order, and the lowest first level and highest
    // last level over all series that have points, read from each series' first and last point.
    std::vector<int> levelMaxes;
    std::optional<std::pair<int, int>> levels;
    for (const Series& series : curve.series) {
        levelMaxes.push_back(series.levelMax);
        if (!series.points.empty()) {
            const int first = series.points.front().level;
            const int last = series.points.back().level;
            levels = levels
                         ? std::pair(std::min(levels->first, first), std::max(levels->second, last))
                         : std::pair(first, last);
        }
    }
    std::sort(levelMaxes.begin(), levelMaxes.end());
    levelMaxes.erase(std::unique(levelMaxes.begin(), levelMaxes.end()), levelMaxes.end());
    QStringList maxes;
    for (int levelMax : levelMaxes) {
        maxes << QString::number(levelMax);
    }
    const ChartWords& words = curve.words;
    const QString dot = QStringLiteral(" \u00b7 ");
    QString text = words.levelMax.arg(maxes.join(QStringLiteral(", ")));
    if (levels) {
        text += dot + words.levels.arg(levels->first).arg(levels->second);
    }
    text += dot + (curve.logarithmic ? words.logScale : words.linearScale);
    if (hidden > 0) {
        text += dot + words.hidden.arg(hidden);
    }
    return text;
}

QPointF pointOn(const QRectF& plot, const Axis& xAxis, const Axis& yAxis, double level,
                double value) {
    // y grows downward in the painter, so the fraction is measured up from the plot's bottom.
    return {plot.left() + fractionOn(xAxis, level) * plot.width(),
            plot.bottom() - fractionOn(yAxis, value) * plot.height()};
}

// The final levels of the tables, right to left, with the place of the
// "final" label of each that gets one (none where it would crowd the one
// to its right).
struct FinalMark {
    int level = 0;
    std::optional<QRectF> label;
};

std::vector<FinalMark> finalMarks(const Curve& curve, const QRectF& plot, const Axis& xAxis,
                                  const QFontMetricsF& metrics) {
    std::vector<int> levels;
    for (const Series& series : curve.series) {
        if (series.levelMax >= 2) {
            levels.push_back(series.levelMax);
        }
    }
    // Sorted in descending order, so marks run right to left; duplicates are dropped, so tables
    // that share a final level share one line.
    std::sort(levels.rbegin(), levels.rend());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    const double width = metrics.horizontalAdvance(curve.words.finalLevel);
    std::vector<FinalMark> marks;
    // Starts to the right of the plot by the label's width plus 8, so the rightmost line always
    // gets a label.
    double labelsFrom = plot.right() + width + 8;
    for (int level : levels) {
        const double x = plot.left() + fractionOn(xAxis, level) * plot.width();
        FinalMark mark{level, std::nullopt};
        // A label sits just left of its line, and only when the line is 4 pixels clear of the
        // previous label's left edge: with labels 40 wide and lines at 500 and 480, the first
        // label starts at 456, and the line at 480 gets no label.
        if (x <= labelsFrom - 4) {
            mark.label = QRectF(x - width - 4, plot.top() + 2, width, metrics.height());
            labelsFrom = mark.label->left();
        }
        marks.push_back(mark);
    }
    return marks;
}

} // namespace

namespace {

// The points each scale can show: a logarithmic scale has no place for 0 or less.
struct ShownPoints {
    std::vector<std::vector<CurvePoint>> series;
    std::vector<double> values; // every experience shown, of all series
    int hidden = 0;             // points left out
    int lastLevel = 1;          // the highest LevelMax
};

ShownPoints shownPointsOf(const Curve& curve) {
    ShownPoints shown;
    for (const Series& series : curve.series) {
        auto& points = shown.series.emplace_back();
        for (const CurvePoint& point : series.points) {
            // On a logarithmic scale, experience of 0 or less is dropped and counted in hidden; a
            // linear scale keeps every point.
            if (!curve.logarithmic || point.experience > 0.0) {
                points.push_back(point);
                shown.values.push_back(point.experience);
            }
        }
        shown.hidden += static_cast<int>(series.points.size() - points.size());
        // lastLevel starts at 1 and takes the highest LevelMax, even from a series with no points.
        shown.lastLevel = std::max(shown.lastLevel, series.levelMax);
    }
    return shown;
}

Axis experienceAxis(const Curve& curve, const std::vector<double>& values) {
    if (values.empty()) {
        // With nothing to show, a default range keeps the axes drawable: 1 to 10 on a logarithmic
        // scale, 0 to 1 on a linear one.
        return curve.logarithmic ? logAxis(1.0, 10.0) : linearAxis(0.0, 1.0, 5);
    }
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    // A linear axis always reaches down to 0 at least.
    return curve.logarithmic ? logAxis(*lowest, *highest)
                             : linearAxis(std::min(0.0, *lowest), *highest, 6);
}

// The chart's measures: fonts, axes, the plot's rectangle and the legend's place.
struct Chart {
    Chart(const QSize& size, const Fonts& fonts, const QPaintDevice* device)
        : size(size)
        , fonts(fonts)
        , text(fonts.text, device)
        , title(fonts.title, device)
        , pad(text.height())
        , tickLength(pad * 0.35)
        , lineWidth(std::max(2.0, size.height() / 250.0)) {}

    QSize size;
    Fonts fonts;
    QFontMetricsF text;
    QFontMetricsF title;
    double pad;
    double tickLength;
    double lineWidth;
    Axis xAxis;
    Axis yAxis;
    QRectF plot;
    std::vector<LegendEntry> entries;
    std::optional<QRectF> legendBox;

    // The unused coordinate is set to the other axis's minimum (its min, or level 1), so a
    // logarithm of it is always defined.
    double xOf(double level) const { return pointOn(plot, xAxis, yAxis, level, yAxis.min).x(); }
    double yOf(double value) const { return pointOn(plot, xAxis, yAxis, 1.0, value).y(); }
};

// Margins around the plot: title above, tick labels and axis titles left and
// below; the plot below `top`.
QRectF plotBelow(const Chart& chart, double top) {
    double widestYLabel = 0.0;
    for (double tick : chart.yAxis.ticks) {
        widestYLabel = std::max(widestYLabel, chart.text.horizontalAdvance(qt(tickLabel(tick))));
    }
    // The left margin holds the pad, the rotated y-axis title, half a pad, the widest y tick
    // label, the tick and 4 pixels. This is why the y axis must exist before the plot.
    const double left =
        chart.pad + chart.text.height() + chart.pad * 0.5 + widestYLabel + chart.tickLength + 4;
    const double bottom = chart.tickLength + 4 + chart.text.height() * 2 + chart.pad;
    // Room on the right for half of a four-digit label centred on the last x tick.
    const double right = chart.pad * 1.5 + chart.text.horizontalAdvance(QStringLiteral("0000")) / 2;
    // Width and height never fall below 1, even when the chart is smaller than its margins.
    return QRectF(left, top, std::max(1.0, chart.size.width() - left - right),
                  std::max(1.0, chart.size.height() - top - bottom));
}

double titlesBottomOf(const Chart& chart) {
    return chart.pad + chart.title.height() + chart.text.height() + chart.pad;
}

// The legend goes into a corner of the plot that no curve, final line or
// label crosses; where every corner is taken, into a band above the plot,
// which moves the plot down.
void placeLegend(Chart& chart, const Curve& curve, const ShownPoints& shown) {
    // Entries exist only when a legend is asked for or there is more than one series; with none,
    // no legend box is set.
    if (curve.legend || curve.series.size() > 1) {
        for (std::size_t i = 0; i < curve.series.size(); ++i) {
            chart.entries.push_back(
                {chart.text.elidedText(qt(curve.series[i].label), Qt::ElideMiddle,
                                       chart.size.width() * 0.4),
                 seriesStyle(i), shown.series[i].size() <= kMaxMarkedPoints});
        }
    }
    if (chart.entries.empty()) {
        return;
    }
    const QSizeF legendArea = legendSize(chart.entries, chart.text);
    std::vector<QPolygonF> lines;
    std::vector<QRectF> obstacles;
    // The curves are projected into the current plot, so the plot must be set before this runs.
    for (const auto& points : shown.series) {
        QPolygonF& line = lines.emplace_back();
        for (const CurvePoint& point : points) {
            line << pointOn(chart.plot, chart.xAxis, chart.yAxis, point.level, point.experience);
        }
    }
    // Final lines count as curves and their labels as obstacles, so the legend covers neither.
    for (const FinalMark& mark : finalMarks(curve, chart.plot, chart.xAxis, chart.text)) {
        const double x = chart.xOf(mark.level);
        lines.push_back(QPolygonF({QPointF(x, chart.plot.top()), QPointF(x, chart.plot.bottom())}));
        if (mark.label) {
            obstacles.push_back(*mark.label);
        }
    }
    chart.legendBox =
        freeCorner(chart.plot, legendArea, chart.pad * 0.5, chart.lineWidth * 2, lines, obstacles);
    if (!chart.legendBox) {
        const double titlesBottom = titlesBottomOf(chart);
        // With no free corner, the plot is laid out again below a band of the legend's height
        // under the titles. The legend goes into that band, aligned with the plot's left edge.
        chart.plot = plotBelow(chart, titlesBottom + legendArea.height() + chart.pad * 0.5);
        chart.legendBox = QRectF(QPointF(chart.plot.left(), titlesBottom), legendArea);
    }
}

// The title and the line under it.
void drawTitles(QPainter& painter, const Chart& chart, const Curve& curve, int hidden) {
    painter.setPen(kText);
    painter.setFont(chart.fonts.title);
    // Both lines are shortened to the chart's width less a pad on each side: the title in its
    // middle, the subtitle at its end.
    const QString title = chart.title.elidedText(qt(curve.title), Qt::ElideMiddle,
                                                 chart.size.width() - 2 * chart.pad);
    painter.drawText(QPointF(chart.pad, chart.pad + chart.title.ascent()), title);
    painter.setFont(chart.fonts.text);
    painter.drawText(QPointF(chart.pad, chart.pad + chart.title.height() + chart.text.ascent()),
                     chart.text.elidedText(subtitleOf(curve, hidden), Qt::ElideRight,
                                           chart.size.width() - 2 * chart.pad));
}

// Grid, axes, ticks and tick labels.
void drawGridAndTicks(QPainter& painter, const Chart& chart) {
    const QRectF& plot = chart.plot;
    // The grid is drawn first, so the axes and ticks are drawn over it.
    painter.setPen(QPen(kGrid, 1.0));
    for (double tick : chart.yAxis.ticks) {
        painter.drawLine(QPointF(plot.left(), chart.yOf(tick)),
                         QPointF(plot.right(), chart.yOf(tick)));
    }
    for (double tick : chart.xAxis.ticks) {
        painter.drawLine(QPointF(chart.xOf(tick), plot.top()),
                         QPointF(chart.xOf(tick), plot.bottom()));
    }
    painter.setPen(QPen(kAxis, 1.2));
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    for (double tick : chart.yAxis.ticks) {
        const double y = chart.yOf(tick);
        painter.drawLine(QPointF(plot.left() - chart.tickLength, y), QPointF(plot.left(), y));
        const QString label = qt(tickLabel(tick));
        // y labels end 4 pixels left of the tick and are centred on it by half their ascent.
        painter.drawText(
            QPointF(plot.left() - chart.tickLength - 4 - chart.text.horizontalAdvance(label),
                    y + chart.text.ascent() / 2 - 1),
            label);
    }
    for (double tick : chart.xAxis.ticks) {
        const double x = chart.xOf(tick);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + chart.tickLength));
        const QString label = qt(tickLabel(tick));
        painter.drawText(QPointF(x - chart.text.horizontalAdvance(label) / 2,
                                 plot.bottom() + chart.tickLength + 2 + chart.text.ascent()),
                         label);
    }
}

void drawAxisTitles(QPainter& painter, const Chart& chart, const Curve& curve) {
    const QString xTitle = curve.words.level;
    // This draws with the font and pen the earlier steps left set (the text font from drawTitles
    // and the axis pen from drawGridAndTicks), so it must follow them.
    painter.drawText(QPointF(chart.plot.center().x() - chart.text.horizontalAdvance(xTitle) / 2,
                             chart.size.height() - chart.pad * 0.6 - chart.text.descent()),
                     xTitle);
    const QString yTitle = curve.logarithmic ? curve.words.experienceLog : curve.words.experience;
    painter.save();
    // Turned a quarter left about a point beside the plot, so the title reads upward with its
    // middle level with the plot's middle.
    painter.translate(chart.pad + chart.text.ascent(),
                      chart.plot.center().y() + chart.text.horizontalAdvance(yTitle) / 2);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), yTitle);
    painter.restore();
}

// The final level has no experience: a dashed line marks where each table ends.
void drawFinalLines(QPainter& painter, const Chart& chart, const Curve& curve) {
    // The marks are computed again from the final plot, which placeLegend may have moved.
    for (const FinalMark& mark : finalMarks(curve, chart.plot, chart.xAxis, chart.text)) {
        const double x = chart.xOf(mark.level);
        painter.setPen(QPen(kFinal, 1.2, Qt::DashLine));
        painter.drawLine(QPointF(x, chart.plot.top()), QPointF(x, chart.plot.bottom()));
        if (mark.label) {
            painter.setPen(kFinal);
            // The baseline sits 2 pixels below the plot's top, matching the label rectangle that
            // finalMarks gave placeLegend.
            painter.drawText(
                QPointF(mark.label->left(), chart.plot.top() + chart.text.ascent() + 2),
                curve.words.finalLevel);
        }
    }
}

void drawNothingToShow(QPainter& painter, const Chart& chart, const Curve& curve) {
    painter.setPen(kText);
    const bool none = std::all_of(curve.series.begin(), curve.series.end(),
                                  [](const Series& series) { return series.points.empty(); });
    // No points in any series gives noLevel; points that were all dropped by the logarithmic scale
    // give noExperience.
    const QString note = none ? curve.words.noLevel : curve.words.noExperience;
    painter.drawText(chart.plot, Qt::AlignCenter, note);
}

// Each series' line in its style, shaded below when it is the only one, with
// its markers while there are few enough points.
void drawSeries(QPainter& painter, const Chart& chart, const Curve& curve,
                const ShownPoints& shown) {
    painter.save();
    // The clip reaches 4 pixels past the plot, so lines and markers on its edge can spill over it.
    painter.setClipRect(chart.plot.adjusted(-4, -4, 4, 4));
    for (std::size_t i = 0; i < shown.series.size(); ++i) {
        const auto& points = shown.series[i];
        if (points.empty()) {
            continue;
        }
        const SeriesStyle style = seriesStyle(i);
        QPainterPath line;
        line.moveTo(chart.xOf(points.front().level), chart.yOf(points.front().experience));
        for (std::size_t k = 1; k < points.size(); ++k) {
            line.lineTo(chart.xOf(points[k].level), chart.yOf(points[k].experience));
        }
        if (shown.series.size() == 1) {
            // One table: shade down to 0, or to the bottom of a logarithmic scale.
            const double baseline =
                curve.logarithmic ? chart.plot.bottom() : chart.yOf(std::max(0.0, chart.yAxis.min));
            QPainterPath area = line;
            area.lineTo(chart.xOf(points.back().level), baseline);
            area.lineTo(chart.xOf(points.front().level), baseline);
            area.closeSubpath();
            // Filled before the line is drawn, so the line lies over the shade.
            painter.fillPath(area, kCurveFill);
        }
        painter.setPen(seriesPen(style, chart.lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
        if (points.size() <= kMaxMarkedPoints) {
            painter.setBrush(style.colour);
            painter.setPen(Qt::NoPen);
            for (const CurvePoint& point : points) {
                drawMarker(painter, style.marker,
                           QPointF(chart.xOf(point.level), chart.yOf(point.experience)),
                           chart.lineWidth * 1.4);
            }
        }
    }
    painter.restore();
}

} // namespace

void drawCurve(QPainter& painter, const QSize& size, const Curve& curve) {
    Chart chart(size, fontsFor(size), painter.device());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, size.width(), size.height()), kBackground);

    const ShownPoints shown = shownPointsOf(curve);
    chart.xAxis = levelAxis(shown.lastLevel);
    chart.yAxis = experienceAxis(curve, shown.values);
    // The axes come first because plotBelow measures the y tick labels; placeLegend may then move
    // the plot down.
    chart.plot = plotBelow(chart, titlesBottomOf(chart));
    placeLegend(chart, curve, shown);

    drawTitles(painter, chart, curve, shown.hidden);
    painter.fillRect(chart.plot, kPlotBackground);
    drawGridAndTicks(painter, chart);
    drawAxisTitles(painter, chart, curve);
    drawFinalLines(painter, chart, curve);
    // The note is drawn before the series; with no shown values every series is empty, and
    // drawSeries draws nothing.
    if (shown.values.empty()) {
        drawNothingToShow(painter, chart, curve);
    }
    drawSeries(painter, chart, curve, shown);
    if (chart.legendBox) {
        drawLegend(painter, *chart.legendBox, chart.entries, chart.fonts.text, chart.lineWidth);
    }
}

Series tableSeries(std::string label, const expdat::LoadedTable& table) {
    Series series;
    series.label = std::move(label);
    series.levelMax = table.levelMax;
    // Only levels with an experience value become points, placed at level.record.
    for (const ShownLevel& level : shownLevels(table)) {
        if (level.experience) {
            series.points.push_back({level.record, *level.experience});
        }
    }
    return series;
}

} // namespace lxe::chart

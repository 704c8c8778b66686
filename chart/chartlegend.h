#pragma once

#include "experiencechart.h"

#include <QFont>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <span>
#include <vector>

class QFontMetricsF;

// The chart's legend: what it holds, where it goes so that it covers no
// curve, and how it is drawn; and the markers it shares with the curves.
namespace lxe::chart {

struct LegendEntry {
    QString label;
    SeriesStyle style;
    bool marked = false; // its curve shows a marker at each level
};

// The legend's box: one row per entry, a sample of the line and the label.
QSizeF legendSize(std::span<const LegendEntry> entries, const QFontMetricsF& metrics);

// The first corner of `plot`, in the order top left, bottom right, top right,
// bottom left, where a box of `size` set `inset` in from the plot's edges
// meets none of the `lines` (each a polyline, widened by `clearance`) and
// none of the `obstacles`; nullopt when every corner meets one.
std::optional<QRectF> freeCorner(const QRectF& plot, const QSizeF& size, double inset,
                                 double clearance, std::span<const QPolygonF> lines,
                                 std::span<const QRectF> obstacles);

// Draws the legend's box and rows into `box`, as legendSize measured it.
void drawLegend(QPainter& painter, const QRectF& box, std::span<const LegendEntry> entries,
                const QFont& font, double lineWidth);

// A series' marker of `radius` around `centre`, filled with the painter's brush.
void drawMarker(QPainter& painter, Marker marker, QPointF centre, double radius);

// A pen for a series' line of `width` pixels.
QPen seriesPen(const SeriesStyle& style, double width);

} // namespace lxe::chart

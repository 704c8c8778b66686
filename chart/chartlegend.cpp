/*
 * Measures, places and draws the chart's legend, and gives each series the colour, dash pattern
 * and marker that the legend and the curves share. legendSize sizes the box in units of the font's
 * line height. freeCorner tries the plot's corners in turn, testing the box, widened by a
 * clearance, against each curve's polyline through meets and crosses and against obstacle
 * rectangles. drawLegend paints the rows into the chosen box using the same units, so the drawing
 * fills the measured box only when both use metrics of the same font.
 */
#include "chartlegend.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <array>
#include <cmath>

namespace lxe::chart {

namespace {

const QColor kLegendBackground(255, 255, 255, 235);
const QColor kLegendBorder(200, 202, 210);
const QColor kLegendText(34, 34, 40);

// A row's line sample, and the room around it, in text heights.
constexpr double kSampleLength = 2.4;
constexpr double kPadding = 0.5;
constexpr double kGap = 0.5;

// A segment meets the box when either end lies inside it, which also covers a segment wholly
// inside, or when it cuts one of the four edges.
bool crosses(const QRectF& box, const QLineF& segment) {
    if (box.contains(segment.p1()) || box.contains(segment.p2())) {
        return true;
    }
    const std::array<QLineF, 4> edges{
        QLineF(box.topLeft(), box.topRight()), QLineF(box.topRight(), box.bottomRight()),
        QLineF(box.bottomRight(), box.bottomLeft()), QLineF(box.bottomLeft(), box.topLeft())};
    for (const QLineF& edge : edges) {
        if (segment.intersects(edge, nullptr) == QLineF::BoundedIntersection) {
            return true;
        }
    }
    return false;
}

bool meets(const QRectF& box, const QPolygonF& line) {
    // A one-point polyline has no segments, so its single point is tested; an empty one meets
    // nothing.
    if (line.size() == 1) {
        return box.contains(line.front());
    }
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (crosses(box, QLineF(line[i - 1], line[i]))) {
            return true;
        }
    }
    return false;
}

} // namespace

SeriesStyle seriesStyle(std::size_t index) {
    // Lightness in grey (0.299 R + 0.587 G + 0.114 B): 95, 142, 42, 106, 149, 163;
    // where two come close, the dash pattern and the marker tell them apart.
    static const std::array<SeriesStyle, 6> styles{{
        {QColor(31, 111, 178), Qt::SolidLine, Marker::Circle},
        {QColor(220, 130, 0), Qt::DashLine, Marker::Square},
        {QColor(40, 40, 48), Qt::DotLine, Marker::Triangle},
        {QColor(0, 150, 115), Qt::DashDotLine, Marker::Diamond},
        {QColor(204, 121, 167), Qt::DashDotDotLine, Marker::Circle},
        {QColor(86, 180, 233), Qt::DashLine, Marker::Triangle},
    }};
    // Styles repeat after six series: index 6 takes the first style again.
    return styles[index % styles.size()];
}

QPen seriesPen(const SeriesStyle& style, double width) {
    QPen pen(style.colour, width, style.line, Qt::RoundCap, Qt::RoundJoin);
    if (style.line == Qt::DotLine) {
        // Round dots one line width long, one and a half apart.
        pen.setDashPattern({0.01, 2.5});
    }
    return pen;
}

void drawMarker(QPainter& painter, Marker marker, QPointF centre, double radius) {
    switch (marker) {
    case Marker::Circle:
        painter.drawEllipse(centre, radius, radius);
        return;
    case Marker::Square: {
        // A side of 1.8 radii gives an area of 3.24 r², close to the circle's π r² ≈ 3.14 r².
        const double half = radius * 0.9;
        painter.drawRect(QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half));
        return;
    }
    case Marker::Triangle: {
        // The corners lie on a circle of 1.25 radii; 0.87 and 0.5 are the cosine and sine of 30
        // degrees, so the triangle is equilateral and points up.
        const double r = radius * 1.25;
        painter.drawPolygon(QPolygonF({centre + QPointF(0, -r), centre + QPointF(r * 0.87, r * 0.5),
                                       centre + QPointF(-r * 0.87, r * 0.5)}));
        return;
    }
    case Marker::Diamond: {
        // A square standing on a corner, each point 1.25 radii from the centre.
        const double r = radius * 1.25;
        painter.drawPolygon(QPolygonF({centre + QPointF(0, -r), centre + QPointF(r, 0),
                                       centre + QPointF(0, r), centre + QPointF(-r, 0)}));
        return;
    }
    }
}

QSizeF legendSize(std::span<const LegendEntry> entries, const QFontMetricsF& metrics) {
    const double unit = metrics.height();
    double widest = 0.0;
    for (const LegendEntry& entry : entries) {
        widest = std::max(widest, metrics.horizontalAdvance(entry.label));
    }
    // Width is padding on both sides, the sample, the gap and the widest label; height is padding
    // on both sides and one line per entry. With a line height of 15 and three entries, the box is
    // 60 high and 58.5 plus the widest label wide.
    return {unit * (2 * kPadding + kSampleLength + kGap) + widest,
            unit * (2 * kPadding + static_cast<double>(entries.size()))};
}

std::optional<QRectF> freeCorner(const QRectF& plot, const QSizeF& size, double inset,
                                 double clearance, std::span<const QPolygonF> lines,
                                 std::span<const QRectF> obstacles) {
    const double left = plot.left() + inset;
    const double right = plot.right() - inset - size.width();
    const double top = plot.top() + inset;
    const double bottom = plot.bottom() - inset - size.height();
    const std::array<QPointF, 4> corners{QPointF(left, top), QPointF(right, bottom),
                                         QPointF(right, top), QPointF(left, bottom)};
    for (const QPointF& corner : corners) {
        const QRectF box(corner, size);
        // When the plot is smaller than the box plus the inset, the box fits at no corner.
        if (!plot.contains(box)) {
            continue;
        }
        // Widened so that a curve passing within clearance of the box also counts as meeting it.
        const QRectF widened = box.adjusted(-clearance, -clearance, clearance, clearance);
        bool free = true;
        for (const QPolygonF& line : lines) {
            free = free && !meets(widened, line);
        }
        for (const QRectF& obstacle : obstacles) {
            free = free && !widened.intersects(obstacle);
        }
        if (free) {
            return box;
        }
    }
    return std::nullopt;
}

void drawLegend(QPainter& painter, const QRectF& box, std::span<const LegendEntry> entries,
                const QFont& font, double lineWidth) {
    painter.save();
    painter.setFont(font);
    // The metrics come from the painter's device, so text widths match what is drawn on it.
    const QFontMetricsF metrics(font, painter.device());
    const double unit = metrics.height();
    painter.setPen(QPen(kLegendBorder, 1.0));
    painter.setBrush(kLegendBackground);
    painter.drawRect(box);
    // Each row is one line height tall, starting half a unit below the box's top, as legendSize
    // counted it.
    double rowTop = box.top() + unit * kPadding;
    for (const LegendEntry& entry : entries) {
        const double middle = rowTop + unit / 2;
        const double sampleLeft = box.left() + unit * kPadding;
        const double sampleRight = sampleLeft + unit * kSampleLength;
        painter.setPen(seriesPen(entry.style, lineWidth));
        painter.drawLine(QPointF(sampleLeft, middle), QPointF(sampleRight, middle));
        if (entry.marked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(entry.style.colour);
            drawMarker(painter, entry.style.marker, QPointF((sampleLeft + sampleRight) / 2, middle),
                       lineWidth * 1.4);
        }
        // The marker branch left no pen, so the text pen is set again for every row.
        painter.setPen(kLegendText);
        painter.drawText(QPointF(sampleRight + unit * kGap, rowTop + metrics.ascent()),
                         entry.label);
        rowTop += unit;
    }
    painter.restore();
}

} // namespace lxe::chart

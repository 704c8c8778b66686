#include "curvechart.h"

#include "chartlegend.h"
#include "expdatfile.h"
#include "utf8text.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace lxe::cli {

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
    const double base =
        std::clamp(std::min<double>(size.width(), size.height() * 1.6) / 58.0, 9.0, 32.0);
    Fonts fonts{QFont(QStringLiteral("DejaVu Sans")), QFont(QStringLiteral("DejaVu Sans"))};
    fonts.text.setPixelSize(static_cast<int>(std::lround(base)));
    fonts.title.setPixelSize(static_cast<int>(std::lround(base * 1.3)));
    fonts.title.setBold(true);
    return fonts;
}

QString subtitleOf(const Curve& curve, int hidden) {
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
    QString text = QStringLiteral("LevelMax ") + maxes.join(QStringLiteral(", "));
    if (levels) {
        text += QStringLiteral(" \u00b7 levels %1 to %2").arg(levels->first).arg(levels->second);
    }
    text += curve.logarithmic ? QStringLiteral(" \u00b7 logarithmic scale")
                              : QStringLiteral(" \u00b7 linear scale");
    if (hidden > 0) {
        text += QStringLiteral(" \u00b7 %1 level(s) at or below 0 not shown").arg(hidden);
    }
    return text;
}

QPointF pointOn(const QRectF& plot, const Axis& xAxis, const Axis& yAxis, double level,
                double value) {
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
    std::sort(levels.rbegin(), levels.rend());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    const double width = metrics.horizontalAdvance(QStringLiteral("final"));
    std::vector<FinalMark> marks;
    double labelsFrom = plot.right() + width + 8;
    for (int level : levels) {
        const double x = plot.left() + fractionOn(xAxis, level) * plot.width();
        FinalMark mark{level, std::nullopt};
        if (x <= labelsFrom - 4) {
            mark.label = QRectF(x - width - 4, plot.top() + 2, width, metrics.height());
            labelsFrom = mark.label->left();
        }
        marks.push_back(mark);
    }
    return marks;
}

} // namespace

void drawCurve(QPainter& painter, const QSize& size, const Curve& curve) {
    const Fonts fonts = fontsFor(size);
    const QFontMetricsF textMetrics(fonts.text, painter.device());
    const QFontMetricsF titleMetrics(fonts.title, painter.device());
    const double pad = textMetrics.height();
    const double tickLength = pad * 0.35;
    const double lineWidth = std::max(2.0, size.height() / 250.0);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, size.width(), size.height()), kBackground);

    // The points each scale can show: a logarithmic scale has no place for 0 or less.
    std::vector<std::vector<CurvePoint>> shown;
    std::vector<double> values;
    int hidden = 0;
    int lastLevel = 1;
    for (const Series& series : curve.series) {
        auto& points = shown.emplace_back();
        for (const CurvePoint& point : series.points) {
            if (!curve.logarithmic || point.experience > 0.0) {
                points.push_back(point);
                values.push_back(point.experience);
            }
        }
        hidden += static_cast<int>(series.points.size() - points.size());
        lastLevel = std::max(lastLevel, series.levelMax);
    }

    const Axis xAxis = levelAxis(lastLevel);
    Axis yAxis;
    if (values.empty()) {
        yAxis = curve.logarithmic ? logAxis(1.0, 10.0) : linearAxis(0.0, 1.0, 5);
    } else {
        const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
        yAxis = curve.logarithmic ? logAxis(*lowest, *highest)
                                  : linearAxis(std::min(0.0, *lowest), *highest, 6);
    }

    // Margins around the plot: title above, tick labels and axis titles left and below.
    double widestYLabel = 0.0;
    for (double tick : yAxis.ticks) {
        widestYLabel = std::max(widestYLabel, textMetrics.horizontalAdvance(qt(tickLabel(tick))));
    }
    const double left = pad + textMetrics.height() + pad * 0.5 + widestYLabel + tickLength + 4;
    const double titlesBottom = pad + titleMetrics.height() + textMetrics.height() + pad;
    const double bottom = tickLength + 4 + textMetrics.height() * 2 + pad;
    const double right = pad * 1.5 + textMetrics.horizontalAdvance(QStringLiteral("0000")) / 2;
    const auto plotBelow = [&](double top) {
        return QRectF(left, top, std::max(1.0, size.width() - left - right),
                      std::max(1.0, size.height() - top - bottom));
    };
    QRectF plot = plotBelow(titlesBottom);

    // The legend goes into a corner of the plot that no curve, final line or
    // label crosses; where every corner is taken, into a band above the plot.
    std::vector<LegendEntry> entries;
    if (curve.legend || curve.series.size() > 1) {
        for (std::size_t i = 0; i < curve.series.size(); ++i) {
            entries.push_back({textMetrics.elidedText(qt(curve.series[i].label), Qt::ElideMiddle,
                                                      size.width() * 0.4),
                               seriesStyle(i), shown[i].size() <= kMaxMarkedPoints});
        }
    }
    std::optional<QRectF> legendBox;
    if (!entries.empty()) {
        const QSizeF legendArea = legendSize(entries, textMetrics);
        std::vector<QPolygonF> lines;
        std::vector<QRectF> obstacles;
        for (const auto& points : shown) {
            QPolygonF& line = lines.emplace_back();
            for (const CurvePoint& point : points) {
                line << pointOn(plot, xAxis, yAxis, point.level, point.experience);
            }
        }
        for (const FinalMark& mark : finalMarks(curve, plot, xAxis, textMetrics)) {
            const double x = pointOn(plot, xAxis, yAxis, mark.level, yAxis.min).x();
            lines.push_back(QPolygonF({QPointF(x, plot.top()), QPointF(x, plot.bottom())}));
            if (mark.label) {
                obstacles.push_back(*mark.label);
            }
        }
        legendBox = freeCorner(plot, legendArea, pad * 0.5, lineWidth * 2, lines, obstacles);
        if (!legendBox) {
            plot = plotBelow(titlesBottom + legendArea.height() + pad * 0.5);
            legendBox = QRectF(QPointF(plot.left(), titlesBottom), legendArea);
        }
    }
    const auto xOf = [&](double level) {
        return pointOn(plot, xAxis, yAxis, level, yAxis.min).x();
    };
    const auto yOf = [&](double value) { return pointOn(plot, xAxis, yAxis, 1.0, value).y(); };

    // Title and the line under it.
    painter.setPen(kText);
    painter.setFont(fonts.title);
    const QString title =
        titleMetrics.elidedText(qt(curve.title), Qt::ElideMiddle, size.width() - 2 * pad);
    painter.drawText(QPointF(pad, pad + titleMetrics.ascent()), title);
    painter.setFont(fonts.text);
    painter.drawText(
        QPointF(pad, pad + titleMetrics.height() + textMetrics.ascent()),
        textMetrics.elidedText(subtitleOf(curve, hidden), Qt::ElideRight, size.width() - 2 * pad));

    painter.fillRect(plot, kPlotBackground);

    // Grid, ticks and tick labels.
    painter.setPen(QPen(kGrid, 1.0));
    for (double tick : yAxis.ticks) {
        painter.drawLine(QPointF(plot.left(), yOf(tick)), QPointF(plot.right(), yOf(tick)));
    }
    for (double tick : xAxis.ticks) {
        painter.drawLine(QPointF(xOf(tick), plot.top()), QPointF(xOf(tick), plot.bottom()));
    }
    painter.setPen(QPen(kAxis, 1.2));
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    for (double tick : yAxis.ticks) {
        const double y = yOf(tick);
        painter.drawLine(QPointF(plot.left() - tickLength, y), QPointF(plot.left(), y));
        const QString label = qt(tickLabel(tick));
        painter.drawText(
            QPointF(plot.left() - tickLength - 4 - textMetrics.horizontalAdvance(label),
                    y + textMetrics.ascent() / 2 - 1),
            label);
    }
    for (double tick : xAxis.ticks) {
        const double x = xOf(tick);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tickLength));
        const QString label = qt(tickLabel(tick));
        painter.drawText(QPointF(x - textMetrics.horizontalAdvance(label) / 2,
                                 plot.bottom() + tickLength + 2 + textMetrics.ascent()),
                         label);
    }

    // Axis titles.
    const QString xTitle = QStringLiteral("Level");
    painter.drawText(QPointF(plot.center().x() - textMetrics.horizontalAdvance(xTitle) / 2,
                             size.height() - pad * 0.6 - textMetrics.descent()),
                     xTitle);
    const QString yTitle =
        curve.logarithmic ? QStringLiteral("Experience (log scale)") : QStringLiteral("Experience");
    painter.save();
    painter.translate(pad + textMetrics.ascent(),
                      plot.center().y() + textMetrics.horizontalAdvance(yTitle) / 2);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), yTitle);
    painter.restore();

    // The final level has no experience: a dashed line marks where each table ends.
    for (const FinalMark& mark : finalMarks(curve, plot, xAxis, textMetrics)) {
        const double x = xOf(mark.level);
        painter.setPen(QPen(kFinal, 1.2, Qt::DashLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        if (mark.label) {
            painter.setPen(kFinal);
            painter.drawText(QPointF(mark.label->left(), plot.top() + textMetrics.ascent() + 2),
                             QStringLiteral("final"));
        }
    }

    if (values.empty()) {
        painter.setPen(kText);
        const bool none = std::all_of(curve.series.begin(), curve.series.end(),
                                      [](const Series& series) { return series.points.empty(); });
        const QString note = none ? QStringLiteral("No level carries experience")
                                  : QStringLiteral("No experience above 0 to show");
        painter.drawText(plot, Qt::AlignCenter, note);
    }

    painter.save();
    painter.setClipRect(plot.adjusted(-4, -4, 4, 4));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& points = shown[i];
        if (points.empty()) {
            continue;
        }
        const SeriesStyle style = seriesStyle(i);
        QPainterPath line;
        line.moveTo(xOf(points.front().level), yOf(points.front().experience));
        for (std::size_t k = 1; k < points.size(); ++k) {
            line.lineTo(xOf(points[k].level), yOf(points[k].experience));
        }
        if (shown.size() == 1) {
            // One table: shade down to 0, or to the bottom of a logarithmic scale.
            const double baseline =
                curve.logarithmic ? plot.bottom() : yOf(std::max(0.0, yAxis.min));
            QPainterPath area = line;
            area.lineTo(xOf(points.back().level), baseline);
            area.lineTo(xOf(points.front().level), baseline);
            area.closeSubpath();
            painter.fillPath(area, kCurveFill);
        }
        painter.setPen(seriesPen(style, lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
        if (points.size() <= kMaxMarkedPoints) {
            painter.setBrush(style.colour);
            painter.setPen(Qt::NoPen);
            for (const CurvePoint& point : points) {
                drawMarker(painter, style.marker, QPointF(xOf(point.level), yOf(point.experience)),
                           lineWidth * 1.4);
            }
        }
    }
    painter.restore();

    if (legendBox) {
        drawLegend(painter, *legendBox, entries, fonts.text, lineWidth);
    }
}

Result<void> writeCurve(const Curve& given, const QSize& size, const std::string& path) {
    // No control character reaches the picture (XML forbids most of them in
    // an SVG): the title and the labels as the terminal shows them.
    Curve curve = given;
    curve.title = shownText(curve.title);
    for (Series& series : curve.series) {
        series.label = shownText(series.label);
    }
    const QString target = qt(path);
    const bool svg = target.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    if (!svg && !target.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        return Error{"cannot write " + shownName(path) + ": the name must end in .png or .svg"};
    }

    QByteArray encoded;
    QBuffer file(&encoded);
    file.open(QIODevice::WriteOnly);
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setResolution(96); // so that viewers show it at its size in pixels
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        // The generator writes the title into the document as it stands: escape it.
        generator.setTitle(qt(curve.title).toHtmlEscaped());
        generator.setDescription(QStringLiteral("Experience per level"));
        QPainter painter(&generator);
        drawCurve(painter, size, curve);
    } else {
        QImage image(size, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            drawCurve(painter, size, curve);
        }
        if (!image.save(&file, "PNG")) {
            return Error{"cannot write " + shownName(path) + ": the PNG could not be encoded"};
        }
    }
    return expdat::writeFileAtomically(path, encoded);
}

} // namespace lxe::cli

/*
 * Draws an experience-per-level curve with Qt and saves it as PNG or SVG. writeCurve chooses the
 * format from the file name, has drawCurve paint into an in-memory buffer, and hands the encoded
 * bytes to writeFileAtomically. drawCurve keeps the points the scale can show and builds the x
 * axis with levelAxis and the y axis with linearAxis or logAxis. It sizes the margins by measuring
 * tick labels in fonts scaled to the image, then draws the title, grid, ticks, axis titles,
 * final-level marker, shaded area, line and dots. fractionOn maps every axis value to a pixel.
 */
#include "curvechart.h"

#include "expdatfile.h"
#include "levelrows.h"
#include "numbertext.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QSvgGenerator>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace lxe::cli {

namespace {

const QColor kBackground(255, 255, 255);
const QColor kPlotBackground(250, 250, 252);
const QColor kGrid(222, 224, 230);
const QColor kAxis(70, 70, 78);
const QColor kText(34, 34, 40);
const QColor kCurve(31, 111, 178);
// The curve colour with alpha 38, so the shading under the line stays translucent.
const QColor kCurveFill(31, 111, 178, 38);
const QColor kFinal(176, 58, 46);

// Above this many levels the points are left out and only the line is drawn.
constexpr std::size_t kMaxMarkedPoints = 120;

// 1, 2 or 5 times a power of ten, the smallest such step at or above `raw`.
double niceStep(double raw) {
    // raw must be positive, since log10 of 0 or less is not finite; every caller in this file
    // passes a positive span. raw 37 gives power 10 and fraction 3.7, hence 5 and a step of 50;
    // raw 0.9 gives power 0.1 and fraction 9, hence 10 and a step of 1.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double nice = fraction <= 1.0   ? 1.0
                        : fraction <= 2.0 ? 2.0
                        : fraction <= 5.0 ? 5.0
                                          : 10.0;
    return nice * power;
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

double fractionOn(const Axis& axis, double value) {
    if (axis.logarithmic) {
        // 0 at axis.min and 1 at axis.max; a logarithmic axis measures log10 distance, so on 1 to
        // 1000 the value 10 maps to 1/3. The axis builders guarantee that min is less than max.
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
    // The base pixel size is the smaller of the width and 1.6 times the height, divided by 58 and
    // clamped to 9 to 32. For 1200x800 this gives about 20.7, so text is 21 px and the title 27
    // px.
    const double base =
        std::clamp(std::min<double>(size.width(), size.height() * 1.6) / 58.0, 9.0, 32.0);
    Fonts fonts{QFont(QStringLiteral("DejaVu Sans")), QFont(QStringLiteral("DejaVu Sans"))};
    fonts.text.setPixelSize(static_cast<int>(std::lround(base)));
    fonts.title.setPixelSize(static_cast<int>(std::lround(base * 1.3)));
    fonts.title.setBold(true);
    return fonts;
}

QString subtitleOf(const Curve& curve, int hidden) {
    QString text = QStringLiteral("LevelMax %1").arg(curve.levelMax);
    if (!curve.points.empty()) {
        text += QStringLiteral(" \u00b7 levels %1 to %2")
                    .arg(curve.points.front().level)
                    .arg(curve.points.back().level);
    }
    text += curve.logarithmic ? QStringLiteral(" \u00b7 logarithmic scale")
                              : QStringLiteral(" \u00b7 linear scale");
    if (hidden > 0) {
        text += QStringLiteral(" \u00b7 %1 level(s) at or below 0 not shown").arg(hidden);
    }
    return text;
}

} // namespace

Axis linearAxis(double low, double high, int tickCount) {
    // An empty or inverted range is widened to one unit, which keeps the step positive.
    if (!(high > low)) {
        high = low + 1.0;
    }
    // linearAxis(0, 950, 6): raw 158.3 becomes a step of 200, min 0 and max 1000, so five steps
    // give ticks 0, 200 and so on up to 1000. lround absorbs floating error in the step count.
    const double step = niceStep((high - low) / std::max(tickCount, 1));
    Axis axis;
    axis.min = std::floor(low / step) * step;
    axis.max = std::ceil(high / step) * step;
    const auto steps = static_cast<int>(std::lround((axis.max - axis.min) / step));
    for (int k = 0; k <= steps; ++k) {
        axis.ticks.push_back(axis.min + k * step);
    }
    return axis;
}

Axis levelAxis(int lastLevel) {
    Axis axis;
    axis.min = 1.0;
    // The axis always spans at least 1 to 2. For lastLevel 60 the step is 10 and the first
    // multiple is 10, at least 1+7.5, so the ticks are 1, 10, 20 and so on to 60. For lastLevel 5
    // the step is 1 and the first multiple is 1 itself, so level 1 is not added twice.
    axis.max = std::max(lastLevel, 2);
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
    // low must be positive; drawCurve passes only experience above 0. From 5 to 50 the decades run
    // 0 to 2, giving ticks 1, 2, 5, 10, 20, 50 and 100. Equal low and high, such as 100 and 100,
    // are widened to one decade.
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
    // Wide ranges label at most about eleven decades: 25 decades give a step of 3. k then stops at
    // the last multiple of that step that is not past highDecade.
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

std::string tickLabel(double value) {
    constexpr std::array<std::pair<double, const char*>, 5> units{
        {{1e15, "P"}, {1e12, "T"}, {1e9, "G"}, {1e6, "M"}, {1e3, "k"}}};
    // Units are tried largest first, so 2500000 is divided by 1e6 and gets "M". Values below 1000
    // or at 1e18 and above are formatted unchanged.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e3 && magnitude < 1e18) {
        for (const auto& [unit, suffix] : units) {
            if (magnitude >= unit) {
                return formatNumber(value / unit, kDecimalSeparator) + suffix;
            }
        }
    }
    return formatNumber(value, kDecimalSeparator);
}

void drawCurve(QPainter& painter, const QSize& size, const Curve& curve) {
    const Fonts fonts = fontsFor(size);
    const QFontMetricsF textMetrics(fonts.text, painter.device());
    const QFontMetricsF titleMetrics(fonts.title, painter.device());
    const double pad = textMetrics.height();
    const double tickLength = pad * 0.35;

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, size.width(), size.height()), kBackground);

    // The points the scale can show: a logarithmic scale has no place for 0 or less.
    std::vector<CurvePoint> points;
    for (const CurvePoint& point : curve.points) {
        if (!curve.logarithmic || point.experience > 0.0) {
            points.push_back(point);
        }
    }
    // Counts the levels left out of a logarithmic scale, which the subtitle reports.
    const int hidden = static_cast<int>(curve.points.size() - points.size());

    Axis xAxis = levelAxis(curve.levelMax);
    Axis yAxis;
    if (points.empty()) {
        // Placeholder axes, so the grid and frame still draw around the empty-plot note.
        yAxis = curve.logarithmic ? logAxis(1.0, 10.0) : linearAxis(0.0, 1.0, 5);
    } else {
        const auto [lowest, highest] = std::minmax_element(
            points.begin(), points.end(),
            [](const CurvePoint& a, const CurvePoint& b) { return a.experience < b.experience; });
        yAxis = curve.logarithmic
                    ? logAxis(lowest->experience, highest->experience)
                    : linearAxis(std::min(0.0, lowest->experience), highest->experience, 6);
    }

    // Margins around the plot: title above, tick labels and axis titles left and below.
    double widestYLabel = 0.0;
    for (double tick : yAxis.ticks) {
        widestYLabel = std::max(widestYLabel, textMetrics.horizontalAdvance(qt(tickLabel(tick))));
    }
    // The left margin holds the padding, the rotated y title, half a pad, the widest y label, a
    // tick and a 4 px gap. This is why the labels are measured before the plot rectangle exists.
    const double left = pad + textMetrics.height() + pad * 0.5 + widestYLabel + tickLength + 4;
    const double top = pad + titleMetrics.height() + textMetrics.height() + pad;
    const double bottom = tickLength + 4 + textMetrics.height() * 2 + pad;
    // Leaves room for half of a four-digit label centred on the last x tick.
    const double right = pad * 1.5 + textMetrics.horizontalAdvance(QStringLiteral("0000")) / 2;
    // At least 1 px each way, so a tiny image still gives fractionOn a nonzero width and height.
    const QRectF plot(left, top, std::max(1.0, size.width() - left - right),
                      std::max(1.0, size.height() - top - bottom));
    const auto xOf = [&](double level) {
        return plot.left() + fractionOn(xAxis, level) * plot.width();
    };
    const auto yOf = [&](double value) {
        return plot.bottom() - fractionOn(yAxis, value) * plot.height();
    };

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
    // Moves the origin to the left margin, half the title's length below the plot centre, then
    // rotates so the title reads bottom to top, centred on the plot. save and restore undo the
    // transform.
    painter.translate(pad + textMetrics.ascent(),
                      plot.center().y() + textMetrics.horizontalAdvance(yTitle) / 2);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), yTitle);
    painter.restore();

    // The final level has no experience: a dashed line marks where the table ends.
    if (curve.levelMax >= 2) {
        const double x = xOf(curve.levelMax);
        painter.setPen(QPen(kFinal, 1.2, Qt::DashLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QString label = QStringLiteral("final");
        painter.setPen(kFinal);
        painter.drawText(QPointF(x - textMetrics.horizontalAdvance(label) - 4,
                                 plot.top() + textMetrics.ascent() + 2),
                         label);
    }

    if (points.empty()) {
        painter.setPen(kText);
        // Tells apart a curve with no points from one whose points were all hidden by the
        // logarithmic scale; drawing stops before the clip is set.
        const QString note = curve.points.empty() ? QStringLiteral("No level carries experience")
                                                  : QStringLiteral("No experience above 0 to show");
        painter.drawText(plot, Qt::AlignCenter, note);
        return;
    }

    painter.save();
    // The clip extends 4 px past the plot on each side, so marks at the edges are cut only beyond
    // that margin.
    painter.setClipRect(plot.adjusted(-4, -4, 4, 4));
    QPainterPath line;
    line.moveTo(xOf(points.front().level), yOf(points.front().experience));
    for (std::size_t i = 1; i < points.size(); ++i) {
        line.lineTo(xOf(points[i].level), yOf(points[i].experience));
    }
    // Shade down to 0, or to the bottom of a logarithmic scale.
    const double baseline = curve.logarithmic ? plot.bottom() : yOf(std::max(0.0, yAxis.min));
    QPainterPath area = line;
    area.lineTo(xOf(points.back().level), baseline);
    area.lineTo(xOf(points.front().level), baseline);
    area.closeSubpath();
    painter.fillPath(area, kCurveFill);

    // The line widens with the image: 1000 px tall gives 4, anything below 500 gives 2.
    const double lineWidth = std::max(2.0, size.height() / 250.0);
    painter.setPen(QPen(kCurve, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    if (points.size() <= kMaxMarkedPoints) {
        painter.setBrush(kCurve);
        painter.setPen(Qt::NoPen);
        const double radius = lineWidth * 1.4;
        for (const CurvePoint& point : points) {
            painter.drawEllipse(QPointF(xOf(point.level), yOf(point.experience)), radius, radius);
        }
    }
    painter.restore();
}

Result<void> writeCurve(const Curve& curve, const QSize& size, const std::string& path) {
    const QString target = qt(path);
    // The suffix test ignores case, and a name ending in neither suffix is refused before anything
    // is drawn.
    const bool svg = target.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    if (!svg && !target.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        return Error{"cannot write " + path + ": the name must end in .png or .svg"};
    }

    // Both formats are encoded into memory first, so the file is written only once encoding has
    // succeeded.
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
        // Painting on the generator ends when this painter is destroyed at the end of the branch,
        // before encoded is used.
        QPainter painter(&generator);
        drawCurve(painter, size, curve);
    } else {
        QImage image(size, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            drawCurve(painter, size, curve);
        }
        if (!image.save(&file, "PNG")) {
            return Error{"cannot write " + path + ": the PNG could not be encoded"};
        }
    }
    return expdat::writeFileAtomically(path, encoded);
}

} // namespace lxe::cli

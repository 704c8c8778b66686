#include "curvechart.h"

#include "expdatfile.h"
#include "utf8text.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgGenerator>

namespace lxe::cli {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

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

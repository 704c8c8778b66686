// The panel's picture is the window's from 17 px down, so the shown panel
// meets the window's picture without a seam, and every label on the panel
// stays readable on it. The window paints images/window.jpg, decoded when the
// program is built, from its first frame on and without an image plugin.

#include "form1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using lxe::app::Form1;

class TestPanelPicture : public QObject {
    Q_OBJECT

private slots:
    void firstFrameShowsTheJpegWithoutAnImagePlugin();
    void panelIsTheWindowsPictureFromItsTop_data();
    void panelIsTheWindowsPictureFromItsTop();
    void labelsReadOnThePicture_data();
    void labelsReadOnThePicture();
};

namespace {

// The mean of |a - b| over the red, green and blue of every pixel in `rows`.
double meanDifference(const QImage& a, const QImage& b, int aTop, int bTop, int rows) {
    double sum = 0.0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, aTop + y);
            const QColor q = b.pixelColor(x, bTop + y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                   std::abs(p.blue() - q.blue());
        }
    }
    return sum / (3.0 * rows * a.width());
}

// Relative luminance of an sRGB colour, as the contrast ratio is defined on it.
double luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The image plugins this program has loaded, from its memory map.
QStringList loadedImagePlugins() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList plugins;
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            if (line.contains("/imageformats/") && !plugins.contains(QString(line))) {
                plugins << QString(line);
            }
        }
    }
    return plugins;
}

} // namespace

void TestPanelPicture::firstFrameShowsTheJpegWithoutAnImagePlugin() {
    QTemporaryDir dir;
    Form1 form(dir.path());
    // The first frame, before any event has been handled.
    const QImage frame = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(frame.size(), QSize(470, 352));
    QCOMPARE(loadedImagePlugins(), QStringList());

    // The same pixels as the JPEG file decoded now (the labels at the top aside).
    const QString jpeg = QStringLiteral(LXE_WINDOW_JPEG);
    const QImage source = QImage(jpeg).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(source.size(), frame.size());
    const int top = 17;
    const double difference = meanDifference(frame, source, top, top, frame.height() - top);
    QVERIFY2(difference == 0.0, qPrintable(QString::number(difference)));
}

void TestPanelPicture::panelIsTheWindowsPictureFromItsTop_data() {
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("rows");
    QTest::newRow("the seam at y = 17") << 0 << 3;
    QTest::newRow("the whole panel") << 0 << 335;
    QTest::newRow("the bottom edge") << 330 << 5;
}

void TestPanelPicture::panelIsTheWindowsPictureFromItsTop() {
    QFETCH(int, firstRow);
    QFETCH(int, rows);
    QTemporaryDir dir;
    Form1 form(dir.path());
    const QImage window = form.picture().toImage();
    const QImage panel = form.Picture1->picture().toImage();
    QCOMPARE(panel.width(), window.width());
    const int panelTop = form.Picture1->geometry().top();
    QCOMPARE(panelTop, 17);
    // Both are JPEG files: a few levels of compression noise, no dimming.
    const double difference = meanDifference(panel, window, firstRow, panelTop + firstRow, rows);
    QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));
}

void TestPanelPicture::labelsReadOnThePicture_data() {
    QTest::addColumn<QString>("label");
    for (const char* name : {"Label1", "Label2", "Label3", "Label4"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void TestPanelPicture::labelsReadOnThePicture() {
    QFETCH(QString, label);
    QTemporaryDir dir;
    Form1 form(dir.path());
    auto* widget = form.Picture1->findChild<QLabel*>(label);
    QVERIFY(widget);
    const QImage panel = form.Picture1->picture().toImage();
    const QColor text = widget->palette().color(QPalette::WindowText);

    // Against the mean colour under the label's box, and against nearly every
    // pixel under it (a star may shine through a letter or two).
    const QRect box = widget->geometry();
    double red = 0.0, green = 0.0, blue = 0.0;
    int below = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor pixel = panel.pixelColor(x, y);
            red += pixel.redF();
            green += pixel.greenF();
            blue += pixel.blueF();
            if (contrast(text, pixel) < 4.5) {
                ++below;
            }
        }
    }
    const double count = double(box.width()) * box.height();
    const QColor mean =
        QColor::fromRgbF(float(red / count), float(green / count), float(blue / count));
    const double ratio = contrast(text, mean);
    qInfo("%s: %.1f:1 on the mean colour %s, %d of %d pixels below 4.5:1", qPrintable(label), ratio,
          qPrintable(mean.name()), below, int(count));
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    QVERIFY2(below <= count / 100, qPrintable(QString::number(below)));
}

QTEST_MAIN(TestPanelPicture)
#include "tst_panelpicture.moc"

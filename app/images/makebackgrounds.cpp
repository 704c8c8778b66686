// Draws the editor's background picture: a dusk valley with a keep on a hill.
// window.jpg fills the 470 x 352 window; the panel shows the same picture from
// 17 pixels down (where the panel sits), so that it matches the window's
// picture around it. The scene is dark wherever a panel label stands, so their
// light text reads well on it undimmed. The build decodes window.jpg into the
// pixels the program shows (picturepixels.cpp).
//
//   cmake --build build --target make-backgrounds
//   build/app/make-backgrounds app/images
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>

namespace {

constexpr int kWidth = 470;
constexpr int kHeight = 352;

// A ridge line made of a few sine waves, filled down to the bottom edge.
QPainterPath ridge(double base, double amplitude, double phase, double roughness) {
    QPainterPath path(QPointF(0, kHeight));
    for (int x = 0; x <= kWidth; x += 2) {
        const double t = x / double(kWidth);
        const double y = base - amplitude * (0.55 * std::sin(t * 6.1 + phase) +
                                             0.30 * std::sin(t * 13.7 + phase * 1.7) +
                                             roughness * std::sin(t * 41.0 + phase * 3.1));
        path.lineTo(x, y);
    }
    path.lineTo(kWidth, kHeight);
    path.closeSubpath();
    return path;
}

QImage drawScene() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kHeight * 0.7);
    sky.setColorAt(0.0, QColor(18, 22, 58));
    sky.setColorAt(0.55, QColor(92, 54, 104));
    sky.setColorAt(1.0, QColor(236, 138, 74));
    p.fillRect(image.rect(), sky);

    QRandomGenerator stars(7);
    for (int i = 0; i < 90; ++i) {
        const int x = int(stars.bounded(kWidth));
        const int y = int(stars.bounded(kHeight / 3));
        p.setPen(QColor(255, 255, 230, 80 + int(stars.bounded(150))));
        p.drawPoint(x, y);
    }

    QRadialGradient sun(QPointF(330, 190), 70);
    sun.setColorAt(0.0, QColor(255, 236, 170));
    sun.setColorAt(0.25, QColor(255, 196, 110, 220));
    sun.setColorAt(1.0, QColor(255, 150, 80, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(330, 190), 70, 70);

    p.setBrush(QColor(74, 52, 92));
    p.drawPath(ridge(200, 40, 0.3, 0.10));
    p.setBrush(QColor(48, 38, 70));
    p.drawPath(ridge(235, 34, 2.1, 0.08));

    // A keep on the middle hill.
    p.setBrush(QColor(30, 24, 44));
    p.drawRect(QRectF(112, 168, 26, 70));
    p.drawRect(QRectF(100, 196, 52, 42));
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(112 + i * 7, 162, 4, 7));
    }
    p.setBrush(QColor(255, 200, 120));
    p.drawRect(QRectF(122, 182, 4, 7));

    p.setBrush(QColor(28, 30, 40));
    p.drawPath(ridge(285, 22, 4.0, 0.05));
    QLinearGradient ground(0, 290, 0, kHeight);
    ground.setColorAt(0.0, QColor(22, 26, 34));
    ground.setColorAt(1.0, QColor(10, 12, 18));
    p.setBrush(ground);
    p.drawPath(ridge(318, 10, 5.5, 0.2));
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const QImage scene = drawScene();
    return scene.save(out.filePath(QStringLiteral("window.jpg")), "JPG", 88) ? 0 : 1;
}

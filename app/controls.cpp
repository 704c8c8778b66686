#include "controls.h"

#include <QMouseEvent>
#include <QPainter>

namespace lxe::app {

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

PicturePanel::PicturePanel(QWidget* parent)
    : QWidget(parent) {}

void PicturePanel::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

QPixmap PicturePanel::picture() const {
    return QPixmap::fromImage(picture_);
}

void PicturePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

} // namespace lxe::app

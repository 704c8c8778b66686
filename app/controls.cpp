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

void PicturePanel::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PicturePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

} // namespace lxe::app

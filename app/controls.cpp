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

void PicturePanel::setPicture(const QString& fileName) {
    fileName_ = fileName;
    picture_ = QPixmap();
    update();
}

const QPixmap& PicturePanel::picture() const {
    if (picture_.isNull() && !fileName_.isEmpty()) {
        picture_.load(fileName_);
    }
    return picture_;
}

void PicturePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture());
}

} // namespace lxe::app

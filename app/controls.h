#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace lxe::app {

// A label that reports a left click, as the menu-bar labels need.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A borderless container that paints a picture at its top-left corner, as it
// is: a QImage over pixels that are already in the program's memory, never
// decoded or converted when shown.
class PicturePanel : public QWidget {
    Q_OBJECT

public:
    explicit PicturePanel(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    // The picture it paints, copied into a pixmap.
    QPixmap picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

} // namespace lxe::app

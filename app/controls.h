#pragma once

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

// A borderless container that paints a picture at its top-left corner. The
// picture is read from its file when first needed, so a panel that starts
// hidden costs nothing at start-up.
class PicturePanel : public QWidget {
    Q_OBJECT

public:
    explicit PicturePanel(QWidget* parent = nullptr);
    void setPicture(const QString& fileName);
    const QPixmap& picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fileName_;
    mutable QPixmap picture_;
};

} // namespace lxe::app

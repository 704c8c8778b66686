#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <functional>

namespace lxe::app {

// A label that reports a left click, as the menu-bar labels need. A screen
// reader sees it as a button that opens a menu: its press action emits
// activated() once the reader's call has returned.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

    // What a screen reader's press does (queued, as a popup blocks).
    void activateLater();

signals:
    void clicked();
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A control made when it is first used, for controls that start-up does not
// need. It reads as the pointer it stands for (`menu->addAction(...)`,
// `QMenu* menu = Edit`, `menu == Edit`); any such use first calls `make`,
// which makes the control (and the controls made with it) and set()s it.
template <typename Control> class MadeOnFirstUse {
public:
    explicit MadeOnFirstUse(std::function<void()> make)
        : make_(std::move(make)) {}
    MadeOnFirstUse(const MadeOnFirstUse&) = delete;
    MadeOnFirstUse& operator=(const MadeOnFirstUse&) = delete;

    Control* get() const {
        if (control_ == nullptr) {
            make_();
        }
        return control_;
    }
    operator Control*() const { return get(); }
    Control* operator->() const { return get(); }

    bool made() const { return control_ != nullptr; }
    void set(Control* control) { control_ = control; }

private:
    std::function<void()> make_;
    Control* control_ = nullptr;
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

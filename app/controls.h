#pragma once

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProxyStyle>
#include <QWidget>
#include <functional>

namespace lxe::app {

// Sends an event of the window's own to assistive technology (a spin
// button's new description, the Save line's news).
void sendAccessibleEvent(QObject* object, QAccessible::Event type);

// While one lives, `observer` sees each event sendAccessibleEvent sends, as a
// screen reader would receive it; Qt passes events on only while a reader
// listens, and a test has none.
class AccessibleEventWatch {
public:
    using Observer = std::function<void(QObject* object, QAccessible::Event type)>;
    explicit AccessibleEventWatch(Observer observer);
    ~AccessibleEventWatch();
    AccessibleEventWatch(const AccessibleEventWatch&) = delete;
    AccessibleEventWatch& operator=(const AccessibleEventWatch&) = delete;
};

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

// The level list. A screen reader reads each row by its accessible text
// (Qt::AccessibleTextRole) and hears a row as focused only while the list
// itself has the focus; the current row stays current when it has not.
class LevelList : public QListWidget {
    Q_OBJECT

public:
    explicit LevelList(QWidget* parent = nullptr);
};

// A line of news over the panel (a Save's result, the wait for another save's
// lock): light text on a dark plate, so that it reads over any part of the
// picture. A screen reader hears each new text: the line is a status line,
// or an alert while it asks for something (Escape to give up).
class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Shows `text` and has it announced; `details` (the whole paths, say) is
    // its description and tool tip.
    void announce(const QString& text, QAccessible::Role role, const QString& details = {});
    QAccessible::Role role() const { return role_; }

    // The plate behind the text: dark enough that white text on it keeps
    // 4.5:1 over the brightest part of the picture.
    static QColor plateColour();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kPlatePadding = 3;
    QAccessible::Role role_ = QAccessible::StatusBar;
};

// The window's style with a focus ring that shows: a 2-pixel dark ring inside
// the focused button or box, on top of what the base style draws.
class FocusRingStyle : public QProxyStyle {
    Q_OBJECT

public:
    FocusRingStyle();
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

    // The ring's colour: near black, at least 3:1 against a button's face and
    // the light frame the base style draws when nothing has focus.
    static QColor ringColour();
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

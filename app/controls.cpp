/*
 * Gives the window's own controls their accessibility and drawing. sendAccessibleEvent hands each
 * event first to an observer kept in a function-local static, which an AccessibleEventWatch sets
 * and clears, and then to Qt. Every control's constructor calls installControlAccessibles, which
 * registers controlAccessible as a QAccessible factory once per process. That factory picks an
 * interface by class name: a menu button for a ClickableLabel, a list with lazily made rows for
 * LevelList, a window for a top-level PicturePanel, and a role-following status bar for
 * StatusLine. StatusLine paints a dark plate behind its text, and FocusRingStyle draws a ring
 * after the base style on focused buttons and line edits.
 */
#include "controls.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <vector>

namespace lxe::app {

namespace {

// One observer is shared by every watch and every call. An empty std::function tests false, so
// sendAccessibleEvent skips it while no watch has set one.
AccessibleEventWatch::Observer& eventObserver() {
    static AccessibleEventWatch::Observer observer;
    return observer;
}

} // namespace

// The observer sees the event before Qt does, and it sees it whether or not a screen reader is
// listening.
void sendAccessibleEvent(QObject* object, QAccessible::Event type) {
    if (const auto& observer = eventObserver()) {
        observer(object, type);
    }
    QAccessibleEvent event(object, type);
    QAccessible::updateAccessibility(&event);
}

// Replaces whatever observer was set before. A second watch overwrites the first, and destroying
// either one clears the shared observer.
AccessibleEventWatch::AccessibleEventWatch(Observer observer) {
    eventObserver() = std::move(observer);
}

// Clears the shared observer, whichever watch set it.
AccessibleEventWatch::~AccessibleEventWatch() {
    eventObserver() = nullptr;
}

namespace {

// A menu-bar label as assistive technology sees it: a button that opens a
// menu, named by its caption unless given a name of its own.
class MenuLabelAccessible : public QAccessibleWidget {
public:
    explicit MenuLabelAccessible(ClickableLabel* label)
        : QAccessibleWidget(label, QAccessible::ButtonMenu) {}

    // Only an empty Name falls back to the label's caption. An accessible name set on the label
    // wins, and other text kinds come from the base class.
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            text = label()->text();
        }
        return text;
    }

    // Press and show-menu come first, ahead of whatever actions the base widget offers.
    QStringList actionNames() const override {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }

    // Both actions go through the queued activateLater, so the reader's doAction call returns
    // before any menu blocks. Other actions go to the base class.
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() || actionName == showMenuAction()) {
            label()->activateLater();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    // The static_cast holds because controlAccessible makes this interface only for an object that
    // qobject_cast accepts as a ClickableLabel.
    ClickableLabel* label() const { return static_cast<ClickableLabel*>(widget()); }
};

// One row of the level list. Qt's own rows say "focused" for the current
// row whatever has the focus, so that a screen reader could hear two focused
// objects at once; this row is focused only while its list is.
class LevelRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The interface stands for a row number, not for a particular item: after a rebuild, row 3 is
    // whatever item now sits third.
    LevelRowAccessible(LevelList* list, int row)
        : list_(list)
        , row_(row) {}

    // The QPointer turns null when the list is destroyed. A row past the end after the list
    // shrinks becomes invalid rather than being removed from the cache.
    bool isValid() const override { return list_ && row_ < list_->count(); }
    // The row has no QObject of its own; QAccessible knows it only by the id that
    // LevelListAccessible::child registered.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return list_ ? QAccessible::queryAccessibleInterface(list_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    // Answers only Name: the item's AccessibleTextRole (which Form1::nameListRows fills), or the
    // shown text when that role is empty.
    QString text(QAccessible::Text t) const override {
        const QListWidgetItem* item = this->item();
        if (item == nullptr || t != QAccessible::Name) {
            return {};
        }
        const QString name = item->data(Qt::AccessibleTextRole).toString();
        return name.isEmpty() ? item->text() : name;
    }
    void setText(QAccessible::Text, const QString&) override {}

    // visualItemRect is in viewport coordinates; QAccessible wants screen coordinates, so the
    // top-left is mapped through the viewport.
    QRect rect() const override {
        const QListWidgetItem* item = this->item();
        if (item == nullptr) {
            return {};
        }
        const QRect inView = list_->visualItemRect(item);
        return QRect(list_->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    // An invalid row reports only invalid. A valid row is invisible while the list is hidden or
    // its rect misses the viewport's on-screen area, for example when it is scrolled away.
    QAccessible::State state() const override {
        QAccessible::State state;
        const QListWidgetItem* item = this->item();
        if (item == nullptr) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = item->isSelected();
        state.focused = list_->hasFocus() && list_->currentRow() == row_;
        const QRect shown(list_->viewport()->mapToGlobal(QPoint(0, 0)), list_->viewport()->size());
        state.invisible = !list_->isVisible() || !shown.intersects(rect());
        return state;
    }

    // Only the action interface is offered; every other interface type gets nullptr.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    QStringList actionNames() const override { return {setFocusAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // Setting focus makes the row current and then focuses the list, so state() reports this row
    // as focused afterwards. A stale row does nothing.
    void doAction(const QString& actionName) override {
        if (actionName == setFocusAction() && isValid()) {
            list_->setCurrentRow(row_);
            list_->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    // Null whenever isValid fails, so every caller's null check also covers a destroyed list.
    QListWidgetItem* item() const { return isValid() ? list_->item(row_) : nullptr; }

    QPointer<LevelList> list_;
    int row_;
};

// The level list: a list whose children are its rows, child i being row i
// as the view's own focus and selection events number them.
class LevelListAccessible : public QAccessibleWidget {
public:
    explicit LevelListAccessible(LevelList* list)
        : QAccessibleWidget(list, QAccessible::List) {}

    // Drops from QAccessible's cache the row interfaces this list registered, so none outlives the
    // list's own interface.
    ~LevelListAccessible() override {
        for (const QAccessible::Id id : rows_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return list()->count(); }

    // An index outside 0..count-1 gives nullptr. For example, asking first for child 5 grows rows_
    // to six zero ids and registers only row 5; rows 0 to 4 stay 0 until they are asked for.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= list()->count()) {
            return nullptr;
        }
        // Rows are made when first asked for and kept, one per row number,
        // as QAccessible's cache owns them; the list holds 250 rows at most.
        if (static_cast<std::size_t>(index) >= rows_.size()) {
            rows_.resize(static_cast<std::size_t>(index) + 1, 0);
        }
        QAccessible::Id& id = rows_[static_cast<std::size_t>(index)];
        if (id == 0) {
            id = QAccessible::registerAccessibleInterface(new LevelRowAccessible(list(), index));
        }
        return QAccessible::accessibleInterface(id);
    }

    // Searches only rows that were made and still lie within the current count. A row interface
    // left past the end gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < rows_.size() && i < static_cast<std::size_t>(childCount());
             ++i) {
            if (rows_[i] != 0 && QAccessible::accessibleInterface(rows_[i]) == child) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Maps the screen point into the viewport. A point over no item gives nullptr rather than the
    // list itself.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint inView = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = list()->indexAt(inView);
        return index.isValid() ? child(index.row()) : nullptr;
    }

    // Matches LevelRowAccessible::state: there is no focus child unless the list has focus and a
    // current row.
    QAccessibleInterface* focusChild() const override {
        if (!list()->hasFocus() || list()->currentRow() < 0) {
            return nullptr;
        }
        return child(list()->currentRow());
    }

private:
    LevelList* list() const { return static_cast<LevelList*>(widget()); }

    // Mutable because the const child() fills it lazily. Entry i holds row i's cache id, or 0 for
    // a row not yet made.
    mutable std::vector<QAccessible::Id> rows_;
};

// A status line as assistive technology sees it: its role follows what it
// says, its name is its text.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(StatusLine* line)
        : QAccessibleWidget(line, QAccessible::StatusBar) {}

    // Follows the role last passed to StatusLine::announce, so the same widget reads as a status
    // bar or an alert.
    QAccessible::Role role() const override { return static_cast<StatusLine*>(widget())->role(); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return static_cast<StatusLine*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// The classes of this file are known to QAccessible by their class names.
QAccessibleInterface* controlAccessible(const QString& className, QObject* object) {
    // Each branch matches the class name and then confirms the object with qobject_cast. Anything
    // else, including a PicturePanel that is not a window, gets nullptr and is left to Qt's other
    // factories.
    if (className == QLatin1String(ClickableLabel::staticMetaObject.className())) {
        if (auto* label = qobject_cast<ClickableLabel*>(object)) {
            return new MenuLabelAccessible(label);
        }
    } else if (className == QLatin1String(LevelList::staticMetaObject.className())) {
        if (auto* list = qobject_cast<LevelList*>(object)) {
            return new LevelListAccessible(list);
        }
    } else if (className == QLatin1String(PicturePanel::staticMetaObject.className())) {
        // The main window is a frame to assistive technology, not a filler.
        if (auto* panel = qobject_cast<PicturePanel*>(object); panel && panel->isWindow()) {
            return new QAccessibleWidget(panel, QAccessible::Window);
        }
    } else if (className == QLatin1String(StatusLine::staticMetaObject.className())) {
        if (auto* line = qobject_cast<StatusLine*>(object)) {
            return new StatusLineAccessible(line);
        }
    }
    return nullptr;
}

// The static's initialiser runs once per process, so constructing many controls still installs the
// factory only once.
void installControlAccessibles() {
    static const bool installed = [] {
        QAccessible::installFactory(controlAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// The factory is installed before this label can be asked for its interface.
ClickableLabel::ClickableLabel(QWidget* parent)
    : QLabel(parent) {
    installControlAccessibles();
}

// The queued connection emits activated from the event loop, after the caller, such as a screen
// reader's doAction, has returned.
void ClickableLabel::activateLater() {
    QMetaObject::invokeMethod(this, &ClickableLabel::activated, Qt::QueuedConnection);
}

// Only a left-button release that ends inside the label counts as a click. Pressing and then
// releasing outside emits nothing, and QLabel still handles the release.
void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

LevelList::LevelList(QWidget* parent)
    : QListWidget(parent) {
    installControlAccessibles();
}

// The margin equals the plate padding, so the text sits inside the plate that paintEvent draws.
StatusLine::StatusLine(QWidget* parent)
    : QLabel(parent) {
    installControlAccessibles();
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setMargin(kPlatePadding);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
}

// The role is stored and the text set before NameChanged is sent, so a reader querying on that
// event gets the new role and words. show and raise put the line above its siblings, and repaint
// paints now rather than at the next pass of the event loop.
void StatusLine::announce(const QString& text, QAccessible::Role role, const QString& details) {
    role_ = role;
    setText(text);
    setAccessibleDescription(details);
    setToolTip(details);
    show();
    raise();
    sendAccessibleEvent(this, QAccessible::NameChanged);
    // An alert is said at once, whatever has the focus.
    if (role == QAccessible::AlertMessage) {
        sendAccessibleEvent(this, QAccessible::Alert);
    }
    repaint();
}

// An empty text gets no plate. With padding 3 the text's wrapped bounding box is measured inside
// the contents rect shrunk by 3, grown by 3 on each side, clipped to the widget and rounded with
// radius 3. QLabel then draws the text over it.
void StatusLine::paintEvent(QPaintEvent* event) {
    if (!text().isEmpty()) {
        // The plate covers the text, not the whole box, so that the picture
        // shows around it.
        const QRect inside =
            contentsRect().adjusted(kPlatePadding, kPlatePadding, -kPlatePadding, -kPlatePadding);
        const QRect words = fontMetrics().boundingRect(
            inside, static_cast<int>(alignment()) | Qt::TextWordWrap, text());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plateColour());
        painter.drawRoundedRect(
            words.adjusted(-kPlatePadding, -kPlatePadding, kPlatePadding, kPlatePadding)
                .intersected(rect()),
            3, 3);
    }
    QLabel::paintEvent(event);
}

// An alpha of 225 of 255 leaves the plate slightly translucent over the picture.
QColor StatusLine::plateColour() {
    return QColor(24, 24, 24, 225);
}

// Over a style of the application's own kind (a proxy given no style would
// take the platform's default, whatever the application was started with).
FocusRingStyle::FocusRingStyle()
    : QProxyStyle(QApplication::style()->name()) {}

QColor FocusRingStyle::ringColour() {
    return QColor(0x14, 0x14, 0x14);
}

namespace {

// save and restore keep the painter as the base style left it. Antialiasing is off so the ring
// falls on whole pixels.
void drawRing(QPainter* painter, const QRect& area) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    QPen pen(FocusRingStyle::ringColour());
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    // A 2-pixel pen straddles its line: the ring lies on pixels 1 and 2 in from the edge.
    painter->drawRect(area.adjusted(2, 2, -1, -1));
    painter->restore();
}

} // namespace

// The base style draws first, so the ring lies on top of it, and only while the option's state
// carries focus.
void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && (option->state & State_HasFocus)) {
        drawRing(painter, option->rect);
    }
}

// The same ring is drawn on a focused line edit's panel.
void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_PanelLineEdit && (option->state & State_HasFocus)) {
        drawRing(painter, option->rect);
    }
}

PicturePanel::PicturePanel(QWidget* parent)
    : QWidget(parent) {
    installControlAccessibles();
}

// update only schedules the repaint; the image is painted at the next paint event.
void PicturePanel::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

// Converts on each call; nothing is cached.
QPixmap PicturePanel::picture() const {
    return QPixmap::fromImage(picture_);
}

// No scaling or clipping to the picture: any area the image does not cover keeps the widget's
// background.
void PicturePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

} // namespace lxe::app

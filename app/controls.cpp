#include "controls.h"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

namespace lxe::app {

namespace {

// A menu-bar label as assistive technology sees it: a button that opens a
// menu, named by its caption unless given a name of its own.
class MenuLabelAccessible : public QAccessibleWidget {
public:
    explicit MenuLabelAccessible(ClickableLabel* label)
        : QAccessibleWidget(label, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            text = label()->text();
        }
        return text;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction() || actionName == showMenuAction()) {
            label()->activateLater();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    ClickableLabel* label() const { return static_cast<ClickableLabel*>(widget()); }
};

QAccessibleInterface* menuLabelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(ClickableLabel::staticMetaObject.className())) {
        if (auto* label = qobject_cast<ClickableLabel*>(object)) {
            return new MenuLabelAccessible(label);
        }
    }
    return nullptr;
}

} // namespace

ClickableLabel::ClickableLabel(QWidget* parent)
    : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(menuLabelAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void ClickableLabel::activateLater() {
    QMetaObject::invokeMethod(this, &ClickableLabel::activated, Qt::QueuedConnection);
}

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

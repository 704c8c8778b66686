// The program makes the hidden level editor panel once the window's first
// frame is drawn (Form1::PanelTiming::AfterFirstFrame). Whatever makes it (the
// first frame, a menu, a Reload through the menu), the panel must then be the
// one a window made at once has: the same controls, captions, tool tips and
// screen-reader texts, in the language config.cfg chose.

#include "form1.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using lxe::app::Form1;
using lxe::app::Language;

// Each private slot runs as a test; initTestCase runs once before all of them.
class TestForm1Startup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void laterPanelIsTheSamePanel_data();
    void laterPanelIsTheSamePanel();
    void firstFrameIsDrawnWithoutThePanel();
};

namespace {

// The three ways the deferred panel gets made, matching the cases of the switch in
// laterPanelIsTheSamePanel; the data rows carry them as int.
enum class MadeBy { FirstFrame, Menu, EnsurePanel };

// Everything a person or a screen reader can tell of one control, in order.
QStringList describePanel(const Form1& form) {
    QStringList lines;
    // Without a panel the description is empty, so it only says something once Picture1 exists.
    if (form.Picture1 == nullptr) {
        return lines;
    }
    // findChildren searches every descendant in the order they were made, so two panels compare
    // equal only if their controls were also made in the same order.
    const auto widgets = form.Picture1->findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            text = label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            text = button->text();
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            text = edit->text();
        }
        const QRect g = widget->geometry();
        // The first arg call fills %1 and %2, each later one the lowest placeholder left, giving
        // one line per control with its class, name, geometry, text, tip, accessible texts, font
        // and visibility.
        lines << QStringLiteral("%1 %2 %3,%4 %5x%6 [%7] tip[%8] name[%9] desc[%10] font[%11] %12")
                     .arg(QString::fromLatin1(widget->metaObject()->className()),
                          widget->objectName())
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height())
                     .arg(text, widget->toolTip(), widget->accessibleName(),
                          widget->accessibleDescription(), widget->font().toString())
                     .arg(widget->isVisibleTo(form.Picture1) ? QStringLiteral("shown")
                                                             : QStringLiteral("hidden"));
    }
    lines << QStringLiteral("panel hidden: %1, name [%2]")
                 .arg(form.Picture1->isHidden())
                 .arg(form.Picture1->accessibleName());
    // The keyboard's order through the panel's controls.
    QWidget* next = form.Text1;
    // The focus chain loops back on itself, so ten steps from Text1 cap the walk.
    for (int i = 0; i < 10 && next != nullptr; ++i) {
        lines << QStringLiteral("tab %1").arg(next->objectName());
        next = next->nextInFocusChain();
    }
    return lines;
}

} // namespace

// HOME and XDG_CONFIG_HOME point at an empty folder so no config outside the test folder reaches
// the windows; the static QTemporaryDir lives until the program exits.
void TestForm1Startup::initTestCase() {
    // config.cfg only from each test's program folder.
    static QTemporaryDir emptyHome;
    qputenv("XDG_CONFIG_HOME", emptyHome.path().toUtf8());
    qputenv("HOME", emptyHome.path().toUtf8());
}

void TestForm1Startup::laterPanelIsTheSamePanel_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<int>("madeBy");
    QTest::addColumn<int>("language");
    // /nowhere is a server path the later Reload cannot use, so both windows must report the same
    // failure.
    const QByteArray english = "server path = /nowhere\r\nlangue = en\r\n";
    const QByteArray french = "server path = /nowhere\r\nlangue = fr\r\n";
    const QByteArray none = "server path = /nowhere\r\n";
    const auto english_ = static_cast<int>(Language::English);
    const auto french_ = static_cast<int>(Language::French);
    const auto firstFrame = static_cast<int>(MadeBy::FirstFrame);
    const auto menu = static_cast<int>(MadeBy::Menu);
    const auto ensure = static_cast<int>(MadeBy::EnsurePanel);
    QTest::newRow("English, first frame") << english << firstFrame << english_;
    QTest::newRow("French, first frame") << french << firstFrame << french_;
    // With no langue key at all, the row expects French.
    QTest::newRow("no language, first frame") << none << firstFrame << french_;
    QTest::newRow("English, menu before the first frame") << english << menu << english_;
    QTest::newRow("French, menu before the first frame") << french << menu << french_;
    QTest::newRow("English, asked for") << english << ensure << english_;
}

// atOnce uses the default timing, later defers its panel. After Form_Load, later has no Picture1
// yet but already has its language, title and Label5[1] caption, so only the panel is deferred.
void TestForm1Startup::laterPanelIsTheSamePanel() {
    QFETCH(QByteArray, config);
    QFETCH(int, madeBy);
    QFETCH(int, language);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("program")));
    QFile file(dir.filePath(QStringLiteral("program/config.cfg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(config);
    file.close();
    QStringList messages;

    Form1 atOnce(dir.filePath(QStringLiteral("program")));
    atOnce.setReporter([&](const QString& message) { messages << message; });
    atOnce.Form_Load();

    Form1 later(dir.filePath(QStringLiteral("program")), nullptr,
                Form1::PanelTiming::AfterFirstFrame);
    later.setReporter([&](const QString& message) { messages << message; });
    later.Form_Load();
    QVERIFY(later.Picture1 == nullptr);
    QCOMPARE(static_cast<int>(later.language()), language);
    QCOMPARE(later.windowTitle(), atOnce.windowTitle());
    QCOMPARE(later.Label5[1]->text(), atOnce.Label5[1]->text());

    switch (static_cast<MadeBy>(madeBy)) {
    case MadeBy::FirstFrame:
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        QTRY_VERIFY(later.Picture1 != nullptr);
        break;
    case MadeBy::Menu:
        // Reading Tools alone, with the window never shown, must already have made the panel, as
        // the next check requires.
        QVERIFY(static_cast<QMenu*>(later.Tools) != nullptr);
        QVERIFY(later.Picture1 != nullptr);
        QCOMPARE(later.Tools->title(), atOnce.Tools->title());
        break;
    case MadeBy::EnsurePanel:
        later.ensurePanel();
        break;
    }
    QVERIFY(later.Picture1 != nullptr);
    QCOMPARE(later.Picture1->parentWidget(), &later);
    QCOMPARE(static_cast<int>(later.language()), language);
    // The whole description, control by control, must match the window made at once.
    QCOMPARE(describePanel(later), describePanel(atOnce));
    QCOMPARE(messages, QStringList{});

    // And it works as the other: a failed Reload says why, in the same words.
    later.Edit_LvlXP_Click();
    atOnce.Edit_LvlXP_Click();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0), messages.at(1));
}

// grab() renders the window before the event loop runs again, so the first frame is drawn without
// a panel; it must equal a window whose panel exists but is hidden.
void TestForm1Startup::firstFrameIsDrawnWithoutThePanel() {
    QTemporaryDir dir;
    Form1 later(dir.path(), nullptr, Form1::PanelTiming::AfterFirstFrame);
    later.setReporter([](const QString&) {});
    later.Form_Load();
    // The first frame, drawn before the event loop has run once more.
    const QImage first = later.grab().toImage();
    QVERIFY(later.Picture1 == nullptr);
    Form1 atOnce(dir.path());
    atOnce.setReporter([](const QString&) {});
    atOnce.Form_Load();
    QCOMPARE(first, atOnce.grab().toImage());
    // The panel follows it in the event loop.
    QTRY_VERIFY(later.Picture1 != nullptr);
    QVERIFY(later.Picture1->isHidden());
}

QTEST_MAIN(TestForm1Startup)
#include "tst_form1startup.moc"

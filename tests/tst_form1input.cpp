// The window against stray input: after a load no number box holds the
// keyboard focus, so a stray key cannot change Level Max or the index unseen
// before a Save; clicks and keys that arrive while a Save runs are dropped.

#include "expdatlayout.h"
#include "fileaccess.h"
#include "form1.h"
#include "loadedwindow.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <optional>

using namespace lxe;
using testfiles::toQt;
using testfiles::writeAll;
using testwindow::LoadedWindow;

// Qt Test runs each private slot as a test; a slot ending in _data adds the rows that QFETCH reads
// in the slot of the same name, so each row runs that test once.
class TestForm1Input : public QObject {
    Q_OBJECT

private slots:
    void loadLeavesFocusOnTheList_data();
    void loadLeavesFocusOnTheList();
    void inputDuringSaveIsDropped();
    void historyKeyReachesTheSave_data();
    void historyKeyReachesTheSave();
    void saveWaitingForALock_data();
    void saveWaitingForALock();
};

// With false the focus is checked right after the load LoadedWindow performs; with true a Save is
// begun while Text1 holds the focus, so the Save itself must move the focus to the list.
void TestForm1Input::loadLeavesFocusOnTheList_data() {
    QTest::addColumn<bool>("viaSave");
    QTest::newRow("after Reload") << false;
    QTest::newRow("after Save") << true;
}

// window.ready must hold first, since every later check reads the loaded window. The Backspace
// goes to whatever has the focus: had Text1 kept it, "150" would lose its last digit and read
// "15".
void TestForm1Input::loadLeavesFocusOnTheList() {
    QFETCH(bool, viaSave);
    LoadedWindow window;
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    if (viaSave) {
        form.Text1->setFocus();
        form.Command4_Click();
    }
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
    QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.List1));
    // A stray Backspace now goes to the list and leaves Level Max as loaded.
    QTest::keyClick(form.focusWidget(), Qt::Key_Backspace);
    QCOMPARE(form.Text1->text(), QStringLiteral("150"));
}

// The posted presses and key sit in the queue until the Save lets events run once. The checks
// afterwards show none took effect: Text3 keeps "100", the backup holds the original bytes and
// entry 1 is halved only once.
void TestForm1Input::inputDuringSaveIsDropped() {
    LoadedWindow window;
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    const QString& file = window.file;
    // Read before the Save, so that the .sav backup can be compared with it; a second Save would
    // have backed up the already halved table instead.
    const QByteArray original = testfiles::readAll(file);
    form.Text2->setText(QStringLiteral("2"));
    form.Text3->setText(QStringLiteral("100"));

    // Waiting when the Save starts, as a double-click and typing would be;
    // the Save lets the window handle its events once, mid-way.
    const auto click = [&](QWidget* target) {
        const QPointF centre = QRectF(target->rect()).center();
        // postEvent queues the event and takes ownership of it, so nothing is delivered until the
        // event loop runs.
        QCoreApplication::postEvent(
            target, new QMouseEvent(QEvent::MouseButtonPress, centre, target->mapToGlobal(centre),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            target, new QMouseEvent(QEvent::MouseButtonRelease, centre, target->mapToGlobal(centre),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    };
    // One queued click on the Save button itself, as a double-click would give, and one on
    // Command2[2].
    click(form.Command4);
    click(form.Command2[2]);
    QCoreApplication::postEvent(form.Text3, new QKeyEvent(QEvent::KeyPress, Qt::Key_7,
                                                          Qt::NoModifier, QStringLiteral("7")));
    // Called directly rather than by a click, so all the queued events are still waiting when the
    // Save starts.
    form.Command4_Click();
    // Delivers whatever the Save left in the queue, so an event it only deferred rather than
    // dropped would still change the boxes before the checks.
    QCoreApplication::processEvents();

    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
    QCOMPARE(form.Text3->text(), QStringLiteral("100"));
    QCOMPARE(form.Text2->text(), QStringLiteral("1"));
    // Saved once with index 2: the backup is the original, not the halved table.
    QCOMPARE(testfiles::readAll(file + QStringLiteral(".sav")), original);
    const auto before =
        lxe::expdat::decodeFile(lxe::expdat::Bytes(original.begin(), original.end()), '.');
    QVERIFY(before.ok());
    // Worked case: an original entry 1 of 251 must now hold floor(251 / 2) = 125.
    QCOMPARE(form.levelTable().value()[1].Xp, std::floor(before.value().table[1].Xp / 2));
}

// Each row pairs a config.cfg text with how many files the .history folder holds after two Saves:
// both, one or none.
void TestForm1Input::historyKeyReachesTheSave_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<int>("versionsAfterTwoSaves");
    QTest::newRow("no history key: the default keeps both") << QByteArray() << 2;
    QTest::newRow("history = 1") << QByteArray("history = 1\r\n") << 1;
    QTest::newRow("history = 0 keeps none") << QByteArray("history = 0\r\n") << 0;
}

// The two Saves use indices 2 and 3, so each writes different bytes and each leaves a version to
// keep or drop.
void TestForm1Input::historyKeyReachesTheSave() {
    QFETCH(QByteArray, config);
    QFETCH(int, versionsAfterTwoSaves);
    LoadedWindow window(config, LoadedWindow::Shown::No);
    QVERIFY(window.ready);
    for (const auto* index : {"2", "3"}) {
        window.form.Text2->setText(QString::fromLatin1(index));
        window.form.Command4_Click();
    }
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.reported()));
    const QDir history(window.file + QStringLiteral(".history"));
    QCOMPARE(history.entryList(QDir::Files).size(), versionsAfterTwoSaves);
}

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    // Returning false lets every paint event go on to the widget, so counting changes nothing it
    // draws.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

} // namespace

// message holds %1 where the file's name goes; an empty message marks the row where the lock is
// freed and the Save goes through.
void TestForm1Input::saveWaitingForALock_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::newRow("English: Escape gives up")
        << QByteArray("langue = en\r\n") << true
        << "Nothing was saved: you stopped waiting for another save of %1 to end; nothing was "
           "changed. Save again to try again.";
    QTest::newRow("French: Escape gives up")
        << QByteArray("langue = fr\r\n") << true
        << "Rien n’a été enregistré : vous avez cessé d’attendre la fin d’un autre enregistrement "
           "de %1 ; rien n’a été modifié. Sauvegardez de nouveau pour réessayer.";
    QTest::newRow("the other save ends: saved")
        << QByteArray("langue = en\r\n") << false << QString();
}

// The lock is held before the Save starts, so Command4_Click waits inside; the timers can only
// fire if that wait keeps the event loop running, and the 300 ms one ends the wait, by Escape or
// by freeing the lock.
void TestForm1Input::saveWaitingForALock() {
    QFETCH(QByteArray, language);
    QFETCH(bool, escape);
    QFETCH(QString, message);
    LoadedWindow window(language);
    QVERIFY(window.ready);
    app::Form1& form = window.form;
    const QString& file = window.file;
    const QStringList& messages = window.messages;
    form.Text2->setText(QStringLiteral("2"));
    const QByteArray original = testfiles::readAll(file);

    // Another save holds the folder's lock.
    auto held = files::FolderLock::acquire(files::openFileFolder(file.toStdString()).value().folder,
                                           std::chrono::milliseconds{0});
    QVERIFY(held.ok());
    // Kept in an optional so the timer can free the lock with reset(), which destroys it, while
    // the Save still waits.
    std::optional<files::FolderLock> otherSave(std::move(held).value());

    PaintCounter painted;
    form.Picture1->installEventFilter(&painted);
    bool waitLineShown = false;
    bool waitCursor = false;
    int paintsWhileWaiting = 0;
    // At 100 ms Picture1 is asked to repaint; a paint counted by 300 ms shows the window still
    // drew during the wait.
    QTimer::singleShot(100, [&] { form.Picture1->update(); });
    // Runs before Command4_Click has returned, so it sees the window in its waiting state.
    QTimer::singleShot(300, [&] {
        // Shown as an alert, so that a screen reader says it at once.
        waitLineShown = form.SaveLine != nullptr && form.SaveLine->isVisible() &&
                        !form.SaveLine->text().isEmpty() &&
                        form.SaveLine->role() == QAccessible::AlertMessage;
        waitCursor = QApplication::overrideCursor() != nullptr &&
                     QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        paintsWhileWaiting = painted.count;
        // Typing while it waits changes nothing.
        QTest::keyClick(form.Text3, Qt::Key_7);
        if (escape) {
            QTest::keyClick(&form, Qt::Key_Escape);
        } else {
            otherSave.reset();
        }
    });
    // Bounds the whole Save: both branches must end it well under 5000 ms, starting from the 300
    // ms timer.
    QElapsedTimer elapsed;
    elapsed.start();
    // The 7 typed mid-wait must leave Text3 exactly as captured here.
    const QString text3 = form.Text3->text();
    form.Command4_Click();

    QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(waitLineShown);
    QVERIFY(waitCursor);
    QVERIFY2(paintsWhileWaiting > 0, "the window did not paint while the Save waited");
    QCOMPARE(form.Text3->text(), text3);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    if (message.isEmpty()) {
        QVERIFY2(messages.isEmpty(), qPrintable(window.reported()));
        // The wait line gave way to what the Save did.
        QCOMPARE(form.SaveLine->role(), QAccessible::StatusBar);
        QVERIFY(form.SaveLine->isVisible());
        QCOMPARE(testfiles::readAll(file + QStringLiteral(".sav")), original);
        QVERIFY(testfiles::readAll(file) != original);
        return;
    }
    // The file as the session names it: config.cfg's server path, then Script/Exp.dat.
    const QString named =
        window.dir.filePath(QStringLiteral("server/")) + QStringLiteral("/Script/Exp.dat");
    QCOMPARE(messages, QStringList{message.arg(named)});
    QCOMPARE(testfiles::readAll(file), original);
    // Giving up writes no backup either, and the index box still shows the unsaved 2.
    QVERIFY(!QFile::exists(file + QStringLiteral(".sav")));
    QCOMPARE(form.Text2->text(), QStringLiteral("2")); // nothing reloaded
    QVERIFY(!form.SaveLine->isVisible());
}

QTEST_MAIN(TestForm1Input)
#include "tst_form1input.moc"

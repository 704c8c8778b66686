// After a load no number box holds the keyboard focus, so a stray key cannot
// change Level Max or the index unseen before a Save.

#include "form1.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace lxe;
using testfiles::toQt;
using testfiles::writeAll;

class TestForm1Focus : public QObject {
    Q_OBJECT

private slots:
    void loadLeavesFocusOnTheList_data();
    void loadLeavesFocusOnTheList();
};

void TestForm1Focus::loadLeavesFocusOnTheList_data() {
    QTest::addColumn<bool>("viaSave");
    QTest::newRow("after Reload") << false;
    QTest::newRow("after Save") << true;
}

void TestForm1Focus::loadLeavesFocusOnTheList() {
    QFETCH(bool, viaSave);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("program")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("server/Script")));
    writeAll(dir.filePath(QStringLiteral("program/config.cfg")),
             "server path = " + dir.filePath(QStringLiteral("server/")).toUtf8() + "\r\n");
    writeAll(dir.filePath(QStringLiteral("server/Script/Exp.dat")),
             toQt(testbytes::simpleFile(150)));

    app::Form1 form(dir.filePath(QStringLiteral("program")));
    QStringList messages;
    form.setReporter([&](const QString& message) { messages << message; });
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Command3_Click();
    if (viaSave) {
        form.Text1->setFocus();
        form.Command4_Click();
    }
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.List1));
    // A stray Backspace now goes to the list and leaves Level Max as loaded.
    QTest::keyClick(form.focusWidget(), Qt::Key_Backspace);
    QCOMPARE(form.Text1->text(), QStringLiteral("150"));
}

QTEST_MAIN(TestForm1Focus)
#include "tst_form1focus.moc"

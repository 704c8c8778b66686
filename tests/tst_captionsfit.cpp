// Every caption of both languages fits its box whole, in the face the window
// actually gets. ctest runs this program once per scale factor (1, 1.25 and
// 2), each in its own process, as QT_SCALE_FACTOR is read at start-up.

#include "form1.h"

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

using lxe::app::Form1;

class TestCaptionsFit : public QObject {
    Q_OBJECT

private slots:
    void scaleFactorInEffect();
    void captionFitsItsBox_data();
    void captionFitsItsBox();
};

namespace {

// The width a caption may take: a label's contents less its margins, a
// button's contents rectangle as its style lays it out.
int roomFor(QWidget* widget) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .width();
    }
    auto* label = qobject_cast<QLabel*>(widget);
    return label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
}

} // namespace

void TestCaptionsFit::scaleFactorInEffect() {
    QTemporaryDir dir;
    Form1 form(dir.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const double expected = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    QCOMPARE(form.devicePixelRatioF(), expected);
}

void TestCaptionsFit::captionFitsItsBox_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("caption");

    const QStringList controls{"Label1",   "Label2",    "Label3",    "Label4",      "Command3",
                               "Command4", "Label5(0)", "Label5(1)", "Command2(0)", "Command2(1)"};
    for (const bool english : {false, true}) {
        for (const QString& control : controls) {
            QTest::newRow(qPrintable(control + (english ? " English" : " French")))
                << control << english << QString();
        }
    }
    // The captions the window starts with, before any language item.
    for (const QString& control : controls) {
        QTest::newRow(qPrintable(control + " at start-up")) << control << false << "start-up";
    }
}

void TestCaptionsFit::captionFitsItsBox() {
    QFETCH(QString, control);
    QFETCH(bool, english);
    QFETCH(QString, caption);

    QTemporaryDir dir;
    Form1 form(dir.path());
    if (caption != "start-up") {
        (english ? form.LngEnu : form.LngFr)->trigger();
    }
    form.Picture1->show();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QWidget* widget = nullptr;
    if (control == "Label5(0)" || control == "Label5(1)") {
        widget = form.Label5[control == "Label5(0)" ? 0 : 1];
    } else if (control.startsWith("Command2")) {
        widget = form.Command2[control == "Command2(0)" ? 0 : 1];
    } else {
        widget = form.findChild<QWidget*>(control);
    }
    QVERIFY2(widget, qPrintable(control));
    const QString text = qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                                       : qobject_cast<QPushButton*>(widget)->text();
    QVERIFY(!text.isEmpty());

    // The face the caption is drawn in, not only the one asked for: a missing
    // font would fall back to a wider one.
    const QFontInfo face(widget->font());
    QCOMPARE(face.family(), QString::fromLatin1(lxe::app::kCaptionFace));

    const QFontMetrics metrics = widget->fontMetrics();
    const int needed = metrics.horizontalAdvance(text);
    const int room = roomFor(widget);
    QVERIFY2(needed <= room, qPrintable(QStringLiteral("\"%1\" needs %2 px in %3 px at scale %4")
                                            .arg(text)
                                            .arg(needed)
                                            .arg(room)
                                            .arg(widget->devicePixelRatioF())));
    QVERIFY2(metrics.height() <= widget->contentsRect().height(),
             qPrintable(QStringLiteral("\"%1\" is %2 px high in %3 px")
                            .arg(text)
                            .arg(metrics.height())
                            .arg(widget->contentsRect().height())));
    qInfo("%s: \"%s\" %d of %d px at scale %.2f", qPrintable(control), qPrintable(text), needed,
          room, widget->devicePixelRatioF());
}

QTEST_MAIN(TestCaptionsFit)
#include "tst_captionsfit.moc"

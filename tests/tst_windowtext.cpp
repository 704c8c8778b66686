// The window's words without Qt: what windowtext gives every front end, in
// the cases the window's own message tests cannot tell apart (byte order
// marks, characters beyond U+FFFF, bytes that are no UTF-8, first letters).

#include "messages.h"
#include "messagetext.h"
#include "showntext.h"
#include "windowmessages.h"

#include <QTest>

using namespace lxe;

class TestWindowText : public QObject {
    Q_OBJECT

private slots:
    void shownText_data();
    void shownText();
    void elidedCountsAsTheToolkitsCount_data();
    void elidedCountsAsTheToolkitsCount();
    void capitalised_data();
    void capitalised();
    void argumentsFilledInOnePass();
    void messageOfAnyBytesIsUtf8();
    void windowKeepsWhatItIsGiven();
};

void TestWindowText::shownText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9") << QByteArray("caf\xC3\xA9");
    QTest::newRow("a byte order mark in front dropped") << QByteArray("\xEF\xBB\xBF"
                                                                      "a")
                                                        << QByteArray("a");
    QTest::newRow("only the first of two") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                         "a")
                                           << QByteArray("\xEF\xBB\xBF"
                                                         "a");
    QTest::newRow("not UTF-8: every byte as Latin-1, the mark too")
        << QByteArray("\xEF\xBB\xBF\xE9") << QByteArray("\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9");
    QTest::newRow("a Latin-1 C1 control as its UTF-8 bytes")
        << QByteArray("a\x85\xE9") << QByteArray("a\\xC2\\x85\xC3\xA9");
    QTest::newRow("a tab and a right-to-left override")
        << QByteArray("a\tb\xE2\x80\xAE") << QByteArray("a\\x09b\\xE2\\x80\\xAE");
}

void TestWindowText::shownText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(windowtext::shownText(bytes.toStdString())), shown);
}

void TestWindowText::elidedCountsAsTheToolkitsCount_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArray>("elided");
    const QByteArray smile = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 code units
    QTest::newRow("at the limit, as it is") << QByteArray("abcdef") << 6 << QByteArray("abcdef");
    QTest::newRow("one over") << QByteArray("abcdefghijk") << 10
                              << QByteArray("abc\xE2\x80\xA6ijk (11 characters)");
    QTest::newRow("an accent is one") << QByteArray("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9") << 4
                                      << QByteArray("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    QTest::newRow("beyond U+FFFF counts two")
        << smile.repeated(3) << 5 << QByteArray("?\xE2\x80\xA6? (6 characters)");
    QTest::newRow("whole where the cut falls between")
        << "ab" + smile + "cdefgh" + smile + "ij" << 12
        << "ab" + smile + "\xE2\x80\xA6" + smile + "ij (14 characters)";
}

void TestWindowText::elidedCountsAsTheToolkitsCount() {
    QFETCH(QByteArray, text);
    QFETCH(int, limit);
    QFETCH(QByteArray, elided);
    QCOMPARE(QByteArray::fromStdString(windowtext::elidedText(text.toStdString(), Language::English,
                                                              static_cast<std::size_t>(limit))),
             elided);
}

void TestWindowText::capitalised_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ASCII") << "impossible"
                           << "Impossible";
    QTest::newRow("Latin-1") << "échec"
                             << "Échec";
    QTest::newRow("y with diaeresis") << "ÿ"
                                      << "Ÿ";
    QTest::newRow("sharp s has no capital of one letter") << "ßa"
                                                          << "ßa";
    QTest::newRow("dotless i") << "ı"
                               << "I";
    QTest::newRow("Latin Extended-A, upper first") << "ŀ"
                                                   << "Ŀ";
    QTest::newRow("Greek final sigma") << "ς"
                                       << "Σ";
    QTest::newRow("Cyrillic") << "ёж"
                              << "Ёж";
    QTest::newRow("no letter") << "/srv"
                               << "/srv";
    QTest::newRow("a capital already") << "Σ"
                                       << "Σ";
    // Each agrees with the toolkit's own capital.
    for (const QString sample : {"à", "þ", "ā", "ž", "ά", "ώ", "ѐ", "џ", "ѡ", "ӑ", "ӎ"}) {
        QTest::newRow(qPrintable(sample)) << sample << QString(sample.at(0).toUpper());
    }
}

void TestWindowText::capitalised() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(windowtext::capitalised(text.toStdString())), expected);
}

void TestWindowText::argumentsFilledInOnePass() {
    // A name holding "%2" stays as it is, and a number with no argument too.
    QCOMPARE(windowtext::withArguments("%1 and %2, not %3", {"a%2", "b"}),
             std::string("a%2 and b, not %3"));
}

void TestWindowText::messageOfAnyBytesIsUtf8() {
    // A CSV delimiter the core quotes as it stands may be any byte; the
    // message still reads as UTF-8, the byte as U+FFFD.
    Error error(ErrorCode::CsvOtherDelimiter);
    error.line = 2;
    error.count = 1;
    error.value = "\xFF";
    error.otherValue = ";";
    const std::string message = windowtext::messageFor(finished(error), Language::English);
    QVERIFY2(!firstNonUtf8(message).has_value(), message.c_str());
    QVERIFY2(message.find("\"\xEF\xBF\xBD\"") != std::string::npos, message.c_str());
}

void TestWindowText::windowKeepsWhatItIsGiven() {
    // windowtext drops the byte order mark a name starts with; the window
    // must not drop the next one, which is a character of the name.
    QCOMPARE(app::shownText("\xEF\xBB\xBF\xEF\xBB\xBF"
                            "a"),
             QString(QChar(0xFEFF)) + "a");
}

QTEST_MAIN(TestWindowText)
#include "tst_windowtext.moc"

/*
 * Tests the routines that turn text into numbers and numbers into text. parseNumber takes one
 * decimal separator and refuses any text that is not wholly a number. parseFileNumber accepts
 * either separator. formatNumber writes at most 15 significant digits, in plain form between
 * 10^-15 and 10^15 and in exponent form outside that range. roundToInt16 rounds half to even into
 * the 16-bit range, and intFloor rounds down. Each slot reads the rows of its _data table through
 * QFETCH, and formatReadsBack checks that text written by formatNumber parses back to the same
 * double.
 */
#include "numbertext.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace lxe;

Q_DECLARE_METATYPE(std::optional<double>)

class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseFileNumber_data();
    void parseFileNumber();
    void format_data();
    void format();
    void formatReadsBack_data();
    void formatReadsBack();
    void roundToInt16_data();
    void roundToInt16();
    void intFloor_data();
    void intFloor();
};

void TestNumberText::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<bool>("isNumber");
    // expected is compared only when isNumber is true, so the refused rows carry 0.0 as filler.
    QTest::addColumn<double>("expected");

    const QChar dot('.');
    const QChar comma(',');
    QTest::newRow("digits") << "250" << dot << true << 250.0;
    QTest::newRow("blanks around") << "  250   " << dot << true << 250.0;
    QTest::newRow("minus") << "-3" << dot << true << -3.0;
    QTest::newRow("fraction with dot") << "99.9" << dot << true << 99.9;
    QTest::newRow("fraction with comma") << "99,9" << comma << true << 99.9;
    // The separator is strict: under a comma, a dot makes the text no number, and the next row
    // shows the same the other way round.
    QTest::newRow("dot under comma locale") << "99.9" << comma << false << 0.0;
    QTest::newRow("comma under dot locale") << "99,9" << dot << false << 0.0;
    QTest::newRow("leading separator") << ".5" << dot << true << 0.5;
    QTest::newRow("trailing separator") << "5." << dot << true << 5.0;
    QTest::newRow("exponent with plus") << "1E+15" << dot << true << 1e15;
    QTest::newRow("exponent without sign") << "1E15" << dot << true << 1e15;
    QTest::newRow("negative exponent") << "25E-1" << dot << true << 2.5;
    QTest::newRow("lower-case exponent") << "1.5e3" << dot << true << 1500.0;
    QTest::newRow("mantissa with comma")
        << "1,23456789012346E+18" << comma << true << 1.23456789012346e18;
    QTest::newRow("leading zeros") << "007" << dot << true << 7.0;
    QTest::newRow("negative zero") << "-0" << dot << true << 0.0;
    // Too small a number is read as zero, but too large a number (the overflow rows below) is
    // refused.
    QTest::newRow("underflow gives zero") << "1E-400" << dot << true << 0.0;
    QTest::newRow("empty") << "" << dot << false << 0.0;
    QTest::newRow("blanks only") << "   " << dot << false << 0.0;
    QTest::newRow("letters") << "abc" << dot << false << 0.0;
    QTest::newRow("trailing letters") << "12abc" << dot << false << 0.0;
    QTest::newRow("blank inside") << "1 2" << dot << false << 0.0;
    QTest::newRow("minus only") << "-" << dot << false << 0.0;
    QTest::newRow("separator only") << "." << dot << false << 0.0;
    QTest::newRow("exponent without digits") << "1E" << dot << false << 0.0;
    QTest::newRow("exponent sign only") << "1E+" << dot << false << 0.0;
    QTest::newRow("exponent without mantissa") << "E5" << dot << false << 0.0;
    // A plus sign is accepted only after the E, never in front of the number.
    QTest::newRow("leading plus") << "+5" << dot << false << 0.0;
    QTest::newRow("two minus signs") << "--5" << dot << false << 0.0;
    // Only blanks around the number are trimmed; a tab makes the text no number.
    QTest::newRow("tab around") << "\t5" << dot << false << 0.0;
    QTest::newRow("thousands separator") << "1,000" << dot << false << 0.0;
    QTest::newRow("overflow") << "1E+309" << dot << false << 0.0;
    QTest::newRow("huge exponent") << "1E99999999999999999999" << dot << false << 0.0;
    QTest::newRow("infinity word") << "inf" << dot << false << 0.0;
    QTest::newRow("nan word") << "nan" << dot << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << dot << false << 0.0;
}

void TestNumberText::parse() {
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(bool, isNumber);
    QFETCH(double, expected);

    // parseNumber takes a std::string and the separator as a single Latin-1 char.
    const std::string bytes = text.toStdString();
    const auto number = parseNumber(bytes, separator.toLatin1());
    QCOMPARE(number.has_value(), isNumber);
    if (isNumber) {
        QCOMPARE(*number, expected);
    }
}

void TestNumberText::parseFileNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("expected");

    QTest::newRow("whole") << "1500" << true << 1500.0;
    QTest::newRow("dot fraction") << "99.9" << true << 99.9;
    QTest::newRow("comma fraction") << "99,9" << true << 99.9;
    QTest::newRow("comma exponent form") << "1,5E+15" << true << 1.5e15;
    QTest::newRow("dot exponent form") << "1.5E+15" << true << 1.5e15;
    QTest::newRow("blanks around a comma") << " 0,25 " << true << 0.25;
    // Either separator is accepted, but only one of them and only once, so "1,000.5" and "1,2,3"
    // are refused.
    QTest::newRow("both separators") << "1,000.5" << false << 0.0;
    QTest::newRow("two commas") << "1,2,3" << false << 0.0;
    QTest::newRow("comma alone") << "," << false << 0.0;
    QTest::newRow("letters") << "1,5x" << false << 0.0;
}

void TestNumberText::parseFileNumber() {
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, expected);
    const auto number = lxe::parseFileNumber(text.toStdString());
    QCOMPARE(number.has_value(), isNumber);
    if (isNumber) {
        QCOMPARE(*number, expected);
    }
}

void TestNumberText::format_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");

    const QChar dot('.');
    const QChar comma(',');
    QTest::newRow("zero") << 0.0 << dot << "0";
    // Negative zero is written without its minus sign.
    QTest::newRow("negative zero") << -0.0 << dot << "0";
    QTest::newRow("whole") << 750.0 << dot << "750";
    QTest::newRow("negative whole") << -3.0 << dot << "-3";
    QTest::newRow("fraction dot") << 99.9 << dot << "99.9";
    QTest::newRow("fraction comma") << 99.9 << comma << "99,9";
    QTest::newRow("below one") << 0.5 << dot << "0.5";
    QTest::newRow("small") << 0.0001 << dot << "0.0001";
    QTest::newRow("very small") << 0.00001 << dot << "0.00001";
    QTest::newRow("very small comma") << 0.00001 << comma << "0,00001";
    // 1.00001 - 1.0 is not exactly 1e-5, and the 15 significant digits keep its error visible as
    // ...655.
    QTest::newRow("spin click on a typed fraction")
        << 1.00001 - 1.0 << dot << "0.0000100000000000655";
    QTest::newRow("10^-15 stays plain") << 1e-15 << dot << "0.000000000000001";
    QTest::newRow("negative 15 digits at 10^-15")
        << -1.23456789012345e-15 << comma << "-0,00000000000000123456789012345";
    // The plain-or-exponent choice is made after rounding: 9.999999999999999e-16 rounds at 15
    // digits to 1e-15 and so stays plain, while 9.9e-16 below goes to exponent form.
    QTest::newRow("rounds up to 10^-15, plain")
        << 9.999999999999999e-16 << dot << "0.000000000000001";
    QTest::newRow("below 10^-15") << 9.9e-16 << dot << "9.9E-16";
    QTest::newRow("far below") << 1.5e-300 << comma << "1,5E-300";
    QTest::newRow("15 digits stay plain") << 999999999999999.0 << dot << "999999999999999";
    QTest::newRow("10^15") << 1e15 << dot << "1E+15";
    // 999999999999999.9 rounds at 15 digits to 10^15 and so turns to exponent form, while
    // 999999999999999.0 one row up stays plain.
    QTest::newRow("rounds up into exponent form") << 999999999999999.9 << dot << "1E+15";
    // The 19 digits are rounded to a 15-digit mantissa: 1.234567890123456789 becomes
    // 1.23456789012346.
    QTest::newRow("19 digits") << 1234567890123456789.0 << dot << "1.23456789012346E+18";
    QTest::newRow("19 digits comma") << 1234567890123456789.0 << comma << "1,23456789012346E+18";
    QTest::newRow("negative exponent form") << -2.5e20 << dot << "-2.5E+20";
    // The exponent is written with as many digits as it needs and no zero padding.
    QTest::newRow("three exponent digits") << 1e100 << dot << "1E+100";
    QTest::newRow("15 significant digits") << 0.1 + 0.2 << dot << "0.3";
    QTest::newRow("eight digits") << 12345678.0 << dot << "12345678";
    QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << dot << "Infinity";
    // Rounded up, the largest doubles would pass the largest double and read as no number.
    QTest::newRow("largest double rounds towards zero")
        << std::numeric_limits<double>::max() << dot << "1.79769313486231E+308";
    QTest::newRow("most negative double rounds towards zero")
        << -std::numeric_limits<double>::max() << comma << "-1,79769313486231E+308";
    // These two rows lie on either side of ...315, where rounding to nearest would step from ...31
    // to ...32, yet both are written as ...31.
    QTest::newRow("just below the rounding edge")
        << 1.797693134862314e308 << dot << "1.79769313486231E+308";
    QTest::newRow("just above the rounding edge")
        << 1.7976931348623155e308 << dot << "1.79769313486231E+308";
}

void TestNumberText::format() {
    QFETCH(double, value);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(formatNumber(value, separator.toLatin1())), expected);
}

void TestNumberText::formatReadsBack_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("separator");
    // Every value runs once with each separator, and the row name gets " dot" or " comma" added.
    for (const QChar separator : {QChar('.'), QChar(',')}) {
        const QByteArray suffix = separator == QChar('.') ? " dot" : " comma";
        QTest::newRow("whole" + suffix) << 1500.0 << separator;
        QTest::newRow("fraction" + suffix) << -12.375 << separator;
        QTest::newRow("exponent" + suffix) << 1.23456789012346e18 << separator;
        QTest::newRow("tiny" + suffix) << 1.5e-7 << separator;
        QTest::newRow("smallest plain" + suffix) << -1.23456789012345e-15 << separator;
        QTest::newRow("below plain" + suffix) << 4.5e-16 << separator;
        // Every value here has at most 15 significant digits, because the format keeps only 15 and
        // a longer value could not read back equal.
        QTest::newRow("largest double-ish" + suffix) << 1.79769313486231e308 << separator;
    }
}

void TestNumberText::formatReadsBack() {
    QFETCH(double, value);
    QFETCH(QChar, separator);
    const std::string text = formatNumber(value, separator.toLatin1());
    const auto back = parseNumber(text, separator.toLatin1());
    // The message shows the written text when the parse refuses it.
    QVERIFY2(back.has_value(), text.c_str());
    QCOMPARE(*back, value);
}

void TestNumberText::roundToInt16_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<int>("expected");

    QTest::newRow("whole") << 7.0 << true << 7;
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    QTest::newRow("half to even below") << 2.5 << true << 2;
    QTest::newRow("half to even above") << 3.5 << true << 4;
    QTest::newRow("negative half") << -2.5 << true << -2;
    QTest::newRow("negative half odd") << -3.5 << true << -4;
    QTest::newRow("below half") << 2.4 << true << 2;
    QTest::newRow("above half") << 2.6 << true << 3;
    QTest::newRow("lowest") << -32768.0 << true << -32768;
    QTest::newRow("highest") << 32767.0 << true << 32767;
    QTest::newRow("rounds into range") << 32767.4 << true << 32767;
    // 32767.5 rounds half to even to 32768, which is out of range, so there is no value even
    // though 32767.4 fits.
    QTest::newRow("rounds out of range") << 32767.5 << false << 0;
    // -32768.5 rounds to the even -32768, which is in range, while -32768.6 below rounds to -32769
    // and is out.
    QTest::newRow("lowest half rounds to even, in range") << -32768.5 << true << -32768;
    QTest::newRow("below range") << -32768.6 << false << 0;
    QTest::newRow("far out") << 1e10 << false << 0;
    // NaN has no rounded value.
    QTest::newRow("nan") << std::nan("") << false << 0;
}

void TestNumberText::roundToInt16() {
    QFETCH(double, value);
    QFETCH(bool, inRange);
    QFETCH(int, expected);
    const auto rounded = lxe::roundToInt16(value);
    QCOMPARE(rounded.has_value(), inRange);
    if (inRange) {
        // The rounded value is converted to int so it compares against the int column.
        QCOMPARE(int(*rounded), expected);
    }
}

void TestNumberText::intFloor_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("fraction") << 125.5 << 125.0;
    // The floor goes towards negative infinity, so -1.5 gives -2 and not -1.
    QTest::newRow("negative half") << -1.5 << -2.0;
    QTest::newRow("whole") << 83.0 << 83.0;
    QTest::newRow("99.9") << 99.9 << 99.0;
}

void TestNumberText::intFloor() {
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(lxe::intFloor(value), expected);
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"

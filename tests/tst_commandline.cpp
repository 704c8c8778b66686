// expdat's argument parsing, straight from a table of argument lists.

#include "commandline.h"

#include <QTest>

using namespace lxe::cli;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void saveOptions_data();
    void saveOptions();
};

namespace {

const std::vector<OptionRule> kRules{{"--index", "", true},
                                     {"--quiet", "-q", false},
                                     {"--output", "-o", true},
                                     {"--label", "", true, true}};

std::vector<std::string> words(const QString& line) {
    std::vector<std::string> out;
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        out.push_back(word.toStdString());
    }
    return out;
}

// "operands|flags|name=value,..." for a parsed line, or "error: message".
QString summary(const lxe::Result<CommandLine>& parsed) {
    if (!parsed) {
        return QStringLiteral("error: ") + QString::fromStdString(parsed.error().message);
    }
    QStringList operands;
    for (const std::string& operand : parsed.value().operands) {
        operands << QString::fromStdString(operand);
    }
    QStringList flags;
    for (const std::string& flag : parsed.value().flags) {
        flags << QString::fromStdString(flag);
    }
    QStringList values;
    for (const auto& [name, value] : parsed.value().values) {
        values << QString::fromStdString(name + "=" + value);
    }
    for (const auto& [name, list] : parsed.value().lists) {
        QStringList given;
        for (const std::string& value : list) {
            given << QString::fromStdString(value);
        }
        values << QString::fromStdString(name) + "=" + given.join(QLatin1Char(';'));
    }
    return operands.join(QLatin1Char(' ')) + QLatin1Char('|') + flags.join(QLatin1Char(' ')) +
           QLatin1Char('|') + values.join(QLatin1Char(',')) +
           (parsed.value().help ? QStringLiteral("|help") : QString());
}

} // namespace

void TestCommandLine::parse_data() {
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("operands only") << "a b"
                                   << "a b||";
    QTest::newRow("value after a space") << "--index 2 F"
                                         << "F||--index=2";
    QTest::newRow("value after =") << "--index=2 F"
                                   << "F||--index=2";
    QTest::newRow("alias of a flag") << "-q A B"
                                     << "A B|--quiet|";
    QTest::newRow("alias with a value") << "F -o out.png"
                                        << "F||--output=out.png";
    QTest::newRow("negative number is an operand") << "F -5"
                                                   << "F -5||";
    QTest::newRow("- is an operand") << "-"
                                     << "-||";
    QTest::newRow("-- ends the options") << "-- -x --index"
                                         << "-x --index||";
    QTest::newRow("help") << "F --help"
                          << "F|||help";
    QTest::newRow("unknown option") << "--nope F"
                                    << "error: unknown option --nope";
    QTest::newRow("flag with a value") << "--quiet=1"
                                       << "error: option --quiet takes no value";
    QTest::newRow("missing value") << "F --index"
                                   << "error: option --index needs a value";
    QTest::newRow("option twice") << "--index 2 --index 3"
                                  << "error: option --index is given twice";
    QTest::newRow("an option that repeats") << "--label a F --label=b --label a"
                                            << "F||--label=a;b;a";
    QTest::newRow("an option that repeats needs a value") << "F --label"
                                                          << "error: option --label needs a value";
}

void TestCommandLine::parse() {
    QFETCH(QString, args);
    QFETCH(QString, expected);
    const auto list = words(args);
    QCOMPARE(summary(parseCommandLine(list, kRules)), expected);
}

void TestCommandLine::saveOptions_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("args");
    QTest::addColumn<int>("waitMs"); // -1: refused
    QTest::newRow("default wait") << "set"
                                  << "F 1=2" << 10000;
    QTest::newRow("--wait 0") << "set"
                              << "F 1=2 --wait 0" << 0;
    QTest::newRow("--wait 3600") << "scale"
                                 << "--index 2 F --wait=3600" << 3600000;
    QTest::newRow("--wait beyond an hour") << "levelmax"
                                           << "F 3 --wait 3601" << -1;
    QTest::newRow("--wait not a number") << "import"
                                         << "F --csv x --wait soon" << -1;
    QTest::newRow("--wait with a fraction") << "set"
                                            << "F 1=2 --wait 1.5" << -1;
    QTest::newRow("a command that never saves has no --wait") << "show"
                                                              << "F --wait 1" << -2;
}

void TestCommandLine::saveOptions() {
    QFETCH(QString, command);
    QFETCH(QString, args);
    QFETCH(int, waitMs);
    const Command* found = findCommand(command.toStdString());
    QVERIFY(found != nullptr);
    const auto rules = optionsOf(*found);
    auto parsed = parseCommandLine(words(args), rules);
    if (waitMs == -2) {
        QVERIFY(!parsed.ok());
        return;
    }
    QVERIFY2(parsed.ok(), parsed.ok() ? "" : parsed.error().message.c_str());
    const auto taken = takeSaveOptions(parsed.value());
    QCOMPARE(taken.ok(), waitMs >= 0);
    if (waitMs >= 0) {
        QCOMPARE(parsed.value().lockWait.count(), static_cast<long long>(waitMs));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

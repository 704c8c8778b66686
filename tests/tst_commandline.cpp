// expdat's argument parsing, straight from a table of argument lists.

#include "commandline.h"
#include "expdatcli.h"

#include <QTest>
#include <sstream>

using namespace lxe::cli;

// Checks the generic parser against kRules, expdat's entry point against whole command lines, and
// the save options each command gets from findCommand and optionsOf.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void optionsBeforeTheCommand_data();
    void optionsBeforeTheCommand();
    void saveOptions_data();
    void saveOptions();
    void historyOption_data();
    void historyOption();
};

namespace {

// Each rule is a long name, an optional short alias, and whether it takes a value. Only --label
// has a fourth true, which lets it repeat. --index and --index-target share a beginning so that
// the ambiguity rows have a case to test.
const std::vector<OptionRule> kRules{{"--index", "", true},    {"--index-target", "", true},
                                     {"--quiet", "-q", false}, {"--dry-run", "-n", false},
                                     {"--output", "-o", true}, {"--label", "", true, true}};

// Splits on single spaces and drops empty parts, so "a  b" gives two words and no word can hold a
// blank.
std::vector<std::string> words(const QString& line) {
    std::vector<std::string> out;
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        out.push_back(word.toStdString());
    }
    return out;
}

// "operands|flags|name=value,..." for a parsed line, or "error: message".
QString summary(const lxe::Result<CommandLine>& parsed) {
    // A failed parse becomes "error: " plus the message, so error rows compare the exact wording.
    if (!parsed) {
        return QStringLiteral("error: ") + QString::fromStdString(parsed.error().message);
    }
    QStringList operands;
    for (const std::string& operand : parsed.value().operands) {
        operands << QString::fromStdString(operand);
    }
    QStringList flags;
    // Flags come out in the stored order, not the order typed: both "-qn" and "-nq" print
    // "--dry-run --quiet".
    for (const std::string& flag : parsed.value().flags) {
        flags << QString::fromStdString(flag);
    }
    QStringList values;
    for (const auto& [name, value] : parsed.value().values) {
        values << QString::fromStdString(name + "=" + value);
    }
    // A repeating option is printed after the single values, with its values joined by ';' in the
    // order given, repeats kept: a;b;a.
    for (const auto& [name, list] : parsed.value().lists) {
        QStringList given;
        for (const std::string& value : list) {
            given << QString::fromStdString(value);
        }
        values << QString::fromStdString(name) + "=" + given.join(QLatin1Char(';'));
    }
    // Traced: "a b" gives "a b||", and "F --help" gives "F|||help". "|help" is added only when
    // help was asked for.
    return operands.join(QLatin1Char(' ')) + QLatin1Char('|') + flags.join(QLatin1Char(' ')) +
           QLatin1Char('|') + values.join(QLatin1Char(',')) +
           (parsed.value().help ? QStringLiteral("|help") : QString());
}

} // namespace

// Each row is an argument line, split by words, and the summary the parser must give.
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
    // A '-' followed by a digit reads as a number, so it stays an operand.
    QTest::newRow("negative number is an operand") << "F -5"
                                                   << "F -5||";
    QTest::newRow("- is an operand") << "-"
                                     << "-||";
    // Every word after "--" is an operand, even one that looks like an option.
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
    // Only options marked to repeat may be given twice; --index is not marked, so the second one
    // is refused.
    QTest::newRow("option twice") << "--index 2 --index 3"
                                  << "error: option --index is given twice";
    QTest::newRow("an option that repeats") << "--label a F --label=b --label a"
                                            << "F||--label=a;b;a";
    QTest::newRow("an option that repeats needs a value") << "F --label"
                                                          << "error: option --label needs a value";

    // Short options as getopt reads them.
    QTest::newRow("two flags in one word") << "-nq F"
                                           << "F|--dry-run --quiet|";
    // The same two flags print in the same order whichever way they were typed.
    QTest::newRow("two flags in one word, the other order") << "-qn F"
                                                            << "F|--dry-run --quiet|";
    QTest::newRow("a value joined to its option") << "-oout.png F"
                                                  << "F||--output=out.png";
    // In a cluster of short options, the rest of the word after a value-taking letter is its value
    // exactly, '=' included.
    QTest::newRow("-o=FILE gives =FILE") << "-o=out.png F"
                                         << "F||--output==out.png";
    // Traced: n and q are flags, o takes a value, so "out.svg" is its value.
    QTest::newRow("flags, then an option with its value joined")
        << "-nqoout.svg F"
        << "F|--dry-run --quiet|--output=out.svg";
    QTest::newRow("flags, then an option with its value apart") << "-qo out.png F"
                                                                << "F|--quiet|--output=out.png";
    // The next word is taken as the value even though it begins with '-'.
    QTest::newRow("the value may begin with -") << "-o -x.png F"
                                                << "F||--output=-x.png";
    // Here o is the last letter with no word after it, and the message names both the short and
    // the long form.
    QTest::newRow("a value option at the end of the word needs one")
        << "F -no"
        << "error: option -o (--output) needs a value";
    // The message names the unknown letter and the whole word it stood in.
    QTest::newRow("an unknown letter among flags") << "-nx F"
                                                   << "error: unknown option -x in -nx";
    QTest::newRow("an unknown letter") << "-x F"
                                       << "error: unknown option -x";
    // -h sets help within a cluster, and with no operands the summary begins with '|'.
    QTest::newRow("-h among flags") << "-qh"
                                    << "|--quiet||help";
    // Long options as getopt_long reads them.
    QTest::newRow("a unique beginning of a long option") << "--dry F"
                                                         << "F|--dry-run|";
    // A unique beginning of a long option takes its value after '=' as the full name would.
    QTest::newRow("a beginning with a value after =") << "--out=a.png F"
                                                      << "F||--output=a.png";
    QTest::newRow("a beginning with a value apart") << "--lab a F"
                                                    << "F||--label=a";
    // "--index" is also the beginning of --index-target, but an exact name is chosen first.
    QTest::newRow("the exact name wins over a longer one") << "--index 2 F"
                                                           << "F||--index=2";
    // A value given apart keeps its own '=': "1=2".
    QTest::newRow("a beginning of the longer one") << "--index-t 1=2 F"
                                                   << "F||--index-target=1=2";
    // A beginning shared by two options is refused, and the message lists every option it could
    // mean.
    QTest::newRow("an ambiguous beginning") << "--ind 2 F"
                                            << "error: option --ind is ambiguous: it could be "
                                               "--index or --index-target";
    // --help is not in kRules, yet its beginning still sets help.
    QTest::newRow("a beginning of --help") << "--he"
                                           << "|||help";
    QTest::newRow("a beginning of a flag takes no value")
        << "--dry=1"
        << "error: option --dry-run takes no value";
    // An empty name after "--" is an unknown option, not a separator.
    QTest::newRow("--= is no option") << "--=1"
                                      << "error: unknown option --";
    // Numbers stay operands: "-" and a digit, or anything that reads as one.
    QTest::newRow("a level set to a negative value") << "F 5=-3 -n"
                                                     << "F 5=-3|--dry-run|";
    // A word such as "-5=3" starts with '-' and a digit, so it is an operand and not an option.
    QTest::newRow("a negative level") << "F -5=3"
                                      << "F -5=3||";
    // "-.5" reads as a number too, so it stays an operand.
    QTest::newRow("a negative fraction") << "F -.5 -q"
                                         << "F -.5|--quiet|";
    QTest::newRow("a negative number as a value") << "--index -2 F"
                                                  << "F||--index=-2";
    QTest::newRow("options after -- are operands") << "F -- -nq --dry"
                                                   << "F -nq --dry||";
}

// The split words run through parseCommandLine with kRules, and the summary is compared as text.
void TestCommandLine::parse() {
    QFETCH(QString, args);
    QFETCH(QString, expected);
    const auto list = words(args);
    QCOMPARE(summary(parseCommandLine(list, kRules)), expected);
}

// Whole command lines through expdat's entry point, with options before the
// command. A missing file fails with 1 once the line is understood; a line
// that is not understood is a usage error, 2.
void TestCommandLine::optionsBeforeTheCommand_data() {
    // status is run's return value: 0 for success, 1 when the line is understood but the work
    // fails, 2 for a usage error.
    QTest::addColumn<QString>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // A global option before the command is accepted, and show then fails only because the file
    // cannot be read.
    QTest::newRow("-q before show") << "-q show missing.dat" << 1 << ""
                                    << "cannot read missing.dat";
    QTest::newRow("combined flags before set") << "-nq set missing.dat 5=-3" << 1 << ""
                                               << "cannot read missing.dat";
    QTest::newRow("an option with its value before plot's help")
        << "-o x.png plot --help" << 0 << "Usage: expdat plot"
        << "";
    QTest::newRow("-q before help") << "-q help diff" << 0 << "Usage: expdat diff"
                                    << "";
    // An option is checked against the command it comes with, and the message is prefixed "expdat
    // show:".
    QTest::newRow("an option the command lacks") << "--strict show missing.dat" << 2 << ""
                                                 << "expdat show: unknown option --strict";
    // The first word that is not an option is taken as the command.
    QTest::newRow("a word before the command") << "missing.dat show" << 2 << ""
                                               << "unknown command \"missing.dat\"";
    QTest::newRow("options and no command") << "-q -n" << 2 << ""
                                            << "no command given";
    QTest::newRow("an unknown command after an option") << "-q shwo F" << 2 << ""
                                                        << "unknown command \"shwo\"";
    // A beginning of --version prints the version line, starting "expdat ".
    QTest::newRow("a beginning of --version") << "--vers" << 0 << "expdat "
                                              << "";
    QTest::newRow("a beginning of --help") << "--he" << 0 << "Usage: expdat [OPTION...] COMMAND"
                                           << "";
}

// An empty out means nothing may be printed. Otherwise out is a prefix of what was printed. err is
// only looked for with contains, so an empty err accepts anything.
void TestCommandLine::optionsBeforeTheCommand() {
    QFETCH(QString, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    std::ostringstream output;
    std::ostringstream errors;
    QCOMPARE(run(words(args), output, errors), status);
    const QString printed = QString::fromStdString(output.str());
    const QString complained = QString::fromStdString(errors.str());
    if (out.isEmpty()) {
        QCOMPARE(printed, QString());
    } else {
        QVERIFY2(printed.startsWith(out), qPrintable(printed.left(200)));
    }
    QVERIFY2(complained.contains(err), qPrintable(complained));
}

// waitMs is the lock wait in milliseconds. -1 means takeSaveOptions refuses the value; -2 means
// the parser already refuses --wait for that command.
void TestCommandLine::saveOptions_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("args");
    QTest::addColumn<int>("waitMs"); // -1: refused
    // With no --wait given, the wait is 10000 ms.
    QTest::newRow("default wait") << "set"
                                  << "F 1=2" << 10000;
    QTest::newRow("--wait 0") << "set"
                              << "F 1=2 --wait 0" << 0;
    // --wait counts seconds: 3600 gives 3600000 ms, which is the largest wait accepted.
    QTest::newRow("--wait 3600") << "scale"
                                 << "--index 2 F --wait=3600" << 3600000;
    QTest::newRow("--wait beyond an hour") << "levelmax"
                                           << "F 3 --wait 3601" << -1;
    QTest::newRow("--wait not a number") << "import"
                                         << "F --csv x --wait soon" << -1;
    // Only whole seconds are accepted, so 1.5 is refused.
    QTest::newRow("--wait with a fraction") << "set"
                                            << "F 1=2 --wait 1.5" << -1;
    // show has no --wait among its options, so parsing fails before any check of the value.
    QTest::newRow("a command that never saves has no --wait") << "show"
                                                              << "F --wait 1" << -2;
}

// findCommand looks the command up by name, and optionsOf supplies its rules for parsing.
void TestCommandLine::saveOptions() {
    QFETCH(QString, command);
    QFETCH(QString, args);
    QFETCH(int, waitMs);
    const Command* found = findCommand(command.toStdString());
    QVERIFY(found != nullptr);
    const auto rules = optionsOf(*found);
    auto parsed = parseCommandLine(words(args), rules);
    // Rows marked -2 only check that parsing failed.
    if (waitMs == -2) {
        QVERIFY(!parsed.ok());
        return;
    }
    // The error message is read only when parsing failed, because error() belongs to the failed
    // case.
    QVERIFY2(parsed.ok(), parsed.ok() ? "" : parsed.error().message.c_str());
    const auto taken = takeSaveOptions(parsed.value());
    QCOMPARE(taken.ok(), waitMs >= 0);
    if (waitMs >= 0) {
        // lockWait is read back from the parsed line once takeSaveOptions has accepted it.
        QCOMPARE(parsed.value().lockWait.count(), static_cast<long long>(waitMs));
    }
}

// versions is the number of versions to keep, or -1 when the value must be refused.
void TestCommandLine::historyOption_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("versions"); // -1: refused
    QTest::newRow("none kept") << "0" << 0;
    // 10000 is the largest count accepted, as it is in config.cfg.
    QTest::newRow("at the bound") << "10000" << 10000;
    QTest::newRow("beyond the bound") << "10001" << -1;
    QTest::newRow("exponent form, as config.cfg refuses it") << "2e1" << -1;
    QTest::newRow("a fraction") << "2.0" << -1;
    // Only plain digits are accepted, so even "-0" is refused.
    QTest::newRow("a sign") << "-0" << -1;
    QTest::newRow("blanks") << " 5" << -1;
    // Too large for any integer, so it is refused and does not wrap around.
    QTest::newRow("many digits") << "99999999999999999999999" << -1;
}

void TestCommandLine::historyOption() {
    QFETCH(QString, value);
    QFETCH(int, versions);
    const Command* found = findCommand("set");
    QVERIFY(found != nullptr);
    // The words are built by hand rather than with words(), so a value such as " 5" keeps its
    // leading blank.
    std::vector<std::string> args{"F", "1=2", "--history", value.toStdString()};
    auto parsed = parseCommandLine(args, optionsOf(*found));
    QVERIFY2(parsed.ok(), parsed.ok() ? "" : parsed.error().message.c_str());
    const auto taken = takeSaveOptions(parsed.value());
    QCOMPARE(taken.ok(), versions >= 0);
    if (versions >= 0) {
        QCOMPARE(parsed.value().historyKeep, static_cast<std::size_t>(versions));
    } else {
        // Every refusal states the accepted range in its message.
        QVERIFY(taken.error().message.find("from 0 to 10000, not") != std::string::npos);
    }
}

// No window is needed here, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

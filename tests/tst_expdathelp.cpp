// The command line's help, its man page and its option table must not drift
// apart: every option the parser takes is told in both.

#include "commandline.h"
#include "expdatcli.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace lxe::cli;

class TestExpdatHelp : public QObject {
    Q_OBJECT

private slots:
    void everyOptionIsDocumented_data();
    void everyOptionIsDocumented();
    void saveNoteOnlyForCommandsThatSave();
    void helpFitsEightyColumns_data();
    void helpFitsEightyColumns();
    void programHelpTellsTheWholeCommandLine_data();
    void programHelpTellsTheWholeCommandLine();
    void synopsisNamesEveryCommand();
    void manPageLintsClean();
};

namespace {

// Reads the page from the path the build supplies in EXPDAT_MAN_PAGE; an unreadable file gives an
// empty string, which everyOptionIsDocumented reports together with that path.
QString manPage() {
    QFile file(QStringLiteral(EXPDAT_MAN_PAGE));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// How groff source writes an option: every "-" as "\-".
QString inRoff(std::string_view option) {
    // Latin-1 keeps each byte of the spelling as one character, and --quiet, for instance, becomes
    // \-\-quiet before being searched for in the page.
    return QString::fromLatin1(option.data(), static_cast<qsizetype>(option.size()))
        .replace(QLatin1Char('-'), QStringLiteral("\\-"));
}

} // namespace

// Adds one row per command with an empty option, then one row per non-empty name and alias of each
// of its options. An option without an alias therefore adds a single row.
void TestExpdatHelp::everyOptionIsDocumented_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option");
    for (const Command& command : commands()) {
        const QString name = QString::fromLatin1(command.name.data(), command.name.size());
        QTest::newRow(qPrintable(name)) << name << QString();
        for (const OptionRule& rule : optionsOf(command)) {
            for (const std::string_view spelling : {rule.name, rule.alias}) {
                if (!spelling.empty()) {
                    const QString option = QString::fromLatin1(spelling.data(), spelling.size());
                    QTest::newRow(qPrintable(name + QLatin1Char(' ') + option)) << name << option;
                }
            }
        }
    }
}

void TestExpdatHelp::everyOptionIsDocumented() {
    QFETCH(QString, command);
    QFETCH(QString, option);
    const auto help = commandHelp(command.toStdString());
    QVERIFY(help.has_value());
    const QString page = manPage();
    QVERIFY2(!page.isEmpty(), EXPDAT_MAN_PAGE);
    // The empty-option row checks the command itself: the program help must mention it, and the
    // page must have a .BI line beginning with its quoted name.
    if (option.isEmpty()) {
        QVERIFY2(QString::fromStdString(programHelp()).contains(command), qPrintable(command));
        QVERIFY2(page.contains(QStringLiteral(".BI \"") + command), qPrintable(command));
        return;
    }
    // An option must appear in the command's own help and, in roff spelling, somewhere in the
    // page.
    QVERIFY2(QString::fromStdString(*help).contains(option), qPrintable(option));
    QVERIFY2(page.contains(inRoff(option.toStdString())), qPrintable(option));
}

// A command's help must mention FILE.sav exactly when its saves flag is set. This fails both a
// saving command without the note and a note on a command that does not save.
void TestExpdatHelp::saveNoteOnlyForCommandsThatSave() {
    for (const Command& command : commands()) {
        const std::string help = *commandHelp(command.name);
        QCOMPARE(help.find("FILE.sav") != std::string::npos, command.saves);
    }
}

// Rows cover the program help, each command's help, and the usage lines an error prints after the
// Usage: expdat prefix.
void TestExpdatHelp::helpFitsEightyColumns_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("expdat --help") << QString::fromStdString(programHelp());
    for (const Command& command : commands()) {
        const QString name = QString::fromLatin1(command.name.data(), command.name.size());
        QTest::newRow(qPrintable(name + " --help"))
            << QString::fromStdString(*commandHelp(command.name));
        QTest::newRow(qPrintable(name + " usage in an error"))
            << QString::fromStdString(usageLines("Usage: expdat ", command.usage));
    }
}

void TestExpdatHelp::helpFitsEightyColumns() {
    QFETCH(QString, text);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Width is counted in QString characters per line after splitting on newlines, so the last
    // line without a newline is checked too.
    for (const QString& line : lines) {
        QVERIFY2(line.size() <= 80,
                 qPrintable(QStringLiteral("%1 columns: %2").arg(line.size()).arg(line)));
    }
}

void TestExpdatHelp::programHelpTellsTheWholeCommandLine_data() {
    QTest::addColumn<QString>("part");
    QTest::newRow("-q for every command") << "-q, --quiet";
    QTest::newRow("help [COMMAND]") << "expdat help [COMMAND]";
    QTest::newRow("options before the command") << "expdat [OPTION...] COMMAND";
    QTest::newRow("what -o=FILE means") << "-o=OUT names the file \"=OUT\"";
    QTest::newRow("beginnings of long options") << "--dry for --dry-run";
    QTest::newRow("numbers stay operands") << "is an operand, never an option";
    QTest::newRow("--strict exit 0") << "(with --strict: and has no warning)";
    QTest::newRow("--strict exit 1") << "(with --strict: or has a warning)";
}

void TestExpdatHelp::programHelpTellsTheWholeCommandLine() {
    QFETCH(QString, part);
    // What the help says, wherever its lines wrap.
    const QString help = QString::fromStdString(programHelp()).simplified();
    QVERIFY2(help.contains(part), qPrintable(part));
}

void TestExpdatHelp::synopsisNamesEveryCommand() {
    const QString page = manPage();
    // The search for the next heading starts one past the SYNOPSIS heading so it cannot find that
    // heading again. If no later heading exists, end is -1 and the check below fails.
    const qsizetype start = page.indexOf(QStringLiteral(".SH SYNOPSIS"));
    const qsizetype end = page.indexOf(QStringLiteral(".SH "), start + 1);
    QVERIFY(start >= 0 && end > start);
    const QString synopsis = page.mid(start, end - start);
    for (const Command& command : commands()) {
        const QString line = QStringLiteral(".B expdat ") +
                             QString::fromLatin1(command.name.data(), command.name.size());
        // Requiring a newline or space after the name stops a command from matching only as the
        // beginning of a longer command name.
        QVERIFY2(synopsis.contains(line + QLatin1Char('\n')) ||
                     synopsis.contains(line + QLatin1Char(' ')),
                 qPrintable(line));
    }
    // help is checked here as well as the commands returned by commands().
    QVERIFY(synopsis.contains(QStringLiteral(".B expdat help")));
}

// mandoc's lint, every level down to style: no missing date in .TH, no
// line longer than 80 bytes, no macro misused.
void TestExpdatHelp::manPageLintsClean() {
    // MultilineOption lets ^ match at any line start, so the .TH line is found wherever it sits;
    // it must carry a date of four, two and two digits after the section number.
    const QRegularExpression dated(QStringLiteral("^\\.TH EXPDAT 1 \\d{4}-\\d{2}-\\d{2} "),
                                   QRegularExpression::MultilineOption);
    QVERIFY2(dated.match(manPage()).hasMatch(), "the .TH line has no date");
    // The date check above runs even without mandoc; only the lint is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("mandoc")).isEmpty()) {
        QSKIP("mandoc is not installed (bash scripts/install-deps.sh installs it); "
              "the man page's lint is left out");
    }
    QProcess mandoc;
    mandoc.start(QStringLiteral("mandoc"),
                 {QStringLiteral("-T"), QStringLiteral("lint"), QStringLiteral("-W"),
                  QStringLiteral("all"), QStringLiteral(EXPDAT_MAN_PAGE)});
    // mandoc gets up to 30 seconds; any text on either stream fails the test, as does a nonzero
    // exit code.
    QVERIFY(mandoc.waitForFinished(30000));
    const QString said =
        QString::fromUtf8(mandoc.readAllStandardOutput() + mandoc.readAllStandardError());
    QVERIFY2(said.isEmpty(), qPrintable(said));
    QCOMPARE(mandoc.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestExpdatHelp)
#include "tst_expdathelp.moc"

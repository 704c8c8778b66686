// Every example command of the man page and of the README runs, through a
// shell, against demo servers (Level Max 150, as `make run` lays them out),
// and ends with the exit status it should. The commands are read from the
// two files at test time, so an example cannot drift from what expdat does.
//
// An example ends with 0 unless its own comment says "exit status N", or the
// README shows "$ echo $?" and N right after it. The man page's examples
// stand alone: each runs on a fresh layout. The README's tell one story, in
// order, on one layout.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestExpdatExamples : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void manPage_data();
    void manPage();
    void readme_data();
    void readme();

private:
    std::unique_ptr<QTemporaryDir> readmeServers_;
};

namespace {

struct Example {
    int line = 0;
    QString command;
    int status = 0;
};

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int statusOfComment(const QString& command) {
    static const QRegularExpression said(QStringLiteral("#.*exit status (\\d)"));
    const auto match = said.match(command);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The lines between ".SH EXAMPLES" and ".fi" that run expdat, with roff's
// escapes read back.
QList<Example> manExamples() {
    QList<Example> examples;
    const QStringList lines = readText(QStringLiteral(EXPDAT_MAN_PAGE)).split(QLatin1Char('\n'));
    bool inExamples = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QStringLiteral(".SH "))) {
            inExamples = line == QStringLiteral(".SH EXAMPLES");
            continue;
        }
        if (!inExamples || !line.startsWith(QStringLiteral("expdat "))) {
            continue;
        }
        QString command = line;
        command.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        command.replace(QStringLiteral("\\e"), QStringLiteral("\\"));
        examples.append({static_cast<int>(i + 1), command, statusOfComment(command)});
    }
    return examples;
}

// The "$ expdat ..." lines of the README's plain code blocks, a line that
// ends in "\" joined with the next.
QList<Example> readmeExamples() {
    QList<Example> examples;
    const QStringList lines = readText(QStringLiteral(README_FILE)).split(QLatin1Char('\n'));
    bool inBlock = false;
    bool plainBlock = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QStringLiteral("```"))) {
            inBlock = !inBlock;
            plainBlock = inBlock && line == QStringLiteral("```");
            continue;
        }
        if (!plainBlock || !line.startsWith(QStringLiteral("$ "))) {
            continue;
        }
        if (line == QStringLiteral("$ echo $?") && !examples.isEmpty() && i + 1 < lines.size()) {
            examples.last().status = lines[i + 1].trimmed().toInt();
            continue;
        }
        if (!line.startsWith(QStringLiteral("$ expdat "))) {
            continue; // another program's example (ansible-playbook, cat)
        }
        Example example{static_cast<int>(i + 1), line.mid(2), 0};
        while (example.command.endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
            example.command.chop(1);
            example.command += QLatin1Char(' ') + lines[++i].trimmed();
        }
        example.status = statusOfComment(example.command);
        examples.append(example);
    }
    return examples;
}

// A demo server in `server`; make-demo-server's config.cfg goes to a
// folder "program" beside the servers.
bool makeServer(const QString& root, const QString& server, QString* why) {
    const QString program = root + QStringLiteral("/program");
    QDir().mkpath(program);
    QProcess maker;
    maker.start(QStringLiteral(MAKE_DEMO_SERVER), {root + QLatin1Char('/') + server, program});
    if (!maker.waitForFinished(60000) || maker.exitCode() != 0) {
        *why = QStringLiteral("make-demo-server %1: %2")
                   .arg(server, QString::fromUtf8(maker.readAllStandardError()));
        return false;
    }
    return true;
}

// Runs a command line through the shell in `folder`, this build's expdat
// first on PATH; its exit status, or -1 with what it printed when it does
// not end.
int runShell(const QString& folder, const QString& command, QString* printed) {
    QProcess shell;
    shell.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), QStringLiteral(EXPDAT_PROGRAM_DIR) +
                                                   QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    const bool ended = shell.waitForFinished(120000);
    *printed = QString::fromUtf8(shell.readAllStandardOutput() + shell.readAllStandardError());
    return ended && shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

bool copy(const QString& from, const QString& to) {
    return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to);
}

} // namespace

// The README's servers: eu1, eu2, eu3 and the current folder's own
// Script/Exp.dat from the demo table, eu1 with a bump at level 87 (what
// "check --strict" warns of), us1 holding 4 bytes, and levels-edited.csv,
// a spreadsheet's CSV with "12 500" on line 13.
void TestExpdatExamples::initTestCase() {
    readmeServers_ = std::make_unique<QTemporaryDir>();
    QVERIFY(readmeServers_->isValid());
    const QString root = readmeServers_->path();
    QString why;
    for (const QString& server : {QStringLiteral("eu1"), QStringLiteral("eu2"),
                                  QStringLiteral("eu3"), QStringLiteral(".")}) {
        QVERIFY2(makeServer(root, server, &why), qPrintable(why));
    }
    QString printed;
    QCOMPARE(runShell(root,
                      QStringLiteral("expdat set eu1/Script/Exp.dat 87=9000000 --history 0 -q && "
                                     "rm eu1/Script/Exp.dat.sav && "
                                     "expdat export Script/Exp.dat --csv levels-edited.csv -q && "
                                     "sed -i '13s/.*/12,12,12 500/' levels-edited.csv && "
                                     "mkdir -p us1/Script && printf 'Exp!' > us1/Script/Exp.dat"),
                      &printed),
             0);
}

void TestExpdatExamples::manPage_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    const auto examples = manExamples();
    QVERIFY2(examples.size() >= 10, "the man page's EXAMPLES were not found");
    for (const Example& example : examples) {
        QTest::addRow("expdat.1:%d", example.line) << example.command << example.status;
    }
}

// Each on fresh servers: srv/eu1 and srv/eu2 (for "/srv/..."), Exp.dat,
// Exp.dat.sav, eu1/Exp.dat and eu2/Exp.dat from the demo table, its export
// levels.csv and niveaux.csv, the same split at ";".
void TestExpdatExamples::manPage() {
    QFETCH(QString, command);
    QFETCH(int, status);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString root = folder.path();
    QString why;
    QVERIFY2(makeServer(root, QStringLiteral("srv/eu1"), &why), qPrintable(why));
    QVERIFY2(makeServer(root, QStringLiteral("srv/eu2"), &why), qPrintable(why));
    const QString demo = root + QStringLiteral("/srv/eu1/Script/Exp.dat");
    for (const QString& copyName : {QStringLiteral("Exp.dat"), QStringLiteral("Exp.dat.sav"),
                                    QStringLiteral("eu1/Exp.dat"), QStringLiteral("eu2/Exp.dat")}) {
        QVERIFY(copy(demo, root + QLatin1Char('/') + copyName));
    }
    QString printed;
    QCOMPARE(runShell(root,
                      QStringLiteral("expdat export Exp.dat --csv levels.csv -q && "
                                     "tr , ';' < levels.csv > niveaux.csv"),
                      &printed),
             0);
    // The examples' /srv is the one laid out here.
    command.replace(QStringLiteral(" /srv/"), QStringLiteral(" srv/"));
    const int ended = runShell(root, command, &printed);
    QVERIFY2(ended == status, qPrintable(QStringLiteral("%1\nexit status %2, not %3:\n%4")
                                             .arg(command)
                                             .arg(ended)
                                             .arg(status)
                                             .arg(printed)));
}

void TestExpdatExamples::readme_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    const auto examples = readmeExamples();
    QVERIFY2(examples.size() >= 10, "the README's examples were not found");
    for (const Example& example : examples) {
        QTest::addRow("README.md:%d", example.line) << example.command << example.status;
    }
}

void TestExpdatExamples::readme() {
    QFETCH(QString, command);
    QFETCH(int, status);
    QString printed;
    const int ended = runShell(readmeServers_->path(), command, &printed);
    QVERIFY2(ended == status, qPrintable(QStringLiteral("%1\nexit status %2, not %3:\n%4")
                                             .arg(command)
                                             .arg(ended)
                                             .arg(status)
                                             .arg(printed)));
}

QTEST_GUILESS_MAIN(TestExpdatExamples)
#include "tst_expdatexamples.moc"

// Every example command of the man page and of the guides runs, through a
// shell, against demo servers (Level Max 150, as `make run` lays them out),
// and ends with the exit status it should and prints what the example shows.
// The commands are read from the files at test time, so an example cannot
// drift from what expdat does. The guides are the README's tour and the
// guides of docs/ that tell the command line's story (GUIDE_FILES, in the
// order the story goes).
//
// An example ends with 0 unless its own comment says "exit status N", or the
// guide shows "$ echo $?" and N right after it. The man page's examples
// stand alone: each runs on a fresh layout. The guides' tell one story, in
// order, on the one layout their own lines make.
//
// What an example shows is the lines after its "$ expdat ..." line, up to
// the next "$ " line or the end of its block: every guide's example, and the
// man page's examples that have a "$ " (those of EXAMPLES show no output and
// only their exit status counts). A line "..." stands for any number of
// lines; the lines printed on standard output and on standard error must
// read as the lines shown, each stream in its order. Output that starts with
// "{" is the JSON report on standard output, which may be shown over several
// lines, with "..." for elements of an array left out and at the end of a
// text for the rest of it; it must hold exactly the names shown. Times such
// as 2026-12-13T14:00:04Z stand for any time.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <vector>

class TestExpdatExamples : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void manPage_data();
    void manPage();
    void guides_data();
    void guides();

private:
    std::unique_ptr<QTemporaryDir> guidesRoot_;
    QString guidesServers_;
};

namespace {

struct Example {
    QString file; // the guide's file name, for the guides' examples
    int line = 0;
    QString command;
    int status = 0;
    bool showsOutput = false; // the lines after it are what it prints
    QStringList shown;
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

// A line of roff with its escapes read back.
QString fromRoff(QString line) {
    line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    line.replace(QStringLiteral("\\e"), QStringLiteral("\\"));
    return line;
}

// The lines of EXAMPLES that run expdat, and the "$ expdat ..." lines of
// every .nf block with the lines they show.
QList<Example> manExamples() {
    QList<Example> examples;
    const QStringList lines = readText(QStringLiteral(EXPDAT_MAN_PAGE)).split(QLatin1Char('\n'));
    bool inExamples = false;
    bool inBlock = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QStringLiteral(".SH "))) {
            inExamples = line == QStringLiteral(".SH EXAMPLES");
            continue;
        }
        if (line.startsWith(QStringLiteral(".nf")) || line.startsWith(QStringLiteral(".fi"))) {
            inBlock = line.startsWith(QStringLiteral(".nf"));
            continue;
        }
        if (inBlock && line.startsWith(QStringLiteral("$ expdat "))) {
            Example example{{}, static_cast<int>(i + 1), fromRoff(line.mid(2)), 0, true, {}};
            example.status = statusOfComment(example.command);
            while (i + 1 < lines.size() && !lines[i + 1].startsWith(QStringLiteral("$ ")) &&
                   !lines[i + 1].startsWith(QLatin1Char('.'))) {
                example.shown.append(fromRoff(lines[++i]));
            }
            examples.append(example);
            continue;
        }
        if (!inExamples || !line.startsWith(QStringLiteral("expdat "))) {
            continue;
        }
        const QString command = fromRoff(line);
        examples.append(
            {{}, static_cast<int>(i + 1), command, statusOfComment(command), false, {}});
    }
    return examples;
}

// The guides that tell the story, in its order.
QStringList guideFiles() {
    return QStringLiteral(GUIDE_FILES).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// The "$ expdat ..." lines of a guide's plain code blocks, a line that ends
// in "\" joined with the next, each with the lines it shows.
void appendGuideExamples(const QString& path, QList<Example>* examples) {
    const QString file = QFileInfo(path).fileName();
    const QStringList lines = readText(path).split(QLatin1Char('\n'));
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
        if (line == QStringLiteral("$ echo $?") && !examples->isEmpty() &&
            examples->last().file == file && i + 1 < lines.size()) {
            examples->last().status = lines[i + 1].trimmed().toInt();
            continue;
        }
        if (!line.startsWith(QStringLiteral("$ expdat "))) {
            continue; // another program's example (ansible-playbook, cat)
        }
        Example example{file, static_cast<int>(i + 1), line.mid(2), 0, true, {}};
        while (example.command.endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
            example.command.chop(1);
            example.command += QLatin1Char(' ') + lines[++i].trimmed();
        }
        example.status = statusOfComment(example.command);
        while (i + 1 < lines.size() && !lines[i + 1].startsWith(QStringLiteral("$ ")) &&
               !lines[i + 1].startsWith(QStringLiteral("```"))) {
            example.shown.append(lines[++i]);
        }
        examples->append(example);
    }
}

// Every guide's examples, in the story's order.
QList<Example> guideExamples() {
    QList<Example> examples;
    for (const QString& path : guideFiles()) {
        appendGuideExamples(path, &examples);
    }
    return examples;
}

// The guides' ```sh block that lays out the examples' folder (the one that
// runs make-demo-server), or nothing.
QString guideLayoutLines() {
    for (const QString& path : guideFiles()) {
        const QStringList lines = readText(path).split(QLatin1Char('\n'));
        QStringList block;
        bool inBlock = false;
        for (const QString& line : lines) {
            if (!inBlock) {
                inBlock = line == QStringLiteral("```sh");
                block.clear();
            } else if (line.startsWith(QStringLiteral("```"))) {
                if (block.join(QLatin1Char('\n')).contains(QStringLiteral("make-demo-server"))) {
                    return block.join(QLatin1Char('\n'));
                }
                inBlock = false;
            } else {
                block.append(line);
            }
        }
    }
    return {};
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

struct Printed {
    QString out;
    QString err;

    QString both() const { return out + err; }
};

// Runs a command line through the shell in `folder`, this build's expdat
// first on PATH (and HOME set to `home` if given); its exit status, or -1
// when it does not end.
int runShell(const QString& folder, const QString& command, Printed* printed,
             const QString& home = QString()) {
    QProcess shell;
    shell.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), QStringLiteral(EXPDAT_PROGRAM_DIR) +
                                                   QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!home.isEmpty()) {
        environment.insert(QStringLiteral("HOME"), home);
    }
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    const bool ended = shell.waitForFinished(120000);
    printed->out = QString::fromUtf8(shell.readAllStandardOutput());
    printed->err = QString::fromUtf8(shell.readAllStandardError());
    return ended && shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

bool copy(const QString& from, const QString& to) {
    return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to);
}

// Any time as expdat prints it (2026-12-13T14:00:04Z) read as one time.
QString withAnyTime(QString text) {
    static const QRegularExpression time(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"));
    return text.replace(time, QStringLiteral("YYYY-MM-DDThh:mm:ssZ"));
}

QStringList linesOf(const QString& text) {
    QStringList lines = withAnyTime(text).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

bool isElision(const QString& line) {
    return line.trimmed() == QStringLiteral("...");
}

// Whether the lines shown read as `out` and `err` taken in turns, each in
// its order, a line "..." standing for any number of them.
bool linesMatch(const QStringList& shown, const QStringList& out, const QStringList& err) {
    const qsizetype outs = out.size() + 1;
    const qsizetype errs = err.size() + 1;
    std::vector<signed char> known(static_cast<std::size_t>((shown.size() + 1) * outs * errs), -1);
    const auto match = [&](const auto& self, qsizetype i, qsizetype o, qsizetype e) -> bool {
        signed char& result = known[static_cast<std::size_t>((i * outs + o) * errs + e)];
        if (result >= 0) {
            return result != 0;
        }
        bool matched = false;
        if (i == shown.size()) {
            matched = o == out.size() && e == err.size();
        } else if (isElision(shown[i])) {
            matched = self(self, i + 1, o, e) || (o < out.size() && self(self, i, o + 1, e)) ||
                      (e < err.size() && self(self, i, o, e + 1));
        } else {
            matched = (o < out.size() && shown[i] == out[o] && self(self, i + 1, o + 1, e)) ||
                      (e < err.size() && shown[i] == err[e] && self(self, i + 1, o, e + 1));
        }
        result = matched ? 1 : 0;
        return matched;
    };
    return match(match, 0, 0, 0);
}

// An array element "..." of the JSON shown, read as this text.
const QString kElided = QStringLiteral("\u2026 elements left out \u2026");

// The JSON an example shows over one line or several, its "..." between
// elements read as kElided; null with why when it is no JSON.
QJsonDocument shownJson(const QStringList& shown, QString* why) {
    QString text;
    for (const QString& line : shown) {
        text += line.trimmed();
    }
    QString marked;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            marked += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                marked += text[++i];
            } else if (c == QLatin1Char('"')) {
                inString = false;
            }
        } else if (text.mid(i, 3) == QStringLiteral("...")) {
            marked += QLatin1Char('"') + kElided + QLatin1Char('"');
            i += 2;
        } else {
            inString = c == QLatin1Char('"');
            marked += c;
        }
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(marked.toUtf8(), &error);
    if (document.isNull()) {
        *why = QStringLiteral("the JSON shown does not read (%1 at %2): %3")
                   .arg(error.errorString())
                   .arg(error.offset)
                   .arg(marked);
    }
    return document;
}

QString compact(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

bool jsonMatches(const QJsonValue& shown, const QJsonValue& printed, const QString& where,
                 QString* why);

// Whether printed[j...] reads as shown[i...], an element kElided standing for
// any number of elements.
bool arrayMatches(const QJsonArray& shown, qsizetype i, const QJsonArray& printed, qsizetype j,
                  const QString& where, QString* why) {
    if (i == shown.size()) {
        if (j == printed.size()) {
            return true;
        }
        *why = QStringLiteral("%1: %2 elements printed beyond those shown, from %3")
                   .arg(where)
                   .arg(printed.size() - j)
                   .arg(compact(printed[j]));
        return false;
    }
    if (shown[i] == QJsonValue(kElided)) {
        for (qsizetype k = j; k <= printed.size(); ++k) {
            if (arrayMatches(shown, i + 1, printed, k, where, why)) {
                return true;
            }
        }
        *why =
            QStringLiteral("%1: no elements printed read as those shown after its ...").arg(where);
        return false;
    }
    if (j == printed.size()) {
        *why = QStringLiteral("%1: %2 shown, not printed").arg(where, compact(shown[i]));
        return false;
    }
    return jsonMatches(shown[i], printed[j], QStringLiteral("%1[%2]").arg(where).arg(j), why) &&
           arrayMatches(shown, i + 1, printed, j + 1, where, why);
}

// Whether the JSON printed reads as the JSON shown; why not, naming where.
bool jsonMatches(const QJsonValue& shown, const QJsonValue& printed, const QString& where,
                 QString* why) {
    if (shown.isObject() && printed.isObject()) {
        const QJsonObject shownObject = shown.toObject();
        const QJsonObject printedObject = printed.toObject();
        if (shownObject.keys() != printedObject.keys()) {
            *why = QStringLiteral("%1: names %2 shown, %3 printed")
                       .arg(where, shownObject.keys().join(QLatin1Char(',')),
                            printedObject.keys().join(QLatin1Char(',')));
            return false;
        }
        for (auto it = shownObject.begin(); it != shownObject.end(); ++it) {
            if (!jsonMatches(it.value(), printedObject.value(it.key()),
                             where + QLatin1Char('.') + it.key(), why)) {
                return false;
            }
        }
        return true;
    }
    if (shown.isArray() && printed.isArray()) {
        return arrayMatches(shown.toArray(), 0, printed.toArray(), 0, where, why);
    }
    bool matched = shown == printed;
    if (!matched && shown.isString() && printed.isString() &&
        shown.toString().endsWith(QStringLiteral("..."))) {
        matched = printed.toString().startsWith(shown.toString().chopped(3));
    }
    if (!matched) {
        *why =
            QStringLiteral("%1: %2 shown, %3 printed").arg(where, compact(shown), compact(printed));
    }
    return matched;
}

// Empty when what a command printed reads as the lines its example shows;
// else how it does not.
QString outputDiffers(const QStringList& shownLines, const Printed& printed) {
    QStringList shown;
    for (const QString& line : shownLines) {
        shown.append(withAnyTime(line));
    }
    const QStringList out = linesOf(printed.out);
    if (!shown.isEmpty() && shown.first().startsWith(QLatin1Char('{'))) {
        QString why;
        const QJsonDocument expected = shownJson(shown, &why);
        if (expected.isNull()) {
            return why;
        }
        if (out.size() != 1) {
            return QStringLiteral("%1 lines on standard output, not one JSON line").arg(out.size());
        }
        const QJsonDocument report = QJsonDocument::fromJson(out.first().toUtf8());
        if (report.isNull()) {
            return QStringLiteral("standard output holds no JSON");
        }
        const QJsonValue expectedValue =
            expected.isObject() ? QJsonValue(expected.object()) : QJsonValue(expected.array());
        const QJsonValue reportValue =
            report.isObject() ? QJsonValue(report.object()) : QJsonValue(report.array());
        return jsonMatches(expectedValue, reportValue, QStringLiteral("report"), &why) ? QString()
                                                                                       : why;
    }
    if (linesMatch(shown, out, linesOf(printed.err))) {
        return {};
    }
    return shown.isEmpty() ? QStringLiteral("it shows nothing")
                           : QStringLiteral("it shows:\n%1\n").arg(shown.join(QLatin1Char('\n')));
}

} // namespace

// The guides' folder, laid out by their own lines (with this build's
// make-demo-server and expdat): eu1, eu2, eu3 and the folder's own
// Script/Exp.dat from the demo table, us1 holding 4 bytes, and
// levels-edited.csv, a spreadsheet's CSV with "12 500" on line 13.
void TestExpdatExamples::initTestCase() {
    QVERIFY2(!guideFiles().isEmpty(), "no guide is named");
    for (const QString& path : guideFiles()) {
        QVERIFY2(!readText(path).isEmpty(), qPrintable(path + QStringLiteral(" does not read")));
    }
    guidesRoot_ = std::make_unique<QTemporaryDir>();
    QVERIFY(guidesRoot_->isValid());
    QString layout = guideLayoutLines();
    QVERIFY2(!layout.isEmpty(), "the guides' lines that lay out the examples were not found");
    const QString build = QStringLiteral("~/level-xp-editor/build");
    for (const auto& [written, built] :
         {std::pair{build + QStringLiteral("/demo/make-demo-server"),
                    QStringLiteral(MAKE_DEMO_SERVER)},
          std::pair{build + QStringLiteral("/cli"), QStringLiteral(EXPDAT_PROGRAM_DIR)}}) {
        QVERIFY2(layout.contains(written), qPrintable(written + QStringLiteral(" is not run")));
        layout.replace(written, built);
    }
    Printed printed;
    const QString root = guidesRoot_->path();
    QCOMPARE(runShell(root, QStringLiteral("set -e\n%1\npwd\n").arg(layout), &printed, root), 0);
    const QStringList said = linesOf(printed.out);
    guidesServers_ = said.isEmpty() ? QString() : said.last();
    QVERIFY2(QFileInfo(guidesServers_ + QStringLiteral("/eu1/Script/Exp.dat")).isFile() &&
                 QFileInfo(guidesServers_ + QStringLiteral("/us1/Script/Exp.dat")).size() == 4 &&
                 QFileInfo(guidesServers_ + QStringLiteral("/levels-edited.csv")).isFile(),
             qPrintable(guidesServers_ + QLatin1Char('\n') + printed.both()));
}

void TestExpdatExamples::manPage_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("showsOutput");
    QTest::addColumn<QStringList>("shown");
    const auto examples = manExamples();
    QVERIFY2(examples.size() >= 10, "the man page's EXAMPLES were not found");
    QVERIFY2(std::count_if(examples.begin(), examples.end(),
                           [](const Example& example) { return example.showsOutput; }) >= 2,
             "the man page's JSON reports were not found");
    for (const Example& example : examples) {
        QTest::addRow("expdat.1:%d", example.line)
            << example.command << example.status << example.showsOutput << example.shown;
    }
}

// Each on fresh servers: srv/eu1 and srv/eu2 (for "/srv/..."), Exp.dat,
// Exp.dat.sav, eu1/Exp.dat and eu2/Exp.dat from the demo table, us1/Exp.dat
// holding 4 bytes, the demo table's export levels.csv and niveaux.csv, the
// same split at ";".
void TestExpdatExamples::manPage() {
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(bool, showsOutput);
    QFETCH(QStringList, shown);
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
    Printed printed;
    QCOMPARE(runShell(root,
                      QStringLiteral("expdat export Exp.dat --csv levels.csv -q && "
                                     "tr , ';' < levels.csv > niveaux.csv && "
                                     "mkdir us1 && printf 'Exp!' > us1/Exp.dat"),
                      &printed),
             0);
    // The examples' /srv is the one laid out here.
    command.replace(QStringLiteral(" /srv/"), QStringLiteral(" srv/"));
    shown.replaceInStrings(QStringLiteral("/srv/"), QStringLiteral("srv/"));
    const int ended = runShell(root, command, &printed);
    QVERIFY2(ended == status, qPrintable(QStringLiteral("%1\nexit status %2, not %3:\n%4")
                                             .arg(command)
                                             .arg(ended)
                                             .arg(status)
                                             .arg(printed.both())));
    if (showsOutput) {
        const QString differs = outputDiffers(shown, printed);
        QVERIFY2(differs.isEmpty(),
                 qPrintable(QStringLiteral("%1\nprints what its example does not show: %2\n"
                                           "printed:\n%3")
                                .arg(command, differs, printed.both())));
    }
}

void TestExpdatExamples::guides_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("shown");
    const auto examples = guideExamples();
    // Every example the guides show, so that one lost in an edit fails here.
    QVERIFY2(examples.size() >= 27, "the guides' examples were not found");
    for (const QString& path : guideFiles()) {
        const QString file = QFileInfo(path).fileName();
        QVERIFY2(std::any_of(examples.begin(), examples.end(),
                             [&file](const Example& example) { return example.file == file; }),
                 qPrintable(file + QStringLiteral(" shows no example")));
    }
    for (const Example& example : examples) {
        QTest::addRow("%s:%d", qPrintable(example.file), example.line)
            << example.command << example.status << example.shown;
    }
}

void TestExpdatExamples::guides() {
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QStringList, shown);
    Printed printed;
    const int ended = runShell(guidesServers_, command, &printed);
    QVERIFY2(ended == status, qPrintable(QStringLiteral("%1\nexit status %2, not %3:\n%4")
                                             .arg(command)
                                             .arg(ended)
                                             .arg(status)
                                             .arg(printed.both())));
    const QString differs = outputDiffers(shown, printed);
    QVERIFY2(differs.isEmpty(),
             qPrintable(QStringLiteral("%1\nprints what its example does not show: %2\n"
                                       "printed:\n%3")
                            .arg(command, differs, printed.both())));
}

QTEST_GUILESS_MAIN(TestExpdatExamples)
#include "tst_expdatexamples.moc"

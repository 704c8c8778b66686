// The expdat program itself, as scripts run it: what only the whole program
// does (its standard output, the plot program it starts).

#include "testbytes.h"
#include "testfiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using testfiles::toQt;
using testfiles::writeAll;

// Each row gives a command, the exit status it must give when standard output cannot be written,
// and whether a ".sav" backup still appears because the save went through anyway.
class TestExpdatProgram : public QObject {
    Q_OBJECT

private slots:
    void failedStandardOutputFails_data();
    void failedStandardOutputFails();
    void svgTitleIsEscaped();
};

namespace {

// code starts at -1 and stays there when the program does not finish in time, so a hung run fails
// any comparison with a real status.
struct Ran {
    int code = -1;
    QString err;
};

// When standardOutput is given, the child's standard output goes to that file instead of a pipe;
// only standard error is read back.
Ran runProgram(const QStringList& args, const QString& standardOutput = {}) {
    QProcess program;
    if (!standardOutput.isEmpty()) {
        program.setStandardOutputFile(standardOutput);
    }
    program.start(QStringLiteral(EXPDAT_PROGRAM), args);
    // Waits up to 60 seconds; on a timeout the default Ran is returned.
    if (!program.waitForFinished(60000)) {
        return {};
    }
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardError())};
}

} // namespace

void TestExpdatProgram::failedStandardOutputFails_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("saved"); // whether the file was written all the same
    QTest::newRow("show") << QStringList{QStringLiteral("show")} << 1 << false;
    QTest::newRow("show --json") << QStringList{QStringLiteral("show"), QStringLiteral("--json")}
                                 << 1 << false;
    QTest::newRow("export to -") << QStringList{QStringLiteral("export"), QStringLiteral("--csv"),
                                                QStringLiteral("-")}
                                 << 1 << false;
    // Where 1 is a result (different files, an invalid file), lost output is trouble: 2.
    QTest::newRow("diff of equal files")
        << QStringList{QStringLiteral("diff"), QStringLiteral("{file}")} << 2 << false;
    QTest::newRow("check") << QStringList{QStringLiteral("check")} << 2 << false;
    // A save whose report is lost: 4, so that a script does not run it again.
    QTest::newRow("set") << QStringList{QStringLiteral("set"), QStringLiteral("3=12345")} << 4
                         << true;
    QTest::newRow("scale --json") << QStringList{QStringLiteral("scale"), QStringLiteral("--json"),
                                                 QStringLiteral("--index"), QStringLiteral("2")}
                                  << 4 << true;
}

void TestExpdatProgram::failedStandardOutputFails() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(bool, saved);
    // /dev/full fails every write, which is how this test loses standard output; a system without
    // it skips the test.
    if (!QFile::exists(QStringLiteral("/dev/full"))) {
        QSKIP("this system has no /dev/full");
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Exp.dat"));
    writeAll(file, toQt(testbytes::simpleFile(150)));
    // The file's path goes right after the command word, so {"set", "3=12345"} becomes {"set",
    // path, "3=12345"}; for diff, "{file}" then becomes the same path, so diff compares the file
    // with itself.
    args.insert(1, file);
    args.replaceInStrings(QStringLiteral("{file}"), file);
    const Ran ran = runProgram(args, QStringLiteral("/dev/full"));
    QCOMPARE(ran.code, code);
    QVERIFY2(ran.err.contains(QStringLiteral("cannot write to standard output")),
             qPrintable(ran.err));
    QCOMPARE(ran.err.contains(QStringLiteral("saved all the same")), saved);
    // A ".sav" next to the file exists only when the save went through, matching the saved column.
    QCOMPARE(QFile::exists(file + QStringLiteral(".sav")), saved);
}

void TestExpdatProgram::svgTitleIsEscaped() {
    QTemporaryDir dir;
    // The name holds '&', '<' and '>', so a title written without escaping would not be
    // well-formed XML and the reader below would end with an error.
    const QString file = dir.filePath(QStringLiteral("R&D<x>.dat"));
    const QString picture = dir.filePath(QStringLiteral("t.svg"));
    writeAll(file, toQt(testbytes::simpleFile(20)));
    const Ran ran = runProgram({QStringLiteral("plot"), file, QStringLiteral("-o"), picture});
    QCOMPARE(ran.code, 0);
    QFile svg(picture);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    QString title;
    // Reads to the end so that an XML error anywhere in the file shows up in hasError; only the
    // first title element's text is kept.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"title" &&
            title.isEmpty()) {
            title = xml.readElementText();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The decoded title must give back the raw name, so the characters were escaped and not
    // dropped.
    QVERIFY2(title.contains(QStringLiteral("R&D<x>.dat")), qPrintable(title));
}

QTEST_GUILESS_MAIN(TestExpdatProgram)
#include "tst_expdatprogram.moc"

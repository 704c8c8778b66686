// The programs as `cmake --install --prefix` lays them out under a prefix of
// the operator's choosing: `expdat plot` runs the plot program of its own
// prefix, wherever the prefix is and after it moved, and never another
// installation's; the manifest uninstall with the README's rmdir leaves
// nothing of the project behind.

#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using testfiles::toQt;
using testfiles::writeAll;

class TestInstallPrefix : public QObject {
    Q_OBJECT

private slots:
    void plotRunsItsOwnPrefixsProgram_data();
    void plotRunsItsOwnPrefixsProgram();
    void manifestUninstallLeavesNothing();
};

namespace {

struct Ran {
    int code = -1;
    QString out;
    QString err;
};

// Runs a program without EXPDAT_PLOT (which ctest sets for the other tests)
// as an operator's shell would run it.
Ran run(const QString& program, const QStringList& args) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("EXPDAT_PLOT"));
    process.setProcessEnvironment(environment);
    process.start(program, args);
    if (!process.waitForFinished(120000)) {
        return {-1, {}, QStringLiteral("did not finish: ") + program};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// `cmake --install BUILD --prefix PREFIX`; the manifest it writes is returned.
QStringList install(const QString& prefix) {
    const Ran ran = run(QStringLiteral(LXE_CMAKE_COMMAND),
                        {QStringLiteral("--install"), QStringLiteral(LXE_BUILD_DIR),
                         QStringLiteral("--prefix"), prefix});
    if (ran.code != 0) {
        qWarning("cmake --install: %s%s", qPrintable(ran.out), qPrintable(ran.err));
        return {};
    }
    QFile manifest(QStringLiteral(LXE_BUILD_DIR "/install_manifest.txt"));
    if (!manifest.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool isPng(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
}

} // namespace

void TestInstallPrefix::plotRunsItsOwnPrefixsProgram_data() {
    QTest::addColumn<QString>("change");    // what happens to the prefix after the install
    QTest::addColumn<int>("code");          // expdat plot's exit status
    QTest::addColumn<QString>("messageAt"); // a path its error names, relative to the prefix
    QTest::newRow("as installed") << QString() << 0 << QString();
    QTest::newRow("prefix moved") << QStringLiteral("move") << 0 << QString();
    QTest::newRow("expdat started through a link") << QStringLiteral("link") << 0 << QString();
    // No other installation's plot program (the package's /usr/libexec) stands in.
    QTest::newRow("plot program removed")
        << QStringLiteral("remove") << 1 << QStringLiteral("libexec/expdat/expdat-plot");
}

void TestInstallPrefix::plotRunsItsOwnPrefixsProgram() {
    QFETCH(QString, change);
    QFETCH(int, code);
    QFETCH(QString, messageAt);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString prefix = dir.filePath(QStringLiteral("local"));
    QVERIFY(!install(prefix).isEmpty());
    QString expdat = prefix + QStringLiteral("/bin/expdat");
    if (change == QStringLiteral("move")) {
        const QString moved = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().rename(prefix, moved));
        prefix = moved;
        expdat = prefix + QStringLiteral("/bin/expdat");
    } else if (change == QStringLiteral("link")) {
        const QString link = dir.filePath(QStringLiteral("expdat"));
        QVERIFY(QFile::link(expdat, link));
        expdat = link;
    } else if (change == QStringLiteral("remove")) {
        QVERIFY(QFile::remove(prefix + QStringLiteral("/libexec/expdat/expdat-plot")));
    }
    const QString table = dir.filePath(QStringLiteral("Exp.dat"));
    writeAll(table, toQt(testbytes::simpleFile(30)));
    const QString picture = dir.filePath(QStringLiteral("curve.png"));

    const Ran ran = run(expdat, {QStringLiteral("plot"), table, QStringLiteral("-o"), picture});
    QVERIFY2(ran.code == code,
             qPrintable(QStringLiteral("status %1: %2%3").arg(ran.code).arg(ran.out, ran.err)));
    if (code == 0) {
        QVERIFY2(isPng(picture), qPrintable(ran.err));
        QVERIFY2(ran.out.contains(QStringLiteral("drawn to ") + picture), qPrintable(ran.out));
    } else {
        QVERIFY(!QFile::exists(picture));
        QVERIFY2(ran.err.contains(QStringLiteral("cannot find the plot program expdat-plot")),
                 qPrintable(ran.err));
        QVERIFY2(ran.err.contains(prefix + QLatin1Char('/') + messageAt), qPrintable(ran.err));
    }
}

void TestInstallPrefix::manifestUninstallLeavesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString prefix = dir.filePath(QStringLiteral("local"));
    const QStringList installed = install(prefix);
    QVERIFY(!installed.isEmpty());
    QVERIFY(installed.contains(prefix + QStringLiteral("/libexec/expdat/expdat-plot")));

    // The README's recipe: every file of the manifest, then the project's own folders.
    for (const QString& file : installed) {
        QVERIFY2(QFile::remove(file), qPrintable(file));
    }
    const Ran removed =
        run(QStringLiteral("rmdir"), {prefix + QStringLiteral("/libexec/expdat"),
                                      prefix + QStringLiteral("/share/doc/level-xp-editor")});
    QVERIFY2(removed.code == 0, qPrintable(removed.err));

    QStringList left;
    QDirIterator files(prefix, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        left << files.next();
    }
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    // What stays are the shared folders (bin, share/man/man1, the icon theme's, ...).
    QDirIterator folders(prefix, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString folder = folders.next();
        QVERIFY2(!folder.contains(QStringLiteral("expdat")) &&
                     !folder.contains(QStringLiteral("level-xp-editor")),
                 qPrintable(folder));
    }
}

QTEST_GUILESS_MAIN(TestInstallPrefix)
#include "tst_installprefix.moc"

// Paths split and joined as the system's calls read them.

#include "pathtext.h"

#include <QTest>

using namespace lxe::files;

// Each *_data slot fills named columns, and QTest runs the slot of the same name once per row,
// fetching those columns by name.
class TestPathText : public QObject {
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void joinThenSplitGivesTheParts_data();
    void joinThenSplitGivesTheParts();
};

// Each row gives a path and what splitPath and folderPrefix must return for it. The prefix is the
// path's text up to and including its last separator, so in every row here the prefix followed by
// the name rebuilds the path exactly.
void TestPathText::split_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    // With no separator the folder is "." while the prefix stays empty, so prepending the prefix
    // adds no "./" the path did not have.
    QTest::newRow("bare name") << "Exp.dat"
                               << "."
                               << "Exp.dat"
                               << "";
    QTest::newRow("relative") << "Script/Exp.dat"
                              << "Script"
                              << "Exp.dat"
                              << "Script/";
    QTest::newRow("absolute") << "/srv/gs/Script/Exp.dat"
                              << "/srv/gs/Script"
                              << "Exp.dat"
                              << "/srv/gs/Script/";
    // The root's folder is "/" itself, not an empty string.
    QTest::newRow("in the root") << "/Exp.dat"
                                 << "/"
                                 << "Exp.dat"
                                 << "/";
    // The folder drops the doubled separator, but the prefix keeps both as the text stood.
    QTest::newRow("doubled separator") << "Script//Exp.dat"
                                       << "Script"
                                       << "Exp.dat"
                                       << "Script//";
    // Nothing is resolved: ".." stays in the folder as written.
    QTest::newRow("dot dot") << "Script/../Script/Exp.dat"
                             << "Script/../Script"
                             << "Exp.dat"
                             << "Script/../Script/";
    // A backslash is a letter of a name here, as the kernel reads it.
    QTest::newRow("backslash") << "Script\\Exp.dat"
                               << "."
                               << "Script\\Exp.dat"
                               << "";
}

void TestPathText::split() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    // Results go back to QString so that QCOMPARE shows both sides when they differ.
    const PathParts parts = splitPath(path.toStdString());
    QCOMPARE(QString::fromStdString(parts.folder), folder);
    QCOMPARE(QString::fromStdString(parts.name), name);
    QCOMPARE(QString::fromStdString(folderPrefix(path.toStdString())), prefix);
}

// A folder with or without its trailing separator joins with a single separator before the name,
// and the root's "/" is not doubled.
void TestPathText::joinThenSplitGivesTheParts_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("joined");
    QTest::newRow("folder") << "/srv/gs"
                            << "Exp.dat"
                            << "/srv/gs/Exp.dat";
    QTest::newRow("folder with its separator") << "/srv/gs/"
                                               << "Exp.dat"
                                               << "/srv/gs/Exp.dat";
    QTest::newRow("root") << "/"
                          << "Exp.dat"
                          << "/Exp.dat";
    QTest::newRow("relative") << "Script"
                              << "000001.dat"
                              << "Script/000001.dat";
}

// Only the name is compared after splitting: the row given "/srv/gs/" would split back to
// "/srv/gs", as the absolute split row shows.
void TestPathText::joinThenSplitGivesTheParts() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, joined);
    const std::string path = joinPath(folder.toStdString(), name.toStdString());
    QCOMPARE(QString::fromStdString(path), joined);
    QCOMPARE(QString::fromStdString(splitPath(path).name), name);
}

// Builds main() with a QCoreApplication and no GUI; the .moc include compiles the meta-object code
// for this file's Q_OBJECT class.
QTEST_GUILESS_MAIN(TestPathText)
#include "tst_pathtext.moc"

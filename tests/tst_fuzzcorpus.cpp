// Replays every committed fuzz input (the seeds and the inputs of past
// findings, fuzz/corpus/<target>/) through the fuzz targets' checks, so a
// fault once found stays fixed in every build, the sanitizer build included.

#include "fuzzchecks.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace lxe::fuzz;

using Check = Finding (*)(Input);
// Registers the function-pointer type with Qt's meta-type system, so that
// `QTest::addColumn<Check>` and `QFETCH` can carry each target's check as a data column.
Q_DECLARE_METATYPE(Check)

namespace {

// Pairs a folder name under the corpus root with the check function that replays the files in that
// folder.
struct Target {
    const char* folder;
    Check check;
};

// Each entry adds one row to `everyTargetHasSeeds` and one row to `replay` per file in its folder.
// A new target therefore needs both an entry here and a folder holding at least one file.
constexpr Target kTargets[] = {
    {"expdat", checkExpDat},         {"config", checkConfig},
    {"numbertext", checkNumberText}, {"editorboxes", checkEditorBoxes},
    {"levelcsv", checkLevelCsv},     {"formula", checkCurveFormula},
    {"options", checkOptions},       {"versionnames", checkVersionNames},
};

// `LXE_FUZZ_CORPUS_DIR` is joined to `"/"` as adjacent string literals at compile time, so target
// `"config"` gives `<corpus dir>/config`.
QDir corpusFolder(const char* target) {
    return QDir(QStringLiteral(LXE_FUZZ_CORPUS_DIR "/") + QLatin1String(target));
}

} // namespace

class TestFuzzCorpus : public QObject {
    Q_OBJECT

private slots:
    void everyTargetHasSeeds_data();
    void everyTargetHasSeeds();
    void replay_data();
    void replay();
};

void TestFuzzCorpus::everyTargetHasSeeds_data() {
    QTest::addColumn<QString>("folder");
    for (const Target& target : kTargets) {
        QTest::newRow(target.folder) << corpusFolder(target.folder).path();
    }
}

void TestFuzzCorpus::everyTargetHasSeeds() {
    QFETCH(QString, folder);
    // A missing folder and an empty folder both list no files and fail here. Without this check,
    // `replay_data` would quietly add no rows for that target and the replay would pass.
    QVERIFY2(!QDir(folder).entryList(QDir::Files).isEmpty(), qPrintable(folder));
}

void TestFuzzCorpus::replay_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<Check>("check");
    for (const Target& target : kTargets) {
        const QDir folder = corpusFolder(target.folder);
        // Sorting by name keeps the row order stable across runs. The row tag `folder/name` names
        // the exact input that failed.
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            const QByteArray row = QByteArray(target.folder) + '/' + name.toUtf8();
            QTest::newRow(row.constData()) << folder.filePath(name) << target.check;
        }
    }
}

void TestFuzzCorpus::replay() {
    QFETCH(QString, path);
    QFETCH(Check, check);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray bytes = file.readAll();
    // `bytes` must stay alive for the whole call, because the check gets only a pointer and a size
    // into its buffer.
    const Finding finding = check(Input(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size())));
    // A set `Finding` means the check reported a fault, and its text becomes the failure message.
    QVERIFY2(!finding, finding ? finding->c_str() : "");
}

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"

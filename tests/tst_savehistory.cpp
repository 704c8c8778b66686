// The save's history and lock over several saves: what the bound keeps and
// lists, versions never repeated, what a killed save left in the history
// cleared, and a lock let go within the wait.

#include "editsession.h"
#include "expdatfile.h"
#include "fileaccess.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

using namespace lxe;
using testfiles::readAll;
using testfiles::toQt;
using testfiles::writeAll;

namespace {

QStringList serialsOf(const std::string& file) {
    QStringList serials;
    const auto versions = expdat::listHistory(file);
    if (!versions) {
        return {QString::fromStdString(versions.error().message)};
    }
    for (const auto& version : versions.value()) {
        serials << QString::number(version.serial);
    }
    return serials;
}

// Loads the file, sets a level's experience and saves with the bound given.
Result<editor::SaveReport> saveLevel(const QString& file, int level, const std::string& experience,
                                     std::size_t keep) {
    editor::EditSession session('.');
    if (auto loaded = session.reload(file.toStdString()); !loaded) {
        return loaded.error();
    }
    if (auto stored = session.setExperience(level, std::stod(experience)); !stored) {
        return stored.error();
    }
    editor::SaveOptions options;
    options.historyKeep = keep;
    return session.save(options);
}

} // namespace

class TestSaveHistory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void boundKeepsAndListsTheNewest();
    void noTwoVersionsInARowAlike();
    void leftoverTemporariesCleared();
    void lockLetGoWithinTheWait();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString file_;
};

void TestSaveHistory::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    file_ = dir_->filePath(QStringLiteral("Exp.dat"));
    writeAll(file_, toQt(testbytes::simpleFile(5)));
}

// Four saves with a bound of two: the two newest versions, by serial, each
// holding the file as that save found it.
void TestSaveHistory::boundKeepsAndListsTheNewest() {
    QList<QByteArray> before;
    for (int save = 1; save <= 4; ++save) {
        before << readAll(file_);
        const auto saved = saveLevel(file_, 2, std::to_string(1000 + save), 2);
        QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    }
    QCOMPARE(serialsOf(file_.toStdString()), QStringList({"3", "4"}));
    const QString history = file_ + ".history/";
    QCOMPARE(readAll(history + "000003.dat"), before[2]);
    QCOMPARE(readAll(history + "000004.dat"), before[3]);
    QCOMPARE(QDir(history).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A file put back to the bytes of the newest version (by hand, or by a
// restore) is not kept a second time.
void TestSaveHistory::noTwoVersionsInARowAlike() {
    const QByteArray original = readAll(file_);
    QVERIFY(saveLevel(file_, 2, "1001", 5));
    writeAll(file_, original);
    QVERIFY(saveLevel(file_, 2, "1002", 5));
    QCOMPARE(serialsOf(file_.toStdString()), QStringList({"1"}));
    QCOMPARE(readAll(file_ + ".history/000001.dat"), original);
}

// A save killed while writing a version leaves a temporary file in the
// history; the next save removes it.
void TestSaveHistory::leftoverTemporariesCleared() {
    const QString history = file_ + ".history";
    QVERIFY(QDir().mkdir(history));
    writeAll(history + "/000001.dat.lxe-tmp-uAb12C", "half a version");
    QVERIFY(saveLevel(file_, 2, "1001", 5));
    QCOMPARE(QDir(history).entryList(QDir::Files | QDir::Hidden), QStringList({"000001.dat"}));
}

// Another save that lets go of the folder's lock within the wait does not
// make this one fail: it waits, then saves.
void TestSaveHistory::lockLetGoWithinTheWait() {
    const auto folder = files::openFileFolder(file_.toStdString());
    QVERIFY(folder);
    auto held = files::FolderLock::acquire(folder.value().folder, std::chrono::milliseconds{0});
    QVERIFY(held);
    std::optional<files::FolderLock> otherSave(std::move(held).value());
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds{300});
        otherSave.reset();
    });
    editor::EditSession session('.');
    QVERIFY(session.reload(file_.toStdString()));
    QVERIFY(session.setIndex(2));
    editor::SaveOptions options;
    options.lockWait = std::chrono::seconds{20};
    const auto saved = session.save(options);
    letGo.join();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    QVERIFY(saved.value().changed);
}

QTEST_GUILESS_MAIN(TestSaveHistory)
#include "tst_savehistory.moc"

// The save, step by step, on a folder held in memory: a failure at any one
// call leaves the file, its backup and its history as they were (and the next
// save goes through cleanly), another program that writes the file at any
// moment keeps its bytes, and the history's bounds hold on every system.

#include "memoryfolder.h"
#include "savefolder.h"

#include <QTest>
#include <cstdint>
#include <limits>

using namespace testfiles;
using lxe::files::ReplaceOutcome;
using lxe::files::ReplaceRequest;
using lxe::files::versionName;

namespace {

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

const Bytes kOlder = bytesOf("older backup");
const Bytes kEarlier = bytesOf("earlier version");
const Bytes kOld = bytesOf("old table");
const Bytes kNew = bytesOf("new table");
const Bytes kTheirs = bytesOf("their table");

// A server's Script folder in memory: Exp.dat, an older backup and a history
// of one earlier version.
struct Script {
    std::shared_ptr<MemoryDisk> disk = std::make_shared<MemoryDisk>();
    std::shared_ptr<MemoryNode> root = disk->folder();
    MemoryFolder folder{disk, root->names};
    std::shared_ptr<MemoryNode> history = disk->folder();

    Script() {
        (*root->names)["Exp.dat"] = disk->file(kOld);
        (*root->names)["Exp.dat.sav"] = disk->file(kOlder);
        (*root->names)["Exp.dat.history"] = history;
        (*history->names)[versionName(1)] = disk->file(kEarlier);
    }

    ReplaceRequest request(std::size_t keep = 5) const {
        ReplaceRequest request;
        request.name = "Exp.dat";
        request.backupName = "Exp.dat.sav";
        request.historyName = "Exp.dat.history";
        request.historyKeep = keep;
        request.expected = kOld;
        request.bytes = kNew;
        return request;
    }

    QByteArray bytes(const MemoryNames& names, const std::string& name) const {
        const auto found = names.find(name);
        if (found == names.end()) {
            return "<missing>";
        }
        return QByteArray(found->second->bytes.data(),
                          static_cast<qsizetype>(found->second->bytes.size()));
    }
    QByteArray file() const { return bytes(*root->names, "Exp.dat"); }
    QByteArray backup() const { return bytes(*root->names, "Exp.dat.sav"); }
    QStringList versions() const {
        QStringList listed;
        for (const auto& [name, node] : *history->names) {
            listed << QString::fromStdString(name) + "=" + bytes(*history->names, name);
        }
        return listed;
    }
    // Names a save leaves only while it runs.
    QStringList leftovers() const {
        QStringList found;
        for (const auto* names : {root->names.get(), history->names.get()}) {
            for (const auto& [name, node] : *names) {
                if (name.find(".lxe-") != std::string::npos) {
                    found << QString::fromStdString(name);
                }
            }
        }
        return found;
    }
};

QByteArray qt(const Bytes& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// How many calls a save makes on an untroubled folder.
int callsOfASave(bool canExchange) {
    Script script;
    script.disk->canExchange = canExchange;
    const auto saved = lxe::files::replaceWithBackup(script.folder, script.request());
    return saved ? script.disk->calls : 0;
}

} // namespace

class TestSaveFolder : public QObject {
    Q_OBJECT

private slots:
    void failureAtAnyCallChangesNothing_data();
    void failureAtAnyCallChangesNothing();
    void anotherWriterAtAnyCallKeepsTheirBytes_data();
    void anotherWriterAtAnyCallKeepsTheirBytes();
    void dryRunWritesNothing();
    void trimStopsAtItsBoundPerSave();
    void lastSerialRefused();
    void clearsOnlyItsOwnKindOfLeftovers();
};

void TestSaveFolder::failureAtAnyCallChangesNothing_data() {
    QTest::addColumn<bool>("canExchange");
    QTest::newRow("names exchanged") << true;
    QTest::newRow("renamed over, the old file held under a second name") << false;
}

// Each call in turn fails: a refused save leaves the file, its backup and
// its history as they were, and the next save goes through with nothing of
// the refused one left; a save that reports success has replaced the file.
void TestSaveFolder::failureAtAnyCallChangesNothing() {
    QFETCH(bool, canExchange);
    const int calls = callsOfASave(canExchange);
    QVERIFY(calls > 10);
    for (int failing = 1; failing <= calls; ++failing) {
        Script script;
        script.disk->canExchange = canExchange;
        const QStringList versionsBefore = script.versions();
        script.disk->onCall = [&](std::string_view, const std::string&) {
            return script.disk->calls == failing ? EIO : 0;
        };
        const auto saved = lxe::files::replaceWithBackup(script.folder, script.request());
        const QByteArray where = "failing call " + QByteArray::number(failing);
        if (saved) {
            QVERIFY2(script.file() == qt(kNew), where);
            QVERIFY2(script.backup() == qt(kOld), where);
            continue;
        }
        QVERIFY2(script.file() == qt(kOld), where);
        QVERIFY2(script.backup() == qt(kOlder), where);
        QVERIFY2(script.versions() == versionsBefore, where);

        script.disk->onCall = nullptr;
        const auto again = lxe::files::replaceWithBackup(script.folder, script.request());
        QVERIFY2(again && again.value() == ReplaceOutcome::Replaced, where);
        QVERIFY2(script.file() == qt(kNew), where);
        QVERIFY2(script.backup() == qt(kOld), where);
        QVERIFY2(script.versions() ==
                     QStringList({"000001.dat=" + qt(kEarlier), "000002.dat=" + qt(kOld)}),
                 where);
        QVERIFY2(script.leftovers().isEmpty(),
                 where + ": " + script.leftovers().join(' ').toUtf8());
    }
}

void TestSaveFolder::anotherWriterAtAnyCallKeepsTheirBytes_data() {
    QTest::addColumn<bool>("canExchange");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("exchanged, they rename over") << true << false;
    QTest::newRow("exchanged, they write in place") << true << true;
    QTest::newRow("renamed over, they rename over") << false << false;
    QTest::newRow("renamed over, they write in place") << false << true;
}

// Another program that writes Exp.dat without the lock, at any one moment of
// the save: its bytes are what the file holds afterwards, and a save that
// came first is refused with the backup as it was.
void TestSaveFolder::anotherWriterAtAnyCallKeepsTheirBytes() {
    QFETCH(bool, canExchange);
    QFETCH(bool, inPlace);
    const int calls = callsOfASave(canExchange);
    for (int moment = 1; moment <= calls; ++moment) {
        Script script;
        script.disk->canExchange = canExchange;
        bool wrote = false;
        script.disk->onCall = [&](std::string_view call, const std::string& name) {
            if (script.disk->calls != moment) {
                return 0;
            }
            // A rename over the file between the last look and the save's own
            // rename is the one replacement a plain rename cannot see.
            if (!canExchange && !inPlace && call == "rename" && name == "Exp.dat") {
                return 0;
            }
            auto& names = *script.root->names;
            if (inPlace) {
                names["Exp.dat"]->bytes = kTheirs;
            } else {
                names["Exp.dat"] = script.disk->file(kTheirs);
            }
            wrote = true;
            return 0;
        };
        const auto saved = lxe::files::replaceWithBackup(script.folder, script.request());
        if (!wrote) {
            continue;
        }
        const QByteArray where = "their write at call " + QByteArray::number(moment);
        QVERIFY2(script.file() == qt(kTheirs), where);
        if (!saved) {
            QVERIFY2(saved.error().code == ErrorCode::ChangedOnDisk, where);
            QVERIFY2(script.backup() == qt(kOlder), where);
            QVERIFY2(script.leftovers().isEmpty(), where);
        }
    }
}

void TestSaveFolder::dryRunWritesNothing() {
    Script script;
    int writes = 0;
    script.disk->onCall = [&](std::string_view call, const std::string&) {
        writes += call != "read" && call != "open" && call != "subfolder";
        return 0;
    };
    const auto checked = lxe::files::checkReplace(script.folder, script.request());
    QVERIFY(checked && checked.value() == ReplaceOutcome::Replaced);
    QCOMPARE(writes, 0);
    QCOMPARE(script.file(), qt(kOld));

    (*script.root->names)["Exp.dat"]->bytes = kTheirs;
    const auto changed = lxe::files::checkReplace(script.folder, script.request());
    QVERIFY(!changed);
    QCOMPARE(changed.error().code, ErrorCode::ChangedOnDisk);
}

// A history grown far beyond its bound shrinks by a bounded number of
// versions per save, oldest first.
void TestSaveFolder::trimStopsAtItsBoundPerSave() {
    Script script;
    for (std::uint64_t serial = 2; serial <= 100; ++serial) {
        (*script.history->names)[versionName(serial)] = script.disk->file(bytesOf("v"));
    }
    QVERIFY(lxe::files::replaceWithBackup(script.folder, script.request(2)));
    // 101 versions after this save's own; 64 removed.
    QCOMPARE(script.history->names->size(), std::size_t(37));
    QVERIFY(!script.history->names->contains(versionName(64)));
    QVERIFY(script.history->names->contains(versionName(65)));
    QCOMPARE(script.bytes(*script.history->names, versionName(101)), qt(kOld));
}

// No version is written past the last serial a name can hold: the save is
// refused before anything changes.
void TestSaveFolder::lastSerialRefused() {
    Script script;
    const auto last = std::numeric_limits<std::uint64_t>::max();
    (*script.history->names)[versionName(last)] = script.disk->file(kEarlier);
    const auto checked = lxe::files::checkReplace(script.folder, script.request());
    QVERIFY(!checked);
    QCOMPARE(checked.error().code, ErrorCode::CannotKeepVersion);
    QCOMPARE(checked.error().systemError, EOVERFLOW);
    const auto saved = lxe::files::replaceWithBackup(script.folder, script.request());
    QVERIFY(!saved);
    QCOMPARE(saved.error().systemError, EOVERFLOW);
    QCOMPARE(script.file(), qt(kOld));
    QCOMPARE(script.backup(), qt(kOlder));
}

// A temporary name another kind of save made (Windows', on a share both
// reach) may be that save's file in use: only this kind's leftovers go.
void TestSaveFolder::clearsOnlyItsOwnKindOfLeftovers() {
    Script script;
    auto& names = *script.root->names;
    const std::string own = lxe::files::tempPrefix("Exp.dat") + "ab123";
    std::string other = lxe::files::tempPrefix("Exp.dat");
    other.back() = other.back() == 'w' ? 'u' : 'w';
    other += "ab123";
    names[own] = script.disk->file(kOld);
    names[other] = script.disk->file(kTheirs);
    (*script.history->names)[versionName(2) + own.substr(7)] = script.disk->file(kOld);
    (*script.history->names)[versionName(2) + other.substr(7)] = script.disk->file(kTheirs);
    QVERIFY(lxe::files::replaceWithBackup(script.folder, script.request()));
    QVERIFY(!names.contains(own));
    QVERIFY(names.contains(other));
    QCOMPARE(script.bytes(*script.history->names, versionName(2) + other.substr(7)), qt(kTheirs));
    QVERIFY(!script.history->names->contains(versionName(2) + own.substr(7)));
}

QTEST_GUILESS_MAIN(TestSaveFolder)
#include "tst_savefolder.moc"

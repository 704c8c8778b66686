// Save through the editing session on the file conditions a server's folder
// can present: links, owners and modes, protection, a read-only folder, a
// file mounted on its own, leftovers of a killed save, a file changed on disk
// since it was loaded, and two editors of one file at once. Each test checks
// what is on disk afterwards byte for byte: Exp.dat, Exp.dat.sav, their
// owner, group and mode, and that no temporary file is left behind.

#include "atreplace.h"
#include "editsession.h"
#include "expdatfile.h"
#include "testbytes.h"
#include "testfiles.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace lxe;
using Bytes = expdat::Bytes;
using testfiles::AtReplace;
using testfiles::toQt;

namespace {

// The files of the tests, laid out as Save writes them so that a save with
// index 1 and nothing edited gives the same bytes: levels 1 to 9 carry
// 100 * level * level, and the final level is 10.
Bytes levelsFile(int divisor) {
    std::vector<testbytes::SavedLevel> levels;
    for (int level = 1; level <= 9; ++level) {
        levels.push_back({std::to_string(level), std::to_string(100 * level * level / divisor)});
    }
    return testbytes::savedFile(levels, "10");
}

// What the file holds before each save.
const Bytes& loadedBytes() {
    static const Bytes bytes = levelsFile(1);
    return bytes;
}

// What a save with multiplying index 2 writes over it.
const Bytes& editedBytes() {
    static const Bytes bytes = levelsFile(2);
    return bytes;
}

// A backup an earlier save left.
const Bytes& olderBackup() {
    static const Bytes bytes = testbytes::twoLevelFile("7");
    return bytes;
}

const Bytes& victimBytes() {
    static const Bytes bytes = testbytes::text("not a backup: a file someone linked to");
    return bytes;
}

// The whole file through any link, or nullopt when it cannot be read.
std::optional<Bytes> readBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    Bytes bytes;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    if (got < 0) {
        return std::nullopt;
    }
    return bytes;
}

QByteArray shown(const std::optional<Bytes>& bytes) {
    return bytes ? toQt(*bytes) : QByteArray("<missing>");
}

bool writeBytes(const std::string& path, const Bytes& bytes, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written && ::chmod(path.c_str(), mode) == 0;
}

std::optional<struct stat> statOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

bool isLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Names in a folder and its subfolders (the history) that only a save in
// progress may hold: its temporary files and a previous backup set aside.
QStringList saveLeftovers(const std::string& folder) {
    QStringList names;
    std::error_code failed;
    for (std::filesystem::recursive_directory_iterator entry(folder, failed), end;
         !failed && entry != end; entry.increment(failed)) {
        const std::string name = entry->path().filename().string();
        if (name.find(".lxe-") != std::string::npos && name != testfiles::kLockFileName) {
            names << QString::fromLocal8Bit(entry->path().c_str());
        }
    }
    if (failed) {
        names << QStringLiteral("<cannot list the folder>");
    }
    return names;
}

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The path with every link and ".." resolved, as the system names the file.
std::string canonical(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::string text = resolved != nullptr ? resolved : "<unresolved>";
    std::free(resolved);
    return text;
}

Bytes fromQt(const QByteArray& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
};

// nobody:nogroup, or nobody and its own group where there is no nogroup.
std::optional<Account> nobody() {
    const passwd* user = ::getpwnam("nobody");
    if (user == nullptr) {
        return std::nullopt;
    }
    const group* nogroup = ::getgrnam("nogroup");
    return Account{user->pw_uid, nogroup != nullptr ? nogroup->gr_gid : user->pw_gid};
}

// What a save ended with: the report's parts or the error's; and what a
// dry run said before it.
struct Outcome {
    bool dryChanged = false;
    ErrorCode dryCode = ErrorCode::Other;
    int drySystemError = 0;
    bool dryTouchedFolder = false;
    bool loaded = false;
    bool saved = false;
    bool changed = false;
    std::string file;
    std::string backup;
    ErrorCode code = ErrorCode::Other;
    int systemError = 0;
    std::string value;
    std::string message;
};

// Reloads `path`, sets the multiplying index to 2 and saves.
Outcome saveWithIndexTwo(const std::string& path) {
    Outcome outcome;
    editor::EditSession session('.');
    const auto loaded = session.reload(path);
    if (!loaded) {
        outcome.code = loaded.error().code;
        outcome.systemError = loaded.error().systemError;
        outcome.message = loaded.error().message;
        return outcome;
    }
    outcome.loaded = true;
    if (!session.setIndex(2)) {
        return outcome;
    }
    struct stat folderBefore {};
    struct stat folderAfter {};
    const std::string folder = path.substr(0, path.rfind('/'));
    ::stat(folder.c_str(), &folderBefore);
    const auto checked = session.checkSave();
    ::stat(folder.c_str(), &folderAfter);
    outcome.dryTouchedFolder = folderBefore.st_mtim.tv_nsec != folderAfter.st_mtim.tv_nsec ||
                               folderBefore.st_mtim.tv_sec != folderAfter.st_mtim.tv_sec;
    if (checked) {
        outcome.dryChanged = checked.value();
    } else {
        outcome.dryCode = checked.error().code;
        outcome.drySystemError = checked.error().systemError;
    }
    const auto saved = session.save();
    if (!saved) {
        outcome.code = saved.error().code;
        outcome.systemError = saved.error().systemError;
        outcome.file = saved.error().file;
        outcome.value = saved.error().value;
        outcome.message = saved.error().message;
        return outcome;
    }
    outcome.saved = true;
    outcome.changed = saved.value().changed;
    outcome.file = saved.value().file;
    outcome.backup = saved.value().backup;
    return outcome;
}

// The outcome as fields separated by NULs, to cross a pipe.
std::string encode(const Outcome& o) {
    const std::vector<std::string> fields{std::to_string(o.loaded),
                                          std::to_string(o.saved),
                                          std::to_string(o.changed),
                                          o.file,
                                          o.backup,
                                          std::to_string(static_cast<int>(o.code)),
                                          std::to_string(o.systemError),
                                          o.value,
                                          o.message,
                                          std::to_string(o.dryChanged),
                                          std::to_string(static_cast<int>(o.dryCode)),
                                          std::to_string(o.drySystemError),
                                          std::to_string(o.dryTouchedFolder)};
    std::string text;
    for (const std::string& field : fields) {
        text += field;
        text += '\0';
    }
    return text;
}

std::optional<Outcome> decode(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        fields.push_back(text.substr(start, end - start));
    }
    if (fields.size() != 13) {
        return std::nullopt;
    }
    Outcome o;
    o.loaded = fields[0] == "1";
    o.saved = fields[1] == "1";
    o.changed = fields[2] == "1";
    o.file = fields[3];
    o.backup = fields[4];
    o.code = static_cast<ErrorCode>(std::stoi(fields[5]));
    o.systemError = std::stoi(fields[6]);
    o.value = fields[7];
    o.message = fields[8];
    o.dryChanged = fields[9] == "1";
    o.dryCode = static_cast<ErrorCode>(std::stoi(fields[10]));
    o.drySystemError = std::stoi(fields[11]);
    o.dryTouchedFolder = fields[12] == "1";
    return o;
}

// saveWithIndexTwo in a child process that first becomes `account`; nullopt
// when the child could not drop its privileges or report.
std::optional<Outcome> saveWithIndexTwoAs(const Account& account, const std::string& path) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 ||
            ::setuid(account.uid) != 0) {
            ::_exit(2);
        }
        const std::string text = encode(saveWithIndexTwo(path));
        const bool sent =
            ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return decode(text);
}

// Sets or clears the immutable attribute as chattr +i and -i do: 0 when
// done, else the errno that refused it.
int setImmutable(const std::string& path, bool immutable) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int flags = 0;
    int failure = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        failure = errno;
    } else {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
            failure = errno;
        }
    }
    ::close(fd);
    return failure;
}

QString reasonText(int systemError) {
    return QString::fromLocal8Bit(std::strerror(systemError));
}

// What a row changed beyond its files, put back last first however the row
// ends: an attribute, a mount or a folder's mode left behind would keep the
// temporary folder from being removed, and a mount would outlive the test.
class Undo {
public:
    Undo() = default;
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    ~Undo() {
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            (*step)();
        }
    }
    void add(std::function<void()> step) { steps_.push_back(std::move(step)); }

private:
    std::vector<std::function<void()>> steps_;
};

// Where a test's Exp.dat and its backup lie.
struct Layout {
    std::string folder; // the folder of Exp.dat as named
    std::string path;   // Exp.dat as named
    std::string file;   // the file a save writes (a link's target)
    std::string backup; // its backup
};

// The folder under one condition, while its row runs.
struct Scene {
    std::string root; // the test's temporary folder
    Layout layout;
    // Who saves, when not the test's own user: root writes into any folder.
    std::optional<Account> saver;
    // Files around Exp.dat, with the bytes the save must leave in them.
    std::vector<std::pair<std::string, Bytes>> untouched;
    // Why the condition cannot be brought about here; the row is skipped.
    std::string skip;
    Undo undo;
};

// How a save under a condition is refused, by it and by its dry run alike.
struct Refusal {
    ErrorCode code = ErrorCode::Other;
    int systemError = 0;
    // The error's value, which its message names beside the file; not
    // checked when null.
    const char* value = nullptr;
};

// A condition of the folder a save can meet: how to bring it about, and
// what the save does under it.
struct Condition {
    const char* name;
    bool withBackup = false; // an older Exp.dat.sav beside the file to begin with
    // Turns Script/Exp.dat, as layOut leaves it, into the condition. Fails
    // the row with QVERIFY or QCOMPARE, or sets the scene's skip.
    std::function<void(Scene&)> arrange = nullptr;
    // No refusal: the save goes through.
    std::optional<Refusal> refused = std::nullopt;
    // What the condition asks beyond the checks every row makes.
    std::function<void(const Scene&)> check = nullptr;
};

// The account nobody, to give files to or save as; only root can, so the
// row is skipped for `why` otherwise.
std::optional<Account> nobodyWhenRoot(Scene& scene, const char* why) {
    const auto account = nobody();
    if (::geteuid() != 0 || !account) {
        scene.skip = why;
        return std::nullopt;
    }
    return account;
}

std::string secondNameOf(const Layout& layout) {
    return layout.folder + "/second-name.dat";
}

// Every condition saveUnder runs; a new condition is one more row.
const std::vector<Condition>& conditions() {
    static const std::vector<Condition> rows{
        {.name = "regular file", .withBackup = false},
        {.name = "regular file over an older backup", .withBackup = true},
        {.name = "link to a file in another folder",
         .withBackup = true,
         .arrange =
             [](Scene& scene) {
                 Layout& layout = scene.layout;
                 const std::string elsewhere = scene.root + "/elsewhere";
                 QCOMPARE(::mkdir(elsewhere.c_str(), 0755), 0);
                 QCOMPARE(::rename(layout.file.c_str(), (elsewhere + "/real.dat").c_str()), 0);
                 QCOMPARE(::rename(layout.backup.c_str(), (elsewhere + "/real.dat.sav").c_str()),
                          0);
                 QCOMPARE(::symlink("../elsewhere/real.dat", layout.path.c_str()), 0);
                 layout.file = elsewhere + "/real.dat";
                 layout.backup = layout.file + ".sav";
             },
         .check =
             [](const Scene& scene) {
                 // The link stays a link to the same place; nothing lands beside it.
                 const Layout& layout = scene.layout;
                 QVERIFY(isLink(layout.path));
                 char target[256] = {};
                 QVERIFY(::readlink(layout.path.c_str(), target, sizeof target - 1) > 0);
                 QCOMPARE(QByteArray(target), QByteArray("../elsewhere/real.dat"));
                 QVERIFY(!statOf(layout.path + ".sav"));
             }},
        {.name = "backup a link to another file",
         .withBackup = false,
         .arrange =
             [](Scene& scene) {
                 const std::string victim = scene.root + "/victim";
                 QVERIFY(writeBytes(victim, victimBytes()));
                 QCOMPARE(::symlink(victim.c_str(), scene.layout.backup.c_str()), 0);
                 scene.untouched.emplace_back(victim, victimBytes());
             }},
        {.name = "file with a second name",
         .withBackup = true,
         .arrange =
             [](Scene& scene) {
                 const std::string secondName = secondNameOf(scene.layout);
                 QCOMPARE(::link(scene.layout.file.c_str(), secondName.c_str()), 0);
                 scene.untouched.emplace_back(secondName, loadedBytes());
             },
         .check =
             [](const Scene& scene) {
                 // The rename splits the two names: the other one keeps the old bytes.
                 const auto second = statOf(secondNameOf(scene.layout));
                 const auto file = statOf(scene.layout.file);
                 QVERIFY(second && file);
                 QVERIFY(second->st_ino != file->st_ino);
             }},
        {.name = "nobody:nogroup, mode 0640",
         .withBackup = true,
         .arrange =
             [](Scene& scene) {
                 const auto account = nobodyWhenRoot(
                     scene, "giving a file to nobody:nogroup needs root and those accounts");
                 if (!account) {
                     return;
                 }
                 QCOMPARE(::chown(scene.layout.file.c_str(), account->uid, account->gid), 0);
                 QCOMPARE(::chmod(scene.layout.file.c_str(), 0640), 0);
             }},
        {.name = "mode 0600 over a 0644 backup",
         .withBackup = true,
         .arrange = [](Scene& scene) { QCOMPARE(::chmod(scene.layout.file.c_str(), 0600), 0); }},
        {.name = "folder named caf\\xe9, not UTF-8",
         .withBackup = true,
         .arrange =
             [](Scene& scene) {
                 const std::string folder = scene.root + "/caf\xe9";
                 QCOMPARE(::rename(scene.layout.folder.c_str(), folder.c_str()), 0);
                 scene.layout.folder = folder;
                 scene.layout.path = scene.layout.file = folder + "/Exp.dat";
                 scene.layout.backup = scene.layout.file + ".sav";
             }},
        {.name = "mode 0444",
         .withBackup = true,
         .arrange = [](Scene& scene) { QCOMPARE(::chmod(scene.layout.file.c_str(), 0444), 0); },
         .refused = Refusal{ErrorCode::WriteProtected, 0, "0444"}},
        {.name = "immutable",
         .withBackup = true,
         .arrange =
             [](Scene& scene) {
                 const std::string file = scene.layout.file;
                 if (const int refused = setImmutable(file, true); refused != 0) {
                     scene.skip = QStringLiteral("the immutable attribute cannot be set here: %1")
                                      .arg(reasonText(refused))
                                      .toStdString();
                     return;
                 }
                 scene.undo.add([file] { setImmutable(file, false); });
             },
         .refused = Refusal{ErrorCode::CannotReplace, EPERM}},
        {.name = "folder without write permission",
         .withBackup = true,
         .arrange =
             [](Scene& scene) {
                 const Layout& layout = scene.layout;
                 if (::geteuid() == 0) {
                     // Everything belongs to nobody, who saves: only the folder's mode stops it.
                     scene.saver = nobody();
                     if (!scene.saver) {
                         scene.skip = "saving as another user needs the account nobody";
                         return;
                     }
                     for (const std::string& path : {layout.folder, layout.file, layout.backup}) {
                         QCOMPARE(::chown(path.c_str(), scene.saver->uid, scene.saver->gid), 0);
                     }
                 }
                 const std::string folder = layout.folder;
                 scene.undo.add([folder] { ::chmod(folder.c_str(), 0755); });
                 QCOMPARE(::chmod(folder.c_str(), 0555), 0);
             },
         .refused = Refusal{ErrorCode::CannotBackUp, EACCES}},
        {.name = "file mounted on its own",
         .withBackup = true,
         .arrange =
             [](Scene& scene) {
                 // As containers mount single files.
                 const std::string source = scene.root + "/mounted-source";
                 const std::string file = scene.layout.file;
                 QVERIFY(writeBytes(source, loadedBytes()));
                 scene.untouched.emplace_back(source, loadedBytes());
                 if (::mount(source.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                     const int refused = errno;
                     scene.skip = QStringLiteral("a file cannot be bind-mounted here: %1")
                                      .arg(reasonText(refused))
                                      .toStdString();
                     return;
                 }
                 scene.undo.add([file] { ::umount2(file.c_str(), MNT_DETACH); });
             },
         .refused = Refusal{ErrorCode::CannotReplace, EBUSY}},
        {.name = "folder mounted read-only",
         .withBackup = true,
         .arrange =
             [](Scene& scene) {
                 // The folder bound on itself, then made read-only.
                 const std::string folder = scene.layout.folder;
                 int refused = 0;
                 if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                     refused = errno;
                 } else {
                     scene.undo.add([folder] { ::umount2(folder.c_str(), MNT_DETACH); });
                     if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                                 nullptr) != 0) {
                         refused = errno;
                     }
                 }
                 if (refused != 0) {
                     scene.skip = QStringLiteral("a folder cannot be mounted read-only here: %1")
                                      .arg(reasonText(refused))
                                      .toStdString();
                 }
             },
         .refused = Refusal{ErrorCode::CannotBackUp, EROFS}},
        {.name = "an owner the saver cannot give",
         .withBackup = true,
         .arrange =
             [](Scene& scene) {
                 // Root's file in a folder of nobody's, who saves.
                 scene.saver = nobodyWhenRoot(
                     scene, "saving root's file as nobody needs root and that account");
                 if (!scene.saver) {
                     return;
                 }
                 QCOMPARE(::chown(scene.layout.folder.c_str(), scene.saver->uid, scene.saver->gid),
                          0);
                 QCOMPARE(::chmod(scene.layout.file.c_str(), 0666), 0);
             },
         .refused = Refusal{ErrorCode::CannotKeepOwner, EPERM}},
    };
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(const Condition*)

class TestSavePath : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveUnder_data();
    void saveUnder();

    void unchangedBytesWriteNothing_data();
    void unchangedBytesWriteNothing();

    void changedOnDiskRefused_data();
    void changedOnDiskRefused();

    void failedReplacePutsBackupBack_data();
    void failedReplacePutsBackupBack();

    void leftoversOfAKilledSaveCleared_data();
    void leftoversOfAKilledSaveCleared();
    void refusedSavePutsSetAsideBackupBack();

    void secondOfTwoRacingEditorsRefused_data();
    void secondOfTwoRacingEditorsRefused();
    void heldLockRefusesAnotherSave();

private:
    // Script/Exp.dat in the temporary folder holding loadedBytes(), with an
    // older backup beside it when asked.
    Layout layOut(bool withBackup);

    std::unique_ptr<QTemporaryDir> dir_;
    std::string root_;
};

void TestSavePath::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    root_ = localPath(dir_->path());
    // Others may pass through it: the tests that save as nobody.
    QCOMPARE(::chmod(root_.c_str(), 0755), 0);
}

// QTemporaryDir cannot remove a name that is not in the local encoding.
void TestSavePath::cleanup() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(root_), ignored);
}

Layout TestSavePath::layOut(bool withBackup) {
    Layout layout;
    layout.folder = root_ + "/Script";
    layout.path = layout.folder + "/Exp.dat";
    layout.file = layout.path;
    layout.backup = layout.path + ".sav";
    if (::mkdir(layout.folder.c_str(), 0755) != 0 || !writeBytes(layout.file, loadedBytes()) ||
        (withBackup && !writeBytes(layout.backup, olderBackup()))) {
        layout.folder.clear();
    }
    return layout;
}

void TestSavePath::saveUnder_data() {
    QTest::addColumn<const Condition*>("condition");
    for (const Condition& condition : conditions()) {
        QTest::newRow(condition.name) << &condition;
    }
}

void TestSavePath::saveUnder() {
    QFETCH(const Condition*, condition);

    Scene scene;
    scene.root = root_;
    scene.layout = layOut(condition->withBackup);
    QVERIFY(!scene.layout.folder.empty());
    if (condition->arrange) {
        condition->arrange(scene);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    if (!scene.skip.empty()) {
        QSKIP(scene.skip.c_str());
    }
    const Layout& layout = scene.layout;

    const auto fileBefore = statOf(layout.file);
    QVERIFY(fileBefore);
    const auto backupBefore = readBytes(layout.backup);

    std::optional<Outcome> outcome;
    if (scene.saver) {
        outcome = saveWithIndexTwoAs(*scene.saver, layout.path);
        QVERIFY2(outcome, "the child process saving as another user did not report");
    } else {
        outcome = saveWithIndexTwo(layout.path);
    }
    QVERIFY2(outcome->loaded, outcome->message.c_str());
    // A dry run meets the refusal the save meets, without changing the folder.
    const Refusal none;
    const Refusal& refused = condition->refused ? *condition->refused : none;
    QCOMPARE(outcome->dryCode, refused.code);
    QCOMPARE(outcome->drySystemError, refused.systemError);
    QCOMPARE(outcome->dryChanged, !condition->refused);
    QVERIFY(!outcome->dryTouchedFolder);
    // A link's target as the system names it.
    const std::string expectedFile =
        layout.file != layout.path ? canonical(layout.file) : layout.path;
    const auto fileAfter = statOf(layout.file);
    QVERIFY(fileAfter);

    if (!condition->refused) {
        QVERIFY2(outcome->saved, outcome->message.c_str());
        QVERIFY(outcome->changed);
        QCOMPARE(QByteArray::fromStdString(outcome->file), QByteArray::fromStdString(expectedFile));
        QCOMPARE(QByteArray::fromStdString(outcome->backup),
                 QByteArray::fromStdString(expectedFile + ".sav"));
        QCOMPARE(shown(readBytes(layout.file)), toQt(editedBytes()));
        QCOMPARE(shown(readBytes(layout.backup)), toQt(loadedBytes()));
        QVERIFY(!isLink(layout.backup));
        const auto backupAfter = statOf(layout.backup);
        QVERIFY(backupAfter);
        QVERIFY(S_ISREG(backupAfter->st_mode));
        // The new file and its backup both keep the old file's owner, group and mode.
        for (const auto& after : {*fileAfter, *backupAfter}) {
            QCOMPARE(after.st_uid, fileBefore->st_uid);
            QCOMPARE(after.st_gid, fileBefore->st_gid);
            QCOMPARE(modeText(after.st_mode), modeText(fileBefore->st_mode));
        }
    } else {
        QVERIFY(!outcome->saved);
        QCOMPARE(outcome->code, refused.code);
        QCOMPARE(outcome->systemError, refused.systemError);
        QCOMPARE(QByteArray::fromStdString(outcome->file), QByteArray::fromStdString(expectedFile));
        if (refused.value != nullptr) {
            QCOMPARE(QByteArray::fromStdString(outcome->value), QByteArray(refused.value));
            // The message names the file and the value.
            QVERIFY2(outcome->message.find(layout.path) != std::string::npos,
                     outcome->message.c_str());
            QVERIFY2(outcome->message.find(refused.value) != std::string::npos,
                     outcome->message.c_str());
        }
        QCOMPARE(shown(readBytes(layout.file)), toQt(loadedBytes()));
        QCOMPARE(shown(readBytes(layout.backup)), shown(backupBefore));
        QCOMPARE(fileAfter->st_ino, fileBefore->st_ino);
        QCOMPARE(modeText(fileAfter->st_mode), modeText(fileBefore->st_mode));
        // Nor does a history appear for a save that did not happen.
        QVERIFY(!statOf(expdat::historyFolderOf(layout.file)));
    }

    for (const auto& [path, bytes] : scene.untouched) {
        QCOMPARE(shown(readBytes(path)), toQt(bytes));
        QVERIFY(!isLink(path));
    }
    if (condition->check) {
        condition->check(scene);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    // Neither beside the name it was given nor beside the file it wrote.
    QCOMPARE(saveLeftovers(layout.folder), QStringList());
    const std::string fileFolder = layout.file.substr(0, layout.file.rfind('/'));
    QCOMPARE(saveLeftovers(fileFolder), QStringList());
}

void TestSavePath::unchangedBytesWriteNothing_data() {
    QTest::addColumn<bool>("withBackup");
    QTest::newRow("no backup yet") << false;
    QTest::newRow("an older backup") << true;
}

void TestSavePath::unchangedBytesWriteNothing() {
    QFETCH(bool, withBackup);
    const Layout layout = layOut(withBackup);
    QVERIFY(!layout.folder.empty());
    const auto fileBefore = statOf(layout.file);
    const auto backupBefore = statOf(layout.backup);

    editor::EditSession session('.');
    QVERIFY(session.reload(layout.path));
    const auto saved = session.save();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    QVERIFY(!saved.value().changed);

    const auto fileAfter = statOf(layout.file);
    QCOMPARE(fileAfter->st_ino, fileBefore->st_ino);
    QCOMPARE(fileAfter->st_mtim.tv_sec, fileBefore->st_mtim.tv_sec);
    QCOMPARE(fileAfter->st_mtim.tv_nsec, fileBefore->st_mtim.tv_nsec);
    QCOMPARE(shown(readBytes(layout.file)), toQt(loadedBytes()));
    if (withBackup) {
        const auto backupAfter = statOf(layout.backup);
        QVERIFY(backupAfter);
        QCOMPARE(backupAfter->st_ino, backupBefore->st_ino);
        QCOMPARE(backupAfter->st_mtim.tv_sec, backupBefore->st_mtim.tv_sec);
        QCOMPARE(backupAfter->st_mtim.tv_nsec, backupBefore->st_mtim.tv_nsec);
        QCOMPARE(shown(readBytes(layout.backup)), toQt(olderBackup()));
    } else {
        QVERIFY(!statOf(layout.backup));
    }
    QCOMPARE(saveLeftovers(layout.folder), QStringList());
}

void TestSavePath::changedOnDiskRefused_data() {
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<bool>("withBackup");

    Bytes oneDigit = loadedBytes();
    // Level 1's experience "100" becomes "900": same length, one byte apart.
    const std::string_view hundred = "100";
    const auto at =
        std::search(oneDigit.begin() + 12 + 260, oneDigit.end(), hundred.begin(), hundred.end());
    *at = '9';
    Bytes longer = loadedBytes();
    longer.push_back('\0');
    Bytes shorter = loadedBytes();
    shorter.pop_back();

    QTest::newRow("another table") << toQt(testbytes::twoLevelFile("9")) << true;
    QTest::newRow("one byte differs") << toQt(oneDigit) << true;
    QTest::newRow("one byte longer") << toQt(longer) << false;
    QTest::newRow("one byte shorter") << toQt(shorter) << true;
}

void TestSavePath::changedOnDiskRefused() {
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, withBackup);
    const Layout layout = layOut(withBackup);
    QVERIFY(!layout.folder.empty());

    editor::EditSession session('.');
    QVERIFY(session.reload(layout.path));
    QVERIFY(session.setIndex(2));
    // Another program writes the file between the load and the save.
    QVERIFY(writeBytes(layout.path, fromQt(onDisk)));
    const auto saved = session.save();
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, ErrorCode::ChangedOnDisk);
    QCOMPARE(saved.error().systemError, 0);
    QCOMPARE(QByteArray::fromStdString(saved.error().file), QByteArray::fromStdString(layout.path));

    QCOMPARE(shown(readBytes(layout.path)), onDisk);
    QCOMPARE(shown(readBytes(layout.backup)),
             withBackup ? toQt(olderBackup()) : QByteArray("<missing>"));
    QCOMPARE(saveLeftovers(layout.folder), QStringList());
}

void TestSavePath::failedReplacePutsBackupBack_data() {
    QTest::addColumn<bool>("withBackup");
    QTest::addColumn<bool>("withoutExchange");
    QTest::newRow("no backup before") << false << false;
    QTest::newRow("an older backup") << true << false;
    QTest::newRow("no backup before, plain rename") << false << true;
    QTest::newRow("an older backup, plain rename") << true << true;
}

void TestSavePath::failedReplacePutsBackupBack() {
    QFETCH(bool, withBackup);
    QFETCH(bool, withoutExchange);
    const Layout layout = layOut(withBackup);
    QVERIFY(!layout.folder.empty());
    if (withBackup) {
        QCOMPARE(::chmod(layout.backup.c_str(), 0604), 0);
    }

    editor::EditSession session('.');
    QVERIFY(session.reload(layout.path));
    QVERIFY(session.setIndex(2));
    // Once the new backup is in place, a folder takes Exp.dat's name: the
    // file the save would replace is not the one it loaded.
    editor::SaveOptions options;
    const AtReplace plainRename({}, withoutExchange);
    bool backupWasNew = false;
    options.afterBackup = [&] {
        backupWasNew = readBytes(layout.backup) == loadedBytes();
        ::unlink(layout.path.c_str());
        ::mkdir(layout.path.c_str(), 0755);
    };
    const auto saved = session.save(options);
    QVERIFY(backupWasNew);
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, ErrorCode::ChangedOnDisk);
    QVERIFY(QFileInfo(QString::fromStdString(layout.path)).isDir());

    if (withBackup) {
        QCOMPARE(shown(readBytes(layout.backup)), toQt(olderBackup()));
        QCOMPARE(modeText(statOf(layout.backup)->st_mode), std::string("0604"));
    } else {
        QVERIFY(!statOf(layout.backup));
    }
    QVERIFY(!statOf(expdat::historyFolderOf(layout.file)));
    QCOMPARE(saveLeftovers(layout.folder), QStringList());
}

void TestSavePath::leftoversOfAKilledSaveCleared_data() {
    // The backup beside the file before the save; none when empty.
    QTest::addColumn<QByteArray>("backupBefore");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QByteArray>("backupAfter");

    const QByteArray other = toQt(testbytes::twoLevelFile("3"));
    const QByteArray older = toQt(olderBackup());
    const QByteArray loaded = toQt(loadedBytes());
    // The set-aside backup (olderBackup()) goes back where the killed save
    // never replaced the file: its new backup equals the file, or is gone.
    QTest::newRow("no backup, nothing edited") << QByteArray() << false << older;
    QTest::newRow("backup equal to the file, nothing edited") << loaded << false << older;
    QTest::newRow("another backup, nothing edited") << other << false << other;
    QTest::newRow("no backup, edited") << QByteArray() << true << loaded;
    QTest::newRow("backup equal to the file, edited") << loaded << true << loaded;
    QTest::newRow("another backup, edited") << other << true << loaded;
}

void TestSavePath::leftoversOfAKilledSaveCleared() {
    QFETCH(QByteArray, backupBefore);
    QFETCH(bool, edit);
    QFETCH(QByteArray, backupAfter);
    const Layout layout = layOut(false);
    QVERIFY(!layout.folder.empty());
    if (!backupBefore.isEmpty()) {
        QVERIFY(writeBytes(layout.backup, fromQt(backupBefore)));
    }
    // What a killed save leaves: half-written temporary files and the
    // previous backup set aside; and a file of the operator's that is none of those.
    const Bytes half(loadedBytes().begin(), loadedBytes().begin() + 100);
    QVERIFY(writeBytes(layout.path + ".lxe-tmp-uabc12", half, 0600));
    QVERIFY(writeBytes(layout.backup + ".lxe-tmp-uQ1w2E", half, 0600));
    QVERIFY(writeBytes(layout.backup + ".lxe-prev", olderBackup()));
    const std::string operators = layout.path + ".old";
    QVERIFY(writeBytes(operators, half));

    editor::EditSession session('.');
    QVERIFY(session.reload(layout.path));
    if (edit) {
        QVERIFY(session.setIndex(2));
    }
    const auto saved = session.save();
    QVERIFY2(saved, saved ? "" : saved.error().message.c_str());
    QCOMPARE(saved.value().changed, edit);

    QCOMPARE(shown(readBytes(layout.path)), toQt(edit ? editedBytes() : loadedBytes()));
    QCOMPARE(shown(readBytes(layout.backup)), backupAfter);
    QCOMPARE(shown(readBytes(operators)), toQt(half));
    QCOMPARE(saveLeftovers(layout.folder), QStringList());
}

// An editor whose load is out of date meets what a killed save left: the
// file is longer than what that editor loaded, the killed save's new backup
// equals it, and the backup from before is set aside. The save is refused,
// and the set-aside backup must go back, as for any other save.
void TestSavePath::refusedSavePutsSetAsideBackupBack() {
    const Layout layout = layOut(false);
    QVERIFY(!layout.folder.empty());
    editor::EditSession stale('.');
    QVERIFY(stale.reload(layout.path));
    QVERIFY(stale.setIndex(2));

    std::vector<testbytes::SavedLevel> levels;
    for (int level = 1; level <= 20; ++level) {
        levels.push_back({std::to_string(level), std::to_string(level * 7)});
    }
    const Bytes longer = testbytes::savedFile(levels, "21");
    QVERIFY(longer.size() > loadedBytes().size());
    QVERIFY(writeBytes(layout.path, longer));
    QVERIFY(writeBytes(layout.backup, longer));
    QVERIFY(writeBytes(layout.backup + ".lxe-prev", olderBackup()));

    const auto saved = stale.save();
    QVERIFY(!saved);
    QCOMPARE(saved.error().code, ErrorCode::ChangedOnDisk);
    QCOMPARE(shown(readBytes(layout.path)), toQt(longer));
    QCOMPARE(shown(readBytes(layout.backup)), toQt(olderBackup()));
    QCOMPARE(saveLeftovers(layout.folder), QStringList());
}

void TestSavePath::secondOfTwoRacingEditorsRefused_data() {
    QTest::addColumn<int>("levelOfA");
    QTest::addColumn<int>("levelOfB");
    QTest::newRow("different levels") << 3 << 5;
    QTest::newRow("the same level") << 4 << 4;
}

void TestSavePath::secondOfTwoRacingEditorsRefused() {
    QFETCH(int, levelOfA);
    QFETCH(int, levelOfB);
    const Layout layout = layOut(false);
    QVERIFY(!layout.folder.empty());
    const auto storeLevel = [](editor::EditSession& session, int level, const char* experience) {
        return session.setExperience(level, std::atof(experience)).ok();
    };

    editor::EditSession a('.');
    editor::EditSession b('.');
    QVERIFY(a.reload(layout.path));
    QVERIFY(b.reload(layout.path));
    QVERIFY(storeLevel(a, levelOfA, "1111"));
    QVERIFY(storeLevel(b, levelOfB, "2222"));
    const auto savedA = a.save();
    QVERIFY2(savedA, savedA ? "" : savedA.error().message.c_str());
    const auto bytesOfA = readBytes(layout.path);

    // B loaded before A saved: its save would drop A's edit.
    const auto refused = b.save();
    QVERIFY(!refused);
    QCOMPARE(refused.error().code, ErrorCode::ChangedOnDisk);
    QCOMPARE(QByteArray::fromStdString(refused.error().file),
             QByteArray::fromStdString(layout.path));
    QCOMPARE(shown(readBytes(layout.path)), shown(bytesOfA));
    QCOMPARE(shown(readBytes(layout.backup)), toQt(loadedBytes()));

    // Loaded again, B's edit lands on top of A's.
    QVERIFY(b.reload(layout.path));
    QVERIFY(storeLevel(b, levelOfB, "2222"));
    const auto savedB = b.save();
    QVERIFY2(savedB, savedB ? "" : savedB.error().message.c_str());
    QCOMPARE(shown(readBytes(layout.backup)), shown(bytesOfA));
    const auto reloaded = expdat::loadFile(layout.path, '.');
    QVERIFY(reloaded);
    const auto& table = reloaded.value().table;
    QCOMPARE(table[static_cast<std::size_t>(levelOfB)].Xp, 2222.0);
    if (levelOfA != levelOfB) {
        QCOMPARE(table[static_cast<std::size_t>(levelOfA)].Xp, 1111.0);
    }
    QCOMPARE(saveLeftovers(layout.folder), QStringList());
}

void TestSavePath::heldLockRefusesAnotherSave() {
    const Layout layout = layOut(true);
    QVERIFY(!layout.folder.empty());
    editor::SaveOptions shortWait;
    shortWait.lockWait = std::chrono::milliseconds(100);

    editor::EditSession holder('.');
    QVERIFY(holder.lock(layout.path, shortWait.lockWait));
    QVERIFY(holder.reload(layout.path));

    editor::EditSession other('.');
    QVERIFY(other.reload(layout.path));
    QVERIFY(other.setIndex(2));
    const auto locked = other.save(shortWait);
    QVERIFY(!locked);
    QCOMPARE(locked.error().code, ErrorCode::Locked);
    QCOMPARE(locked.error().systemError, 0);
    QCOMPARE(QByteArray::fromStdString(locked.error().file),
             QByteArray::fromStdString(layout.path));
    QCOMPARE(shown(readBytes(layout.path)), toQt(loadedBytes()));
    QCOMPARE(shown(readBytes(layout.backup)), toQt(olderBackup()));

    // The holder saves under its own lock; once it lets go, the other's
    // save, loaded before, is refused rather than dropping the holder's edit.
    QVERIFY(holder.setIndex(3));
    const auto held = holder.save(shortWait);
    QVERIFY2(held, held ? "" : held.error().message.c_str());
    QVERIFY(held.value().changed);
    const auto bytesOfHolder = readBytes(layout.path);
    holder.unlock();
    const auto late = other.save(shortWait);
    QVERIFY(!late);
    QCOMPARE(late.error().code, ErrorCode::ChangedOnDisk);
    QCOMPARE(shown(readBytes(layout.path)), shown(bytesOfHolder));
    QCOMPARE(shown(readBytes(layout.backup)), toQt(loadedBytes()));
    QCOMPARE(saveLeftovers(layout.folder), QStringList());
}

QTEST_GUILESS_MAIN(TestSavePath)
#include "tst_savepath.moc"

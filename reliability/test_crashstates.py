#!/usr/bin/env python3
"""crashstates.py on small hand-written strace logs: the faults it must catch
(a missing fsync, a rename before the data is synced, a backup whose folder
is never synced), the saves it must pass (rename, RENAME_EXCHANGE, O_TMPFILE
with linkat), and the log reading it rests on (folder descriptors, dup,
threads, unfinished calls, strace -xx)."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crashstates  # noqa: E402

FOLDER = "/srv/game/Script"
CWD = "/srv/game"
OLD = b"old table, sixteen"
NEW = b"the new table, twenty-six!"
OLDER = b"an older table"


def snapshot(files, dirs=(".",)):
    """rel -> bytes or (bytes, mode); names listed together in a tuple key share an inode."""
    out, inode = {}, 100
    for names, value in files.items():
        data, mode = value if isinstance(value, tuple) else (value, 0o644)
        inode += 1
        for rel in names if isinstance(names, tuple) else (names,):
            out[rel] = dict(data=data, mode=mode, inode=inode)
    return crashstates.Snapshot(out, dirs)


def run(log, before, after, block=8, backup="Exp.dat.sav", list_ops=False):
    return crashstates.check(log, FOLDER, before, after, CWD, 0o022, "Exp.dat", backup, block, list_ops=list_ops)


def breaking(report, model):
    return report.summary["models"][model]["breaking"]


# A save as expdat makes it: the old bytes copied to a synced temporary file
# that becomes Exp.dat.sav, the new bytes to another that replaces Exp.dat,
# the folder synced after each rename. {sync_backup}, {sync_new} and
# {sync_folder} are the lines a faulty save leaves out.
SAVE = """\
200 openat(AT_FDCWD</srv/game>, "Script/Exp.dat", O_RDONLY|O_CLOEXEC) = 3</srv/game/Script/Exp.dat>
200 read(3</srv/game/Script/Exp.dat>, "old table, sixteen", 4096) = 18
200 close(3</srv/game/Script/Exp.dat>) = 0
200 openat(AT_FDCWD</srv/game>, "Script/Exp.dat.tmp1", O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC, 0666) = 3</srv/game/Script/Exp.dat.tmp1>
200 write(3</srv/game/Script/Exp.dat.tmp1>, "old table, sixteen", 18) = 18
{sync_backup}200 close(3</srv/game/Script/Exp.dat.tmp1>) = 0
200 openat(AT_FDCWD</srv/game>, "Script/Exp.dat.tmp2", O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC, 0666) = 3</srv/game/Script/Exp.dat.tmp2>
200 write(3</srv/game/Script/Exp.dat.tmp2>, "the new table, twenty-six!", 26) = 26
{sync_new}200 close(3</srv/game/Script/Exp.dat.tmp2>) = 0
200 rename("Script/Exp.dat.tmp1", "Script/Exp.dat.sav") = 0
200 openat(AT_FDCWD</srv/game>, "Script", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = 3</srv/game/Script>
200 fsync(3</srv/game/Script>) = 0
200 rename("Script/Exp.dat.tmp2", "Script/Exp.dat") = 0
{sync_folder}200 close(3</srv/game/Script>) = 0
200 exit_group(0) = ?
200 +++ exited with 0 +++
"""
SYNC_BACKUP = "200 fsync(3</srv/game/Script/Exp.dat.tmp1>) = 0\n"
SYNC_NEW = "200 fdatasync(3</srv/game/Script/Exp.dat.tmp2>) = 0\n"
SYNC_FOLDER = "200 fsync(3</srv/game/Script>) = 0\n"


def save_log(sync_backup=SYNC_BACKUP, sync_new=SYNC_NEW, sync_folder=SYNC_FOLDER):
    return SAVE.format(sync_backup=sync_backup, sync_new=sync_new, sync_folder=sync_folder)


BEFORE = snapshot({"Exp.dat": OLD})
AFTER = snapshot({"Exp.dat": NEW, "Exp.dat.sav": (OLD, 0o644)})


class SaveFaults(unittest.TestCase):
    def test_a_whole_save_keeps_every_state(self):
        report = run(save_log(), BEFORE, AFTER)
        self.assertFalse(report.failed, report.text())
        for model in crashstates.MODELS:
            self.assertEqual(breaking(report, model), 0)
            self.assertTrue(report.summary["models"][model]["durable_at_exit"])
            self.assertGreater(report.summary["models"][model]["states"], 10)

    def test_faults_are_caught(self):
        # (what is left out or moved, the log, the kind of state each model must find)
        cases = [
            ("no fsync of the new file", save_log(sync_new=""), "Exp.dat: "),
            ("no fsync of the backup", save_log(sync_backup=""), "Exp.dat: the new bytes, but Exp.dat.sav: "),
            ("the rename before the new file's data is synced",
             save_log(sync_new="").replace(
                 '200 rename("Script/Exp.dat.tmp2", "Script/Exp.dat") = 0\n',
                 '200 rename("Script/Exp.dat.tmp2", "Script/Exp.dat") = 0\n'
                 '200 openat(AT_FDCWD</srv/game>, "Script/Exp.dat", O_RDONLY) = 4</srv/game/Script/Exp.dat>\n'
                 '200 fsync(4</srv/game/Script/Exp.dat>) = 0\n'), "Exp.dat: "),
        ]
        for what, log, kind in cases:
            with self.subTest(what):
                report = run(log, BEFORE, AFTER)
                self.assertTrue(report.failed, report.text())
                self.assertTrue(report.summary["replay_ok"], report.text())
                for model in crashstates.MODELS:
                    self.assertGreater(breaking(report, model), 0, report.text())
                    self.assertTrue(any(k.startswith(kind) for k in report.summary["models"][model]["kinds"]),
                                    report.text())

    def test_torn_writes_are_states_of_their_own(self):
        # Unsynced, the new file may reach the disk as any of its 8-byte blocks.
        report = run(save_log(sync_new=""), BEFORE, AFTER, block=8)
        kinds = report.summary["models"]["journal"]["kinds"]
        self.assertIn("Exp.dat: 26 bytes, neither old nor new", kinds)
        self.assertIn("Exp.dat: 26 zero bytes", kinds)
        self.assertIn("Exp.dat: empty", kinds)

    def test_no_folder_fsync_after_the_last_rename(self):
        # Every state keeps the rule, but the new bytes may be gone after the command ends.
        report = run(save_log(sync_folder=""), BEFORE, AFTER)
        self.assertTrue(report.failed)
        for model in crashstates.MODELS:
            self.assertEqual(breaking(report, model), 0, report.text())
            self.assertFalse(report.summary["models"][model]["durable_at_exit"])

    def test_the_log_must_explain_the_folder(self):
        # The log misses the backup's rename: the replay disagrees with the disk.
        log = save_log().replace('200 rename("Script/Exp.dat.tmp1", "Script/Exp.dat.sav") = 0\n', "")
        report = run(log, BEFORE, AFTER)
        self.assertTrue(report.failed)
        self.assertFalse(report.summary["replay_ok"])
        self.assertIn("Exp.dat.tmp1: present by the log, absent on disk", report.text())


# A backup kept in a folder of its own: its name is made there, and only a
# sync of that folder makes it durable. The journal model (names in order
# across folders) passes it without; the per-folder model does not.
OTHER_FOLDER = """\
300 openat(AT_FDCWD</srv/game>, "Script", O_RDONLY|O_DIRECTORY|O_CLOEXEC) = 5</srv/game/Script>
300 mkdirat(5</srv/game/Script>, "kept", 0755) = 0
300 openat(5</srv/game/Script>, "kept", O_RDONLY|O_DIRECTORY|O_CLOEXEC) = 6</srv/game/Script/kept>
300 openat(6</srv/game/Script/kept>, "Exp.dat.sav", O_WRONLY|O_CREAT|O_EXCL|O_CLOEXEC, 0644) = 7</srv/game/Script/kept/Exp.dat.sav>
300 pwrite64(7</srv/game/Script/kept/Exp.dat.sav>, "old table, sixteen", 18, 0) = 18
300 fsync(7</srv/game/Script/kept/Exp.dat.sav>) = 0
300 close(7</srv/game/Script/kept/Exp.dat.sav>) = 0
{sync_kept}300 openat(5</srv/game/Script>, "Exp.dat.new", O_WRONLY|O_CREAT|O_EXCL|O_CLOEXEC, 0644) = 7</srv/game/Script/Exp.dat.new>
300 write(7</srv/game/Script/Exp.dat.new>, "the new table, twenty-six!", 26) = 26
300 fsync(7</srv/game/Script/Exp.dat.new>) = 0
300 close(7</srv/game/Script/Exp.dat.new>) = 0
300 renameat(5</srv/game/Script>, "Exp.dat.new", 5</srv/game/Script>, "Exp.dat") = 0
300 fsync(5</srv/game/Script>) = 0
300 +++ exited with 0 +++
"""


class PersistenceModels(unittest.TestCase):
    def test_a_folder_fsync_makes_only_its_own_names_durable(self):
        after = crashstates.Snapshot({
            "Exp.dat": dict(data=NEW, mode=0o644, inode=1),
            "kept/Exp.dat.sav": dict(data=OLD, mode=0o644, inode=2)}, [".", "kept"])
        # (what, the sync of kept/, journal breaks the rule?, per-folder breaks it?)
        cases = [
            ("kept/ never synced", "", False, True),
            ("kept/ synced before the rename", "300 fsync(6</srv/game/Script/kept>) = 0\n", False, False),
        ]
        for what, sync_kept, journal, per_folder in cases:
            with self.subTest(what):
                log = OTHER_FOLDER.format(sync_kept=sync_kept)
                report = run(log, BEFORE, after, backup="kept/Exp.dat.sav")
                self.assertTrue(report.summary["replay_ok"], report.text())
                self.assertEqual(breaking(report, "journal") > 0, journal, report.text())
                self.assertEqual(breaking(report, "per-folder") > 0, per_folder, report.text())


# A save through a folder descriptor that swaps the new file in with
# RENAME_EXCHANGE: the old file ends under the temporary name, which is then
# removed. The descriptor of the folder is duplicated and the original closed,
# so names resolve only if dup is followed.
EXCHANGE = """\
400 openat(AT_FDCWD</srv/game>, "Script", O_RDONLY|O_DIRECTORY|O_CLOEXEC) = 3</srv/game/Script>
400 fcntl(3</srv/game/Script>, F_DUPFD_CLOEXEC, 10) = 10</srv/game/Script>
400 close(3</srv/game/Script>) = 0
400 flock(10</srv/game/Script>, LOCK_EX) = 0
400 newfstatat(10</srv/game/Script>, "Exp.dat", {{st_mode=S_IFREG|0644, st_size=18, ...}}, AT_SYMLINK_NOFOLLOW) = 0
400 openat(10</srv/game/Script>, "Exp.dat.sav.tmp", O_WRONLY|O_CREAT|O_EXCL|O_CLOEXEC, 0600) = 3</srv/game/Script/Exp.dat.sav.tmp>
400 fchmod(3</srv/game/Script/Exp.dat.sav.tmp>, 0644) = 0
400 write(3</srv/game/Script/Exp.dat.sav.tmp>, "old table, sixteen", 18) = 18
400 fsync(3</srv/game/Script/Exp.dat.sav.tmp>) = 0
400 close(3</srv/game/Script/Exp.dat.sav.tmp>) = 0
400 openat(10</srv/game/Script>, "Exp.dat.tmp", O_WRONLY|O_CREAT|O_EXCL|O_CLOEXEC, 0600) = 3</srv/game/Script/Exp.dat.tmp>
400 fchownat(3</srv/game/Script/Exp.dat.tmp>, "", 0, 0, AT_EMPTY_PATH) = 0
400 fchmodat2(3</srv/game/Script/Exp.dat.tmp>, "", 0644, AT_EMPTY_PATH) = 0
400 fsetxattr(3</srv/game/Script/Exp.dat.tmp>, "user.kept", "1", 1, 0) = 0
400 write(3</srv/game/Script/Exp.dat.tmp>, "the new table, twenty-six!", 26) = 26
400 fdatasync(3</srv/game/Script/Exp.dat.tmp>) = 0
400 close(3</srv/game/Script/Exp.dat.tmp>) = 0
{first}{second}400 fsync(10</srv/game/Script>) = 0
400 unlinkat(10</srv/game/Script>, "Exp.dat.tmp", 0) = 0
400 fsync(10</srv/game/Script>) = 0
400 close(10</srv/game/Script>) = 0
400 +++ exited with 0 +++
"""
BACKUP_IN_PLACE = "400 renameat(10</srv/game/Script>, \"Exp.dat.sav.tmp\", 10</srv/game/Script>, \"Exp.dat.sav\") = 0\n"
SWAP = ("400 renameat2(10</srv/game/Script>, \"Exp.dat.tmp\", 10</srv/game/Script>, \"Exp.dat\", "
        "RENAME_EXCHANGE) = 0\n")


class Exchange(unittest.TestCase):
    def test_exchange_after_the_backup_keeps_every_state(self):
        report = run(EXCHANGE.format(first=BACKUP_IN_PLACE, second=SWAP), BEFORE, AFTER, list_ops=True)
        self.assertFalse(report.failed, report.text())
        self.assertIn("exchange Exp.dat.tmp <-> Exp.dat", report.text())

    def test_exchange_before_the_backup_is_caught(self):
        # Swapped in first: the old bytes are under Exp.dat.tmp, not yet in Exp.dat.sav.
        report = run(EXCHANGE.format(first=SWAP, second=BACKUP_IN_PLACE), BEFORE, AFTER)
        self.assertTrue(report.summary["replay_ok"], report.text())
        for model in crashstates.MODELS:
            self.assertIn("Exp.dat: the new bytes, but Exp.dat.sav: missing",
                          report.summary["models"][model]["kinds"])

    def test_an_exchange_with_an_older_backup(self):
        before = snapshot({"Exp.dat": OLD, "Exp.dat.sav": OLDER})
        report = run(EXCHANGE.format(first=BACKUP_IN_PLACE, second=SWAP), before, AFTER)
        self.assertFalse(report.failed, report.text())
        report = run(EXCHANGE.format(first=SWAP, second=BACKUP_IN_PLACE), before, AFTER)
        self.assertIn("Exp.dat: the new bytes, but Exp.dat.sav: 14 bytes, neither old nor new",
                      report.summary["models"]["journal"]["kinds"])


# The new file made without a name (O_TMPFILE) and linked in by linkat, then
# renamed over Exp.dat; the backup is a hard link of the old file. {link}
# names the unnamed file by AT_EMPTY_PATH or through /proc/self/fd.
TMPFILE = """\
500 openat(AT_FDCWD</srv/game>, "Script", O_RDONLY|O_DIRECTORY|O_CLOEXEC) = 3</srv/game/Script>
500 unlinkat(3</srv/game/Script>, "Exp.dat.sav", 0) = 0
500 linkat(3</srv/game/Script>, "Exp.dat", 3</srv/game/Script>, "Exp.dat.sav", 0) = 0
500 fsync(3</srv/game/Script>) = 0
500 openat(3</srv/game/Script>, ".", O_WRONLY|O_TMPFILE|O_CLOEXEC, 0644) = 4</srv/game/Script/#1234>(deleted)
500 pwritev(4</srv/game/Script/#1234>(deleted), [{{iov_base="the new ", iov_len=8}}, {{iov_base="table, twenty-six!", iov_len=18}}], 2, 0) = 26
500 fsync(4</srv/game/Script/#1234>(deleted)) = 0
{link}500 close(4</srv/game/Script/Exp.dat.new>) = 0
500 renameat2(3</srv/game/Script>, "Exp.dat.new", 3</srv/game/Script>, "Exp.dat", 0) = 0
500 fsync(3</srv/game/Script>) = 0
500 +++ exited with 0 +++
"""
LINK_EMPTY = ('500 linkat(4</srv/game/Script/#1234>(deleted), "", 3</srv/game/Script>, "Exp.dat.new", '
              'AT_EMPTY_PATH) = 0\n')
LINK_PROC = ('500 linkat(AT_FDCWD</srv/game>, "/proc/self/fd/4", 3</srv/game/Script>, "Exp.dat.new", '
             'AT_SYMLINK_FOLLOW) = 0\n')


class UnnamedFile(unittest.TestCase):
    def test_tmpfile_linked_in(self):
        before = snapshot({"Exp.dat": OLD, "Exp.dat.sav": OLDER})
        after = snapshot({"Exp.dat": NEW, "Exp.dat.sav": OLD})
        for what, link in (("AT_EMPTY_PATH", LINK_EMPTY), ("/proc/self/fd", LINK_PROC)):
            with self.subTest(what):
                report = run(TMPFILE.format(link=link), before, after)
                self.assertFalse(report.failed, report.text())


# Two threads sharing one descriptor table (CLONE_FILES), one call of each
# unfinished while the other runs, in strace -xx's escapes: the thread writes
# through a descriptor its parent opened, relative to a folder descriptor.
THREADS = (
    '600 openat(AT_FDCWD<\\x2f\\x73\\x72\\x76\\x2f\\x67\\x61\\x6d\\x65>, "\\x53\\x63\\x72\\x69\\x70\\x74", '
    'O_RDONLY|O_DIRECTORY) = 3<\\x2f\\x73\\x72\\x76\\x2f\\x67\\x61\\x6d\\x65\\x2f\\x53\\x63\\x72\\x69\\x70\\x74>\n'
    '600 openat(3, "\\x45\\x78\\x70\\x2e\\x64\\x61\\x74\\x2e\\x6e", O_WRONLY|O_CREAT|O_EXCL, 0644) = 4\n'
    '600 clone3({flags=CLONE_VM|CLONE_FS|CLONE_FILES|CLONE_SIGHAND|CLONE_THREAD, child_tid=0x7f0}, 88 <unfinished ...>\n'
    '601 write(4, "\\x74\\x68\\x65\\x20\\x6e\\x65\\x77\\x20\\x74\\x61\\x62\\x6c\\x65\\x2c\\x20", 15 <unfinished ...>\n'
    '600 <... clone3 resumed>) = 601\n'
    '601 <... write resumed>) = 15\n'
    '601 write(4, "twenty-six!", 11) = 11\n'
    '601 fsync(4) = 0\n'
    '601 +++ exited with 0 +++\n'
    '600 renameat(3, "Exp.dat.n", 3, "Exp.dat.sav") = 0\n'
    '600 fsync(3) = 0\n'
    '600 +++ exited with 0 +++\n')


class LogReading(unittest.TestCase):
    def test_threads_unfinished_calls_and_hex_escapes(self):
        before = snapshot({"Exp.dat": OLD})
        after = snapshot({"Exp.dat": OLD, "Exp.dat.sav": NEW})
        report = run(THREADS, before, after)
        self.assertTrue(report.summary["replay_ok"], report.text())
        self.assertFalse(report.failed, report.text())

    def test_tokens(self):
        cases = [
            ('"\\x2f\\x61"', b"/a"),
            ('"a\\nb\\0\\\\\\""', b"a\nb\0\\\""),
            ('"\\303\\251t\\xe9"', b"\xc3\xa9t\xe9"),
        ]
        for token, expected in cases:
            with self.subTest(token):
                self.assertEqual(crashstates.string_arg(token)[0], expected)
        self.assertEqual(crashstates.fd_arg("AT_FDCWD<\\x2f\\x74>"), ("AT_FDCWD", "/t"))
        self.assertEqual(crashstates.fd_arg("7</a/#12>(deleted)"), (7, "/a/#12"))
        self.assertEqual([crashstates.int_arg(x) for x in ("0644", "4096", "0x10", "[0 => 4096]", "[18] => [36]", "~0U")],
                         [0o644, 4096, 16, 0, 18, (1 << 32) - 1])
        self.assertEqual(crashstates.split_args('3</a,b>, "x,\\"y", {a=1, b=[2, 3]}, [0 => 4]'),
                         ["3</a,b>", '"x,\\"y"', "{a=1, b=[2, 3]}", "[0 => 4]"])


if __name__ == "__main__":
    unittest.main()

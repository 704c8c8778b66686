#!/usr/bin/env python3
"""Every state a power cut could leave in a folder while a command runs.

  crashstates.py run [OPTIONS] FOLDER -- COMMAND [ARG...]
  crashstates.py check [OPTIONS] BUNDLE

`run` copies FOLDER's files, runs COMMAND under strace (-f, the file-system
and descriptor calls), copies them again and keeps all of it in BUNDLE
(`--keep`, else a temporary folder); `check` works on a kept BUNDLE.

The strace log becomes a list of operations on FOLDER: names made, removed,
renamed and exchanged, bytes written (torn at --block bytes), sizes changed,
and the syncs that make them durable. Replaying them all must give the files
the command left, else the log was misread and the run fails. Then every
crash state is built: for each moment of the run, each set of operations the
disk may hold under a persistence model (one closed under the model's order),
and in each the rule is checked: FILE holds exactly its old or its new bytes,
and BACKUP holds the old bytes whenever FILE holds the new ones. Two models:

  journal     names change in the order the program changed them, in every
              folder at once; a folder's fsync makes every earlier name
              change durable. A file's data reaches the disk in any order, any
              block of it or none, until the file's fsync or fdatasync.
  per-folder  each folder keeps the order of its own name changes, but
              folders are independent: a folder's fsync makes only that
              folder's earlier changes durable. Data as above.

Neither lets a file's fsync make its name durable, and sync/syncfs makes
everything durable. After the command ends, the state with nothing but
what was made durable must hold FILE's new bytes.

Exit status: 0 when every state keeps the rule, 1 when one does not, the log
does not explain the folder, the new bytes are not durable or the command
failed, 2 when nothing could be recorded or read.
"""

import argparse
import base64
import itertools
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

TRACE_CALLS = "%file,%desc,%process,umask,sync"
ROOT = 0  # the folder's own id
META = ("link", "mkdir", "unlink", "rmdir", "rename", "exchange")
DATA = ("write", "resize")
SYNCS = ("fsync", "dirsync", "sync")


# ------------------------------------------------------------------ the log
class Call:
    """One finished system call of the log."""

    def __init__(self, order, pid, name, args, result, text):
        self.order, self.pid, self.name, self.args = order, pid, name, args
        self.result = result  # the return value; None when it failed or returned nothing
        self.text = text


def split_args(text):
    """Splits a call's argument text at its top-level commas."""
    parts, current, depth, quoted, escaped, previous = [], [], 0, False, False, ""
    for ch in text:
        if quoted:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                quoted = False
        elif ch == '"':
            quoted = True
        elif ch in "([{<":
            depth += 1
        elif ch in ")]}" or (ch == ">" and previous != "="):
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append("".join(current).strip())
            current, previous = [], ch
            continue
        current.append(ch)
        previous = ch
    if current or parts:
        parts.append("".join(current).strip())
    return parts


_ESCAPES = {"n": 10, "t": 9, "r": 13, "v": 11, "f": 12, "a": 7, "b": 8, "\\": 92, '"': 34, "'": 39}


def unescape(body):
    """The bytes of a C-escaped string body as strace prints it (-xx or plain)."""
    out, i = bytearray(), 0
    while i < len(body):
        ch = body[i]
        if ch != "\\":
            out += ch.encode("utf-8", "surrogateescape")
            i += 1
            continue
        nxt = body[i + 1] if i + 1 < len(body) else ""
        if nxt == "x":
            out.append(int(body[i + 2:i + 4], 16))
            i += 4
        elif nxt.isdigit():
            digits = re.match(r"[0-7]{1,3}", body[i + 1:]).group(0)
            out.append(int(digits, 8) & 0xFF)
            i += 1 + len(digits)
        else:
            out.append(_ESCAPES.get(nxt, ord(nxt) if nxt else 92))
            i += 2
    return bytes(out)


def string_arg(token):
    """A string argument: (bytes, cut short by strace -s)."""
    m = re.match(r'^"((?:[^"\\]|\\.)*)"(\.\.\.)?$', token.strip(), re.S)
    if not m:
        raise ValueError("not a string: %s" % token[:60])
    return unescape(m.group(1)), bool(m.group(2))


def path_arg(token):
    return string_arg(token)[0]


def fd_arg(token):
    """'3</a/b>', '3', 'AT_FDCWD</a>', '5</a/#12>(deleted)' -> (fd or 'AT_FDCWD', annotated path or None)."""
    m = re.match(r"^(-?\d+|AT_FDCWD)(?:<(.*)>)?(?:\(deleted\))?$", token.strip(), re.S)
    if not m:
        return None, None
    fd = m.group(1) if m.group(1) == "AT_FDCWD" else int(m.group(1))
    path = os.fsdecode(unescape(m.group(2))) if m.group(2) is not None else None
    return fd, path


def int_arg(token):
    """'0644', '0x10', '4096', '[0 => 4096]', '[0] => [18]', '~0U' -> the (first) number."""
    token = token.strip()
    if token.startswith("~0"):
        return (1 << 32) - 1
    m = re.search(r"-?(?:0x[0-9a-fA-F]+|\d+)", token)
    if not m:
        raise ValueError("not a number: %s" % token[:40])
    text = m.group(0)
    if text.lstrip("-").startswith("0x"):
        return int(text, 16)
    if len(text) > 1 and text.startswith("0"):
        return int(text, 8)
    return int(text)


def flags_arg(token):
    return set(token.strip().split("|"))


def struct_field(token, name):
    m = re.search(r"\b%s=([^,}]+)" % name, token)
    return m.group(1).strip() if m else None


def read_calls(text):
    """The log's finished calls in the order they finished; an unfinished call
    and its resumption become one call."""
    calls, pending = [], {}
    for order, raw in enumerate(text.splitlines()):
        m = re.match(r"^(?:\[pid\s+)?(\d+)\]?\s+(.*)$", raw)
        pid, body = (int(m.group(1)), m.group(2)) if m else (0, raw)
        body = body.rstrip()
        if body.startswith("+++"):
            calls.append(Call(order, pid, "+exit", [], None, body))
            continue
        if body.startswith("---") or not body:
            continue
        resumed = re.match(r"^<\.\.\. (\w+) resumed>\s?(.*)$", body)
        if resumed:
            if pid not in pending:
                continue
            body = pending.pop(pid) + resumed.group(2)
        if body.endswith("<unfinished ...>"):
            pending[pid] = body[: -len("<unfinished ...>")].rstrip()
            continue
        open_paren, close = body.find("("), body.rfind(") = ")
        if open_paren < 0 or close < 0:
            continue
        name = body[:open_paren]
        result_text = body[close + 4:].strip()
        rm = re.match(r"^(-?\d+|0x[0-9a-fA-F]+)", result_text)
        result = int(rm.group(1), 0) if rm else None
        if result is not None and result < 0:
            result = None
        calls.append(Call(order, pid, name, split_args(body[open_paren + 1:close]), result, body))
    return calls


# ------------------------------------------------------------ the operations
class Inode:
    def __init__(self, ident, data, mode, label):
        self.id, self.data, self.mode, self.label = ident, bytearray(data), mode, label


class Desc:
    """An open file description: a file of the folder, a folder, or something else."""

    def __init__(self, kind, ino=None, loc=None, append=False):
        self.kind, self.ino, self.loc, self.append, self.pos = kind, ino, loc, append, 0


class Proc:
    def __init__(self, fds, fs):
        self.fds = fds  # fd -> [Desc, close-on-exec], shared by threads
        self.fs = fs  # {"cwd": loc, "umask": int}, shared under CLONE_FS


class Snapshot:
    """A folder's regular files (bytes, mode, which names share an inode) and folders."""

    def __init__(self, files, dirs):
        self.files = files  # relative path -> {"data": bytes, "mode": int, "inode": int}
        self.dirs = set(dirs)  # relative paths, "." for the folder itself

    @staticmethod
    def take(folder):
        files, dirs = {}, []
        for root, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            dirs.append(os.path.relpath(root, folder))
            for name in sorted(filenames):
                path = os.path.join(root, name)
                st = os.lstat(path)
                if stat.S_ISREG(st.st_mode):
                    with open(path, "rb") as f:
                        files[os.path.relpath(path, folder)] = dict(
                            data=f.read(), mode=st.st_mode & 0o7777, inode=st.st_ino)
        return Snapshot(files, dirs)

    def to_json(self):
        return dict(dirs=sorted(self.dirs), files={
            rel: dict(data=base64.b64encode(f["data"]).decode(), mode=f["mode"], inode=f["inode"])
            for rel, f in self.files.items()})

    @staticmethod
    def from_json(obj):
        return Snapshot({rel: dict(data=base64.b64decode(f["data"]), mode=f["mode"], inode=f["inode"])
                         for rel, f in obj["files"].items()}, obj["dirs"])


class Trace:
    """The log read as operations on one folder, with the program-order state."""

    def __init__(self, folder, before, cwd="/", umask=0o022, block=4096):
        self.root = os.path.normpath(folder)
        self.block = block
        self.ops, self.warnings = [], []
        self.inodes, self.entries, self.next_dir = {}, {}, 1
        self.procs, self.clones, self.first_pid = {}, {}, None
        self.cwd, self.umask = self.locate(cwd), umask
        dir_ids = {".": ROOT}
        for rel in sorted(before.dirs, key=lambda r: (r.count(os.sep), r)):
            if rel != ".":
                dir_ids[rel] = self.new_dir()
                self.entries[(dir_ids[os.path.dirname(rel) or "."], os.path.basename(rel))] = ("d", dir_ids[rel])
        by_inode = {}
        for rel in sorted(before.files):
            f = before.files[rel]
            if f["inode"] not in by_inode:
                by_inode[f["inode"]] = self.new_inode(f["data"], f["mode"], rel)
            self.entries[(dir_ids[os.path.dirname(rel) or "."], os.path.basename(rel))] = ("f", by_inode[f["inode"]])
        self.initial_entries = dict(self.entries)
        self.initial_data = {i: bytes(n.data) for i, n in self.inodes.items()}

    # -- places
    def new_dir(self):
        self.next_dir += 1
        return self.next_dir - 1

    def new_inode(self, data, mode, label):
        ident = len(self.inodes) + 1
        self.inodes[ident] = Inode(ident, data, mode, "i%d (%s)" % (ident, label))
        return ident

    def locate(self, path):
        """An absolute folder path as a place: ('in', dir id) inside, ('out', path) outside."""
        path = os.path.normpath(path)
        if path == self.root or path.startswith(self.root + os.sep):
            loc = ("in", ROOT)
            for comp in os.path.relpath(path, self.root).split(os.sep):
                loc = self.step(loc, comp) if loc else None
            return loc or ("out", path)
        return ("out", path)

    def parent_of(self, dir_id):
        for (parent, _), entry in self.entries.items():
            if entry == ("d", dir_id):
                return parent
        return None

    def step(self, loc, comp):
        if comp in ("", "."):
            return loc
        if loc[0] == "out":
            path = os.path.normpath(os.path.join(loc[1], comp))
            return ("in", ROOT) if path == self.root else ("out", path)
        if comp == "..":
            if loc[1] == ROOT:
                return ("out", os.path.dirname(self.root))
            parent = self.parent_of(loc[1])
            return ("in", parent) if parent is not None else None
        entry = self.entries.get((loc[1], comp))
        return ("in", entry[1]) if entry and entry[0] == "d" else None

    def rel_path(self, dir_id, name=None):
        parts = [] if name is None else [name]
        while dir_id != ROOT:
            parent = self.parent_of(dir_id)
            if parent is None:
                return "<removed folder>/" + "/".join(parts)
            parts.insert(0, next(n for (p, n), e in self.entries.items() if p == parent and e == ("d", dir_id)))
            dir_id = parent
        return "/".join(parts) or "."

    # -- descriptors
    def proc(self, pid):
        if pid not in self.procs:
            if pid in self.clones and self.clones[pid][0] in self.procs:
                parent, flags = self.clones[pid]
                p = self.procs[parent]
                fds = p.fds if "CLONE_FILES" in flags else {fd: list(e) for fd, e in p.fds.items()}
                fs = p.fs if "CLONE_FS" in flags else dict(p.fs)
                self.procs[pid] = Proc(fds, fs)
            else:
                if self.first_pid is not None and pid != self.first_pid:
                    self.warnings.append("process %d appears without its parent's clone" % pid)
                self.first_pid = pid if self.first_pid is None else self.first_pid
                self.procs[pid] = Proc({}, {"cwd": self.cwd, "umask": self.umask})
        return self.procs[pid]

    def desc(self, pid, token):
        fd, annotation = fd_arg(token)
        if fd is None or fd == "AT_FDCWD":
            return None
        entry = self.proc(pid).fds.get(fd)
        if entry:
            return entry[0]
        if annotation is None:
            return None
        # A descriptor opened before the log began: known by the path strace gives.
        target = self.resolve_path(self.proc(pid), ("out", "/"), annotation.encode("utf-8", "surrogateescape"))
        desc = self.desc_for(target)
        if desc.kind != "other":
            self.warnings.append("descriptor %d of process %d was not seen opened" % (fd, pid))
        self.proc(pid).fds[fd] = [desc, False]
        return desc

    def desc_for(self, target):
        if target is None:
            return Desc("other")
        if target[0] == "dir":
            return Desc("dir", loc=target[1])
        if target[0] == "in":
            entry = self.entries.get((target[1], target[2]))
            if entry and entry[0] == "f":
                return Desc("file", ino=entry[1])
            if entry and entry[0] == "d":
                return Desc("dir", loc=("in", entry[1]))
        return Desc("other")

    def base(self, pid, dir_token):
        """Where a relative name starts: the descriptor's folder or the working folder."""
        p = self.proc(pid)
        if dir_token is None:
            return p.fs["cwd"]
        fd, annotation = fd_arg(dir_token)
        if fd == "AT_FDCWD":
            return p.fs["cwd"]
        desc = self.desc(pid, dir_token)
        if desc is not None and desc.kind == "dir":
            return desc.loc
        return self.locate(annotation) if annotation else None

    def resolve(self, pid, dir_token, path):
        """A path argument as ('in', dir id, name), ('dir', place) or ('out', path); None if unknown."""
        start = ("out", "/") if path.startswith(b"/") else self.base(pid, dir_token)
        return self.resolve_path(self.proc(pid), start, path)

    def resolve_path(self, proc, start, path):
        if start is None:
            return None
        comps = [c for c in os.fsdecode(path).split("/")]
        while len(comps) > 1 and comps[-1] == "":
            comps.pop()
        loc = start
        for comp in comps[:-1]:
            loc = self.step(loc, comp)
            if loc is None:
                return None
        last = comps[-1]
        if last in ("", ".", ".."):
            loc = self.step(loc, last)
            return ("dir", loc) if loc else None
        if loc[0] == "out":
            full = os.path.normpath(os.path.join(loc[1], last))
            return ("dir", ("in", ROOT)) if full == self.root else ("out", full)
        return ("in", loc[1], last)

    # -- operations
    def add(self, kind, call, **fields):
        op = dict(kind=kind, pid=call.pid, call=call.name, **fields)
        self.ops.append(op)
        return op

    def name_op(self, kind, call, target, **fields):
        return self.add(kind, call, dir=target[1], name=target[2], path=self.rel_path(target[1], target[2]), **fields)

    def write(self, call, desc, offset, data):
        ino = self.inodes[desc.ino]
        if offset is None:
            offset = len(ino.data) if desc.append else desc.pos
            desc.pos = offset + len(data)
        end = offset + len(data)
        if end > len(ino.data):
            # The size may reach the disk before the bytes do: zeros, then the data.
            self.add("resize", call, ino=ino.id, size=end)
        ino.data.extend(b"\0" * (end - len(ino.data)))
        ino.data[offset:end] = data
        start = offset
        while start < end:
            stop = min(end, (start // self.block + 1) * self.block) if self.block else end
            self.add("write", call, ino=ino.id, off=start, data=bytes(data[start - offset:stop - offset]))
            start = stop

    def resize(self, call, ino_id, size):
        ino = self.inodes[ino_id]
        if size == len(ino.data):
            return
        del ino.data[size:]
        ino.data.extend(b"\0" * (size - len(ino.data)))
        self.add("resize", call, ino=ino_id, size=size)

    def set_entry(self, target, entry):
        self.entries[(target[1], target[2])] = entry

    def parse(self, text):
        calls = read_calls(text)
        for call in calls:
            if call.name in ("clone", "clone3", "fork", "vfork") and call.result:
                flags = re.search(r"flags=([A-Z0-9_|]+)", ",".join(call.args))
                self.clones[call.result] = (call.pid, set(flags.group(1).split("|")) if flags else set())
        for call in calls:
            try:
                self.one(call)
            except (ValueError, IndexError, KeyError) as error:
                self.warnings.append("cannot read %s: %s" % (call.text[:120], error))
        for n, op in enumerate(self.ops, 1):
            op["n"] = n

    def one(self, call):
        name, a, r, pid = call.name, call.args, call.result, call.pid
        if name == "+exit":
            self.procs.pop(pid, None)
            return
        if r is None:
            return
        p = self.proc(pid)
        handler = getattr(self, "on_" + name, None)
        if handler:
            handler(call, a, r, p)

    # - opening and closing
    def open_file(self, call, target, flags, mode, fd, p):
        fl = flags_arg(flags)
        if "O_TMPFILE" in fl:
            if target and target[0] == "dir" and target[1][0] == "in":
                ino = self.new_inode(b"", mode & ~p.fs["umask"] & 0o7777, "unnamed, in " + self.rel_path(target[1][1]))
                desc = Desc("file", ino=ino)
            else:
                desc = Desc("other")
        elif target and target[0] == "in" and target[2] is not None and (target[1], target[2]) not in self.entries:
            if "O_CREAT" not in fl:
                self.warnings.append("%s opened but not known to exist" % self.rel_path(target[1], target[2]))
                desc = Desc("other")
            else:
                ino = self.new_inode(b"", mode & ~p.fs["umask"] & 0o7777, self.rel_path(target[1], target[2]))
                self.set_entry(target, ("f", ino))
                self.name_op("link", call, target, entry=("f", ino))
                desc = Desc("file", ino=ino)
        elif target and target[0] == "out" and "O_DIRECTORY" in fl:
            desc = Desc("dir", loc=("out", target[1]))
        else:
            desc = self.desc_for(target)
            if desc.kind == "file" and "O_TRUNC" in fl and not fl & {"O_RDONLY"}:
                self.resize(call, desc.ino, 0)
        desc.append = "O_APPEND" in fl
        p.fds[fd] = [desc, "O_CLOEXEC" in fl]

    def on_openat(self, call, a, r, p):
        mode = int_arg(a[3]) if len(a) > 3 else 0
        self.open_file(call, self.resolve(call.pid, a[0], path_arg(a[1])), a[2], mode, r, p)

    def on_open(self, call, a, r, p):
        mode = int_arg(a[2]) if len(a) > 2 else 0
        self.open_file(call, self.resolve(call.pid, None, path_arg(a[0])), a[1], mode, r, p)

    def on_creat(self, call, a, r, p):
        target = self.resolve(call.pid, None, path_arg(a[0]))
        self.open_file(call, target, "O_WRONLY|O_CREAT|O_TRUNC", int_arg(a[1]), r, p)

    def on_openat2(self, call, a, r, p):
        how = a[2]
        mode = struct_field(how, "mode")
        self.open_file(call, self.resolve(call.pid, a[0], path_arg(a[1])), struct_field(how, "flags") or "O_RDONLY",
                       int_arg(mode) if mode else 0, r, p)

    def on_close(self, call, a, r, p):
        p.fds.pop(fd_arg(a[0])[0], None)

    def on_close_range(self, call, a, r, p):
        low, high = int_arg(a[0]), int_arg(a[1])
        for fd in [f for f in p.fds if low <= f <= high]:
            if "CLOSE_RANGE_CLOEXEC" in a[2]:
                p.fds[fd][1] = True
            else:
                del p.fds[fd]

    def dup(self, a, r, p, cloexec):
        old = fd_arg(a[0])[0]
        if old == r:
            return
        entry = p.fds.get(old)
        p.fds.pop(r, None)
        if entry:
            p.fds[r] = [entry[0], cloexec]

    def on_dup(self, call, a, r, p):
        self.dup(a, r, p, False)

    def on_dup2(self, call, a, r, p):
        self.dup(a, r, p, False)

    def on_dup3(self, call, a, r, p):
        self.dup(a, r, p, "O_CLOEXEC" in a[2])

    def on_fcntl(self, call, a, r, p):
        fd = fd_arg(a[0])[0]
        command = a[1].strip()
        if command.startswith("F_DUPFD"):
            self.dup(a, r, p, command == "F_DUPFD_CLOEXEC")
        elif command == "F_SETFD" and fd in p.fds:
            p.fds[fd][1] = "FD_CLOEXEC" in a[2]
        elif command == "F_SETFL" and fd in p.fds:
            p.fds[fd][0].append = "O_APPEND" in a[2]

    def on_execve(self, call, a, r, p):
        kept = {fd: e for fd, e in p.fds.items() if not e[1]}
        p.fds = kept

    on_execveat = on_execve

    def on_chdir(self, call, a, r, p):
        target = self.resolve(call.pid, None, path_arg(a[0]))
        p.fs["cwd"] = self.place(target)

    def on_fchdir(self, call, a, r, p):
        desc = self.desc(call.pid, a[0])
        if desc is not None and desc.kind == "dir":
            p.fs["cwd"] = desc.loc

    def place(self, target):
        if target is None:
            return ("out", "/nowhere")
        if target[0] == "dir":
            return target[1]
        if target[0] == "out":
            return ("out", target[1])
        entry = self.entries.get((target[1], target[2]))
        return ("in", entry[1]) if entry and entry[0] == "d" else ("out", "/nowhere")

    def on_umask(self, call, a, r, p):
        p.fs["umask"] = int_arg(a[0])

    # - data
    def file_desc(self, call, token):
        desc = self.desc(call.pid, token)
        return desc if desc is not None and desc.kind == "file" else None

    def written(self, call, token, r, p):
        m = re.findall(r'iov_base=("(?:[^"\\]|\\.)*"(?:\.\.\.)?)', token)
        pieces = [string_arg(x) for x in m] if m else [string_arg(token)]
        data = b"".join(x[0] for x in pieces)
        if len(data) < r:
            raise ValueError("the written bytes are cut short in the log (raise strace -s)")
        return data[:r]

    def on_write(self, call, a, r, p):
        desc = self.file_desc(call, a[0])
        if desc is not None and r > 0:
            self.write(call, desc, None, self.written(call, a[1], r, p))

    on_writev = on_write

    def on_pwrite64(self, call, a, r, p):
        desc = self.file_desc(call, a[0])
        if desc is not None and r > 0:
            self.write(call, desc, int_arg(a[3]), self.written(call, a[1], r, p))

    on_pwritev = on_pwrite64

    def on_pwritev2(self, call, a, r, p):
        desc = self.file_desc(call, a[0])
        if desc is not None and r > 0:
            offset = int_arg(a[3])
            self.write(call, desc, None if offset == -1 else offset, self.written(call, a[1], r, p))

    def on_read(self, call, a, r, p):
        desc = self.desc(call.pid, a[0])
        if desc is not None:
            desc.pos += r

    on_readv = on_read

    def on_lseek(self, call, a, r, p):
        desc = self.desc(call.pid, a[0])
        if desc is not None:
            desc.pos = r

    def source_bytes(self, call, token, offset_token, count):
        desc = self.desc(call.pid, token)
        use_pos = offset_token.strip() == "NULL"
        if desc is not None and desc.kind == "file":
            data = self.inodes[desc.ino].data
            start = desc.pos if use_pos else int_arg(offset_token)
            if use_pos:
                desc.pos += count
            return bytes(data[start:start + count])
        path = fd_arg(token)[1]
        self.warnings.append("bytes copied from %s, read after the run" % path)
        with open(path, "rb") as f:
            f.seek(0 if use_pos else int_arg(offset_token))
            return f.read(count)

    def on_copy_file_range(self, call, a, r, p):
        out = self.file_desc(call, a[2])
        if r > 0 and out is not None:
            data = self.source_bytes(call, a[0], a[1], r)
            self.write(call, out, None if a[3].strip() == "NULL" else int_arg(a[3]), data)
        elif r > 0 and a[1].strip() == "NULL":
            source = self.desc(call.pid, a[0])
            if source is not None:
                source.pos += r

    def on_sendfile(self, call, a, r, p):
        out = self.file_desc(call, a[0])
        if r > 0 and out is not None:
            self.write(call, out, None, self.source_bytes(call, a[1], a[2], r))

    on_sendfile64 = on_sendfile

    def on_ioctl(self, call, a, r, p):
        request = "FICLONERANGE" if "FICLONERANGE" in a[1] else "FICLONE" if "FICLONE" in a[1] else None
        if request is None:
            return
        out = self.file_desc(call, a[0])
        if out is None:
            return
        if request == "FICLONE":
            source = self.file_desc(call, a[2])
            data = bytes(self.inodes[source.ino].data) if source else b""
            self.resize(call, out.ino, 0)
            self.write(call, out, 0, data)
        else:
            self.warnings.append("FICLONERANGE is not modelled")

    def on_ftruncate(self, call, a, r, p):
        desc = self.file_desc(call, a[0])
        if desc is not None:
            self.resize(call, desc.ino, int_arg(a[1]))

    def on_truncate(self, call, a, r, p):
        desc = self.desc_for(self.resolve(call.pid, None, path_arg(a[0])))
        if desc.kind == "file":
            self.resize(call, desc.ino, int_arg(a[1]))

    def on_fallocate(self, call, a, r, p):
        desc = self.file_desc(call, a[0])
        if desc is None:
            return
        mode, offset, length = a[1], int_arg(a[2]), int_arg(a[3])
        size = len(self.inodes[desc.ino].data)
        if "PUNCH_HOLE" in mode or "ZERO_RANGE" in mode:
            end = min(offset + length, size) if "KEEP_SIZE" in mode else offset + length
            if end > offset:
                self.write(call, desc, offset, b"\0" * (end - offset))
        elif "KEEP_SIZE" not in mode and offset + length > size:
            self.resize(call, desc.ino, offset + length)

    def on_mmap(self, call, a, r, p):
        if len(a) > 4 and "MAP_SHARED" in a[3] and "PROT_WRITE" in a[2] and self.file_desc(call, a[4]):
            self.warnings.append("a writable shared mapping of a file of the folder: its writes are not seen")

    # - durability
    def on_fsync(self, call, a, r, p):
        desc = self.desc(call.pid, a[0])
        if desc is None:
            return
        if desc.kind == "file":
            self.add("fsync", call, ino=desc.ino)
        elif desc.kind == "dir" and desc.loc[0] == "in":
            self.add("dirsync", call, dir=desc.loc[1], path=self.rel_path(desc.loc[1]))

    on_fdatasync = on_fsync

    def on_sync(self, call, a, r, p):
        self.add("sync", call)

    on_syncfs = on_sync

    # - names
    def on_rename(self, call, a, r, p):
        self.rename(call, self.resolve(call.pid, None, path_arg(a[0])), self.resolve(call.pid, None, path_arg(a[1])), "")

    def on_renameat(self, call, a, r, p):
        self.rename(call, self.resolve(call.pid, a[0], path_arg(a[1])), self.resolve(call.pid, a[2], path_arg(a[3])),
                    a[4] if len(a) > 4 else "")

    on_renameat2 = on_renameat

    def rename(self, call, source, target, flags):
        inside = [t for t in (source, target) if t and t[0] == "in"]
        if not inside:
            return
        if len(inside) < 2:
            self.warnings.append("%s renamed across the folder's edge: not modelled" % call.text[:100])
            return
        entry = self.entries.get((source[1], source[2]))
        if entry is None:
            raise ValueError("renames a name not known")
        if "RENAME_EXCHANGE" in flags:
            other = self.entries.get((target[1], target[2]))
            self.set_entry(source, other)
            self.set_entry(target, entry)
            self.add("exchange", call, dir=source[1], name=source[2], dir2=target[1], name2=target[2],
                     path=self.rel_path(source[1], source[2]), path2=self.rel_path(target[1], target[2]))
            return
        if self.entries.get((target[1], target[2])) == entry:
            return  # two names of one file: rename does nothing
        op = self.add("rename", call, dir=source[1], name=source[2], dir2=target[1], name2=target[2],
                      path=self.rel_path(source[1], source[2]), path2=self.rel_path(target[1], target[2]))
        del self.entries[(source[1], source[2])]
        self.set_entry(target, entry)
        return op

    def link_source(self, call, old_dir, old_path, flags):
        if old_path == b"" and "AT_EMPTY_PATH" in flags:
            desc = self.file_desc(call, old_dir)
            return desc.ino if desc else None
        m = re.match(r"^/proc/(self|thread-self|\d+)(?:/task/\d+)?/fd/(\d+)$", os.fsdecode(old_path))
        if m:
            who = call.pid if m.group(1) in ("self", "thread-self") else int(m.group(1))
            entry = self.proc(who).fds.get(int(m.group(2)))
            return entry[0].ino if entry and entry[0].kind == "file" else None
        desc = self.desc_for(self.resolve(call.pid, old_dir, old_path))
        return desc.ino if desc.kind == "file" else None

    def link(self, call, old_dir, old_path, target, flags):
        if not target or target[0] != "in":
            return
        ino = self.link_source(call, old_dir, old_path, flags)
        if ino is None:
            self.warnings.append("%s links a file not seen into the folder: not modelled" % call.text[:100])
            return
        self.set_entry(target, ("f", ino))
        self.name_op("link", call, target, entry=("f", ino))

    def on_link(self, call, a, r, p):
        self.link(call, None, path_arg(a[0]), self.resolve(call.pid, None, path_arg(a[1])), "")

    def on_linkat(self, call, a, r, p):
        self.link(call, a[0], path_arg(a[1]), self.resolve(call.pid, a[2], path_arg(a[3])), a[4])

    def unlink(self, call, target, folder):
        if not target or target[0] != "in":
            return
        if (target[1], target[2]) in self.entries:
            self.name_op("rmdir" if folder else "unlink", call, target)
            del self.entries[(target[1], target[2])]

    def on_unlink(self, call, a, r, p):
        self.unlink(call, self.resolve(call.pid, None, path_arg(a[0])), False)

    def on_rmdir(self, call, a, r, p):
        self.unlink(call, self.resolve(call.pid, None, path_arg(a[0])), True)

    def on_unlinkat(self, call, a, r, p):
        self.unlink(call, self.resolve(call.pid, a[0], path_arg(a[1])), "AT_REMOVEDIR" in a[2])

    def mkdir(self, call, target):
        if target and target[0] == "in":
            entry = ("d", self.new_dir())
            self.set_entry(target, entry)
            self.name_op("mkdir", call, target, entry=entry)

    def on_mkdir(self, call, a, r, p):
        self.mkdir(call, self.resolve(call.pid, None, path_arg(a[0])))

    def on_mkdirat(self, call, a, r, p):
        self.mkdir(call, self.resolve(call.pid, a[0], path_arg(a[1])))

    def on_symlink(self, call, a, r, p):
        target = self.resolve(call.pid, None, path_arg(a[1]))
        if target and target[0] == "in":
            self.warnings.append("symbolic link %s: not modelled" % self.rel_path(target[1], target[2]))

    def on_symlinkat(self, call, a, r, p):
        target = self.resolve(call.pid, a[1], path_arg(a[2]))
        if target and target[0] == "in":
            self.warnings.append("symbolic link %s: not modelled" % self.rel_path(target[1], target[2]))

    # - attributes: kept for the replay; a crash state's rule looks at bytes only
    def chmod(self, call, desc, mode):
        if desc is not None and desc.kind == "file":
            self.inodes[desc.ino].mode = mode & 0o7777
            self.add("attr", call, ino=desc.ino, what="mode %04o" % (mode & 0o7777))

    def on_fchmod(self, call, a, r, p):
        self.chmod(call, self.desc(call.pid, a[0]), int_arg(a[1]))

    def on_chmod(self, call, a, r, p):
        self.chmod(call, self.desc_for(self.resolve(call.pid, None, path_arg(a[0]))), int_arg(a[1]))

    def at_target(self, call, dir_token, path_token):
        """The file a *at call names: the descriptor itself for an empty name."""
        path = path_arg(path_token)
        if path == b"":
            return self.desc(call.pid, dir_token)
        return self.desc_for(self.resolve(call.pid, dir_token, path))

    def on_fchmodat(self, call, a, r, p):
        self.chmod(call, self.at_target(call, a[0], a[1]), int_arg(a[2]))

    on_fchmodat2 = on_fchmodat

    def attr(self, call, desc, what):
        if desc is not None and desc.kind == "file":
            self.add("attr", call, ino=desc.ino, what=what)

    def on_fchown(self, call, a, r, p):
        self.attr(call, self.desc(call.pid, a[0]), "owner")

    def on_fchownat(self, call, a, r, p):
        self.attr(call, self.at_target(call, a[0], a[1]), "owner")

    def on_chown(self, call, a, r, p):
        self.attr(call, self.desc_for(self.resolve(call.pid, None, path_arg(a[0]))), "owner")

    on_lchown = on_chown

    def on_fsetxattr(self, call, a, r, p):
        self.attr(call, self.desc(call.pid, a[0]), "attribute")

    # -- the whole run's result, for the replay check
    def files(self, entries, data_of, with_dirs=False):
        """relative path -> (bytes, mode) of every regular file reachable from the folder."""
        files, dirs, queue = {}, {"."}, [(ROOT, "")]
        while queue:
            dir_id, prefix = queue.pop()
            for (parent, name), entry in entries.items():
                if parent != dir_id:
                    continue
                rel = prefix + name
                if entry[0] == "d":
                    dirs.add(rel)
                    queue.append((entry[1], rel + "/"))
                else:
                    files[rel] = data_of(entry[1])
        return (files, dirs) if with_dirs else files

    def describe(self, op):
        k = op["kind"]
        label = self.inodes[op["ino"]].label if "ino" in op else ""
        text = {
            "write": lambda: "write %s [%d, %d)" % (label, op["off"], op["off"] + len(op["data"])),
            "resize": lambda: "size of %s to %d" % (label, op["size"]),
            "link": lambda: "name %s for %s" % (op["path"], self.inodes[op["entry"][1]].label),
            "mkdir": lambda: "make folder %s" % op["path"],
            "unlink": lambda: "remove %s" % op["path"],
            "rmdir": lambda: "remove folder %s" % op["path"],
            "rename": lambda: "rename %s -> %s" % (op["path"], op["path2"]),
            "exchange": lambda: "exchange %s <-> %s" % (op["path"], op["path2"]),
            "fsync": lambda: "%s %s" % (op["call"], label),
            "dirsync": lambda: "%s folder %s" % (op["call"], op["path"]),
            "sync": lambda: op["call"],
            "attr": lambda: "%s of %s" % (op["what"], label),
        }[k]()
        return "#%d %s  [%s, pid %d]" % (op["n"], text, op["call"], op["pid"])


# ------------------------------------------------------------ crash states
def apply_names(entries, ops):
    entries = dict(entries)
    for op in ops:
        k, here = op["kind"], (op["dir"], op["name"])
        if k in ("link", "mkdir"):
            entries[here] = op["entry"]
        elif k in ("unlink", "rmdir"):
            entries.pop(here, None)
        elif k == "rename":
            entry = entries.pop(here, None)
            if entry is not None:
                entries[(op["dir2"], op["name2"])] = entry
        elif k == "exchange":
            there = (op["dir2"], op["name2"])
            first, second = entries.pop(here, None), entries.pop(there, None)
            if second is not None:
                entries[here] = second
            if first is not None:
                entries[there] = first
    return entries


def lookup(entries, rel):
    dir_id, parts = ROOT, rel.split("/")
    for part in parts[:-1]:
        entry = entries.get((dir_id, part))
        if not entry or entry[0] != "d":
            return None
        dir_id = entry[1]
    return entries.get((dir_id, parts[-1]))


def folders_of(op):
    return {op["dir"], op.get("dir2", op["dir"])}


def subsets(free, cap):
    """Every subset of the free operations; beyond `cap` of them, every prefix
    and every set that leaves out just one."""
    if len(free) <= cap:
        return [c for size in range(len(free) + 1) for c in itertools.combinations(free, size)], False
    picks = {tuple(free[:i]) for i in range(len(free) + 1)}
    picks |= {tuple(free[:i] + free[i + 1:]) for i in range(len(free))}
    return sorted(picks, key=len), True


class Rule:
    """FILE holds its old or its new bytes; BACKUP holds the old ones whenever FILE holds the new."""

    def __init__(self, file, backup, old, new):
        self.file, self.backup, self.old, self.new = file, backup, old, new

    def what(self, data):
        if data is None:
            return "missing"
        if data == self.old:
            return "the old bytes (%d)" % len(data)
        if data == self.new:
            return "the new bytes (%d)" % len(data)
        if not data:
            return "empty"
        if not data.strip(b"\0"):
            return "%d zero bytes" % len(data)
        return "%d bytes, neither old nor new" % len(data)

    def broken(self, file_data, backup_data):
        if file_data != self.old and file_data != self.new:
            return "%s: %s" % (self.file, self.what(file_data))
        if self.backup and file_data == self.new and self.new != self.old and backup_data != self.old:
            return "%s: the new bytes, but %s: %s" % (self.file, self.backup, self.what(backup_data))
        return None


MODELS = {
    "journal": "journal: name changes in program order across folders; data unordered until fsync",
    "per-folder": "per-folder: each folder's name changes in order, folders independent; data unordered until fsync",
}


class Explorer:
    def __init__(self, trace, rule, cap_bits=10, cap_combos=20000):
        self.trace, self.rule, self.cap_bits, self.cap_combos = trace, rule, cap_bits, cap_combos
        self.ops = trace.ops
        self.meta = [op for op in self.ops if op["kind"] in META]
        folders = sorted({d for op in self.meta for d in folders_of(op)})
        self.logs = {d: [op for op in self.meta if d in folders_of(op)] for d in folders}

    def name_choices(self, model, k, forced_global, forced_folder):
        """The sets of name changes the disk may hold after op k."""
        issued = [op for op in self.meta if op["n"] <= k]
        if model == "journal":
            return [issued[:cut] for cut in range(forced_global, len(issued) + 1)], False
        ranges, logs = [], []
        for d, log in self.logs.items():
            count = sum(1 for op in log if op["n"] <= k)
            if count:
                ranges.append(range(min(forced_folder.get(d, 0), count), count + 1))
                logs.append(log)
        total = 1
        for r in ranges:
            total *= len(r)
        capped = total > self.cap_combos
        choices = []
        for cuts in itertools.product(*ranges) if not capped else [tuple(r[-1] for r in ranges)]:
            kept = {}
            for log, cut in zip(logs, cuts):
                for op in log[:cut]:
                    kept[op["n"]] = op
            # An operation in two folders is there in both or in neither.
            if all(op in log[:cut] for log, cut in zip(logs, cuts) for op in kept.values() if op in log):
                choices.append(sorted(kept.values(), key=lambda op: op["n"]))
        return choices, capped

    def run(self, model):
        res = dict(model=model, crash_points=0, states=0, distinct=set(), violations={}, capped=[])
        forced_global, forced_folder, synced_to = 0, {}, {}  # synced_to: ino -> last fsync n
        last_sync = 0
        points = [0] + [op["n"] for op in self.ops if op["kind"] in META + DATA + SYNCS]
        by_n = {op["n"]: op for op in self.ops}
        for k in points:
            op = by_n.get(k)
            if op is not None and op["kind"] == "fsync":
                synced_to[op["ino"]] = k
            elif op is not None and op["kind"] == "dirsync":
                touched = [m for m in self.meta if m["n"] < k and op["dir"] in folders_of(m)]
                if touched:
                    forced_global = max(forced_global, self.meta.index(touched[-1]) + 1)
                forced_folder[op["dir"]] = sum(1 for m in self.logs.get(op["dir"], []) if m["n"] < k)
            elif op is not None and op["kind"] == "sync":
                last_sync = k
                forced_global = sum(1 for m in self.meta if m["n"] < k)
                forced_folder = {d: sum(1 for m in log if m["n"] < k) for d, log in self.logs.items()}
            res["crash_points"] += 1
            choices, capped = self.name_choices(model, k, forced_global, forced_folder)
            if capped:
                res["capped"].append("after #%d: too many combinations of folders; all name changes kept" % k)
            for kept in choices:
                self.check_names(res, k, kept, synced_to, last_sync)
        return res

    def check_names(self, res, k, kept, synced_to, last_sync):
        entries = apply_names(self.trace.initial_entries, kept)
        watched = [lookup(entries, self.rule.file), lookup(entries, self.rule.backup) if self.rule.backup else None]
        inos = sorted({e[1] for e in watched if e and e[0] == "f"})
        per_ino = []
        for ino in inos:
            ops = [op for op in self.ops if op["n"] <= k and op.get("ino") == ino and op["kind"] in DATA]
            durable_to = max(synced_to.get(ino, 0), last_sync)
            forced = [op for op in ops if op["n"] < durable_to]
            free = [op for op in ops if op["n"] > durable_to]
            picks, capped = subsets(free, self.cap_bits)
            if capped:
                res["capped"].append("after #%d: %d unsynced changes of %s; prefixes and single omissions only"
                                     % (k, len(free), self.trace.inodes[ino].label))
            per_ino.append((ino, forced, free, picks))
        lost_names = [op for op in self.meta if op["n"] <= k and op not in kept]
        for combo in itertools.product(*[picks for _, _, _, picks in per_ino]):
            res["states"] += 1
            content, lost = {}, list(lost_names)
            for (ino, forced, free, _), pick in zip(per_ino, combo):
                data = bytearray(self.trace.initial_data.get(ino, b""))
                for op in sorted(forced + list(pick), key=lambda o: o["n"]):
                    if op["kind"] == "write":
                        data.extend(b"\0" * (op["off"] - len(data)))
                        data[op["off"]:op["off"] + len(op["data"])] = op["data"]
                    else:
                        del data[op["size"]:]
                        data.extend(b"\0" * (op["size"] - len(data)))
                content[ino] = bytes(data)
                lost += [op for op in free if op not in pick]
            values = [content.get(e[1]) if e and e[0] == "f" else None for e in watched]
            res["distinct"].add(tuple(values))
            problem = self.rule.broken(values[0], values[1])
            if problem:
                v = res["violations"].setdefault(problem, dict(count=0, points=set(), example=None))
                v["count"] += 1
                v["points"].add(k)
                if v["example"] is None or len(lost) < len(v["example"][1]):
                    v["example"] = (k, lost, values)
        return res


def durable_state(trace, model, rule):
    """What the disk holds after the run with nothing but what was made durable."""
    ops, meta = trace.ops, [op for op in trace.ops if op["kind"] in META]
    kept = []
    for i, m in enumerate(meta):
        later = [s for s in ops if s["n"] > m["n"] and s["kind"] in ("dirsync", "sync")]
        if model == "journal":
            durable = any(s["kind"] == "sync" or any(
                x["n"] < s["n"] and s["dir"] in folders_of(x) for x in meta[i:]) for s in later)
        else:
            durable = any(s["kind"] == "sync" or s["dir"] in folders_of(m) for s in later)
        if durable:
            kept.append(m)
    entries = apply_names(trace.initial_entries, kept)
    entry = lookup(entries, rule.file)
    if not entry or entry[0] != "f":
        return None
    ino = entry[1]
    data = bytearray(trace.initial_data.get(ino, b""))
    for op in ops:
        if op.get("ino") != ino or op["kind"] not in DATA:
            continue
        if any(s["n"] > op["n"] and (s["kind"] == "sync" or (s["kind"] == "fsync" and s["ino"] == ino)) for s in ops):
            if op["kind"] == "write":
                data.extend(b"\0" * (op["off"] - len(data)))
                data[op["off"]:op["off"] + len(op["data"])] = op["data"]
            else:
                del data[op["size"]:]
                data.extend(b"\0" * (op["size"] - len(data)))
    return bytes(data)


# ------------------------------------------------------------ checking
class Report:
    def __init__(self):
        self.lines, self.failed, self.summary = [], False, {}

    def say(self, text=""):
        self.lines.append(text)

    def text(self):
        return "\n".join(self.lines) + "\n"


def check(log_text, folder, before, after, cwd="/", umask=0o022, file="Exp.dat", backup="Exp.dat.sav",
          block=4096, models=("journal", "per-folder"), list_ops=False, show=3):
    """Reads an strace log of a run over `folder` and checks every crash state; a Report."""
    report = Report()
    trace = Trace(folder, before, cwd, umask, block)
    trace.parse(log_text)
    if list_ops:
        report.say("operations on the folder (%d):" % len(trace.ops))
        for op in trace.ops:
            report.say("  " + trace.describe(op))
    for warning in dict.fromkeys(trace.warnings):
        report.say("warning: " + warning)

    # The log must explain the folder the command left.
    final, dirs = trace.files(trace.entries, lambda i: (bytes(trace.inodes[i].data), trace.inodes[i].mode), True)
    mismatches = []
    for rel in sorted(set(final) | set(after.files)):
        mine, disk = final.get(rel), after.files.get(rel)
        if mine is None or disk is None:
            mismatches.append("%s: %s by the log, %s on disk" % (rel, "absent" if mine is None else "present",
                                                                  "absent" if disk is None else "present"))
        elif mine[0] != disk["data"]:
            mismatches.append("%s: %d bytes by the log, %d different bytes on disk" % (rel, len(mine[0]), len(disk["data"])))
        elif mine[1] != disk["mode"]:
            mismatches.append("%s: mode %04o by the log, %04o on disk" % (rel, mine[1], disk["mode"]))
    for rel in sorted(dirs ^ set(after.dirs)):
        mismatches.append("folder %s: %s by the log only" % (rel, "present" if rel in dirs else "absent"))
    if mismatches:
        report.failed = True
        report.say("replay: FAILED, the log does not explain the folder the command left:")
        for m in mismatches:
            report.say("  " + m)
    else:
        report.say("replay: the log explains the folder the command left (%d files, %d operations)"
                   % (len(final), len(trace.ops)))

    old = before.files.get(file, {}).get("data")
    new = after.files.get(file, {}).get("data")
    rule = Rule(file, backup, old, new)
    report.say("rule: %s holds its old bytes (%s) or its new bytes (%s)%s" % (
        file, "absent" if old is None else len(old), "absent" if new is None else len(new),
        "; %s holds the old bytes whenever %s holds the new" % (backup, file) if backup else ""))
    report.summary = dict(operations=len(trace.ops), replay_ok=not mismatches, models={})
    explorer = Explorer(trace, rule)
    for model in models:
        res = explorer.run(model)
        count = sum(v["count"] for v in res["violations"].values())
        at_exit = durable_state(trace, model, rule)
        durable = at_exit == new
        report.say("model %s" % MODELS[model])
        report.say("  %d crash points, %d crash states (%d distinct), %d breaking the rule; "
                   "new bytes durable at exit: %s" % (res["crash_points"], res["states"], len(res["distinct"]),
                                                      count, "yes" if durable else "NO (%s)" % rule.what(at_exit)))
        for note in list(dict.fromkeys(res["capped"]))[:5]:
            report.say("  cap: " + note)
        for i, (problem, v) in enumerate(sorted(res["violations"].items(), key=lambda kv: min(kv[1]["points"]))):
            if i >= show:
                report.say("  ... and %d more kinds" % (len(res["violations"]) - show))
                break
            k, lost, values = v["example"]
            report.say("  BROKEN: %s  [%d states; power cut after #%s]" % (
                problem, v["count"], ", #".join(str(x) for x in sorted(v["points"]))))
            report.say("    e.g. power cut after %s" % (trace.describe(next(op for op in trace.ops if op["n"] == k))
                                                       if k else "nothing was done"))
            for op in sorted(lost, key=lambda o: o["n"]):
                report.say("      not on disk: " + trace.describe(op))
        if count or not durable:
            report.failed = True
        report.summary["models"][model] = dict(crash_points=res["crash_points"], states=res["states"],
                                               distinct=len(res["distinct"]), breaking=count,
                                               kinds=sorted(res["violations"]), durable_at_exit=durable)
    return report


# ------------------------------------------------------------ recording
def record(folder, command, bundle, string_size):
    os.makedirs(bundle, exist_ok=True)
    os.sync()  # what the folder holds before the run is on the disk
    before = Snapshot.take(folder)
    umask = os.umask(0o022)
    os.umask(umask)
    log = os.path.join(bundle, "trace.log")
    status = subprocess.call(["strace", "-f", "-xx", "-y", "-s", str(string_size), "-e", "trace=" + TRACE_CALLS,
                              "-o", log, "--"] + command)
    after = Snapshot.take(folder)
    meta = dict(folder=os.path.realpath(folder), cwd=os.path.realpath(os.getcwd()), umask=umask,
                command=command, status=status)
    for name, obj in (("before.json", before.to_json()), ("after.json", after.to_json()), ("meta.json", meta)):
        with open(os.path.join(bundle, name), "w") as f:
            json.dump(obj, f)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="crashstates.py", description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("run", "check"))
    parser.add_argument("target", help="FOLDER for run, BUNDLE for check")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    parser.add_argument("--file", default="Exp.dat", help="the protected file, relative to FOLDER")
    parser.add_argument("--backup", default="Exp.dat.sav", help="its backup, relative to FOLDER ('' for none)")
    parser.add_argument("--block", type=int, default=4096, help="writes tear at multiples of this (0: never)")
    parser.add_argument("--keep", help="run: the bundle folder to keep (default: a temporary one, removed)")
    parser.add_argument("--string-size", type=int, default=1 << 24, help="strace -s (default 16 MiB)")
    parser.add_argument("--json", help="write a summary here as JSON")
    parser.add_argument("--list", action="store_true", help="list the operations read from the log")
    o = parser.parse_args(argv)
    command = o.command[1:] if o.command[:1] == ["--"] else o.command
    remove = None
    if o.mode == "run":
        if not command:
            parser.error("run needs FOLDER -- COMMAND")
        if shutil.which("strace") is None:
            print("crashstates.py: strace is not installed", file=sys.stderr)
            return 2
        bundle = o.keep or tempfile.mkdtemp(prefix="crashstates-")
        remove = None if o.keep else bundle
        record(o.target, command, bundle, o.string_size)
    else:
        bundle = o.target
    try:
        def load(name):
            with open(os.path.join(bundle, name)) as f:
                return json.load(f)
        meta = load("meta.json")
        with open(os.path.join(bundle, "trace.log"), encoding="ascii", errors="surrogateescape") as f:
            log_text = f.read()
        report = check(log_text, meta["folder"], Snapshot.from_json(load("before.json")),
                       Snapshot.from_json(load("after.json")), meta["cwd"], meta["umask"], o.file,
                       o.backup or None, o.block, list_ops=o.list)
    except (OSError, ValueError, KeyError) as error:
        print("crashstates.py: cannot read %s: %s" % (bundle, error), file=sys.stderr)
        return 2
    finally:
        if remove:
            shutil.rmtree(remove, ignore_errors=True)
    print("command: %s (exit status %d)" % (" ".join(meta["command"]), meta["status"]))
    sys.stdout.write(report.text())
    report.summary.update(command=meta["command"], status=meta["status"])
    if o.json:
        with open(o.json, "w") as f:
            json.dump(report.summary, f, indent=1)
    return 1 if report.failed or meta["status"] != 0 else 0


if __name__ == "__main__":
    sys.exit(main())

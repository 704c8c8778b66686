#!/usr/bin/python3
"""The sanity tests of `ansible-test sanity`, run on the collection lxe.expdat
with Debian's packages and Debian's /usr/bin/python3.

ansible-test builds a virtual environment for each of its checkers and fills
it from PyPI; where only Debian's packages can be installed, it stops there.
This script runs the same checkers, taken from the ansible-test that Debian's
ansible-core ships, the same way ansible-test runs them: the same programs,
configurations, plugins and file selections, and the collection's own ignore
file (tests/sanity/ignore-X.Y.txt for the running ansible-core), whose
entries must each still match an error. The checkers' own Python packages
come from Debian: pycodestyle (python3-pycodestyle), pylint, yamllint and
voluptuous (python3-voluptuous).

    /usr/bin/python3 ansible/tests/sanity.py [COLLECTION_DIR]

The one test it cannot run is `changelog`: it needs antsibull-changelog,
which Debian does not package. Exit status 0 when every test passes.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Every checker runs under this interpreter, the one Debian's packages are
# installed for (the first python3 on the PATH may be another one).
PYTHON = os.environ.get("SANITY_PYTHON", "/usr/bin/python3")

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_COLLECTION = os.path.join(HERE, "..", "collections", "ansible_collections", "lxe", "expdat")

PLUGIN_TYPES_DOCUMENTED = ("modules", "become", "cache", "callback", "cliconf", "connection",
                           "filter", "httpapi", "inventory", "lookup", "netconf", "shell",
                           "strategy", "test", "vars")
SKIPPED_CODE_SMELL = {
    "changelog": "antsibull-changelog is not packaged in Debian bookworm",
}


class Failure:
    """One finding of one test, as ansible-test prints it."""

    def __init__(self, test, path, message, line=0, column=0, code=None):
        self.test = test
        self.path = path
        self.message = message
        self.line = line
        self.column = column
        self.code = code

    def __str__(self):
        where = self.path
        if self.line:
            where += ":%d:%d" % (self.line, self.column)
        code = " %s" % self.code if self.code else ""
        return "%s: %s:%s %s" % (where, self.test, code, self.message)


class Context:
    """The collection under test and the ansible-test files its checkers come from."""

    def __init__(self, root):
        self.root = os.path.abspath(root)
        parts = self.root.split(os.sep)
        if len(parts) < 4 or parts[-3] != "ansible_collections":
            raise SystemExit("sanity: %s is not ansible_collections/NAMESPACE/NAME" % root)
        self.namespace, self.name = parts[-2], parts[-1]
        self.collections_root = os.sep.join(parts[:-3])
        self.full_name = "%s.%s" % (self.namespace, self.name)
        self.version = self.galaxy_version()
        found = subprocess.run(
            [PYTHON, "-c", "import ansible, ansible_test, ansible.release as r;"
             "print(ansible.__path__[0]); print(ansible_test.__path__[0]); print(r.__version__)"],
            capture_output=True, text=True, check=False)
        if found.returncode != 0:
            raise SystemExit("sanity: %s has no ansible-core (Debian's ansible-core package): %s"
                             % (PYTHON, found.stderr.strip()))
        self.ansible_lib, self.ansible_test, self.ansible_version = found.stdout.split()
        self.sanity_root = os.path.join(self.ansible_test, "_util", "controller", "sanity")
        self.target_root = os.path.join(self.ansible_test, "_util", "target", "sanity")
        self.scratch = tempfile.mkdtemp(prefix="lxe-sanity-")
        # Only the ansible package on PYTHONPATH, as ansible-test isolates it.
        self.python_path = os.path.join(self.scratch, "python-path")
        os.makedirs(self.python_path)
        os.symlink(self.ansible_lib, os.path.join(self.python_path, "ansible"))
        self.files = self.list_files()

    def galaxy_version(self):
        with open(os.path.join(self.root, "galaxy.yml"), encoding="utf-8") as handle:
            for line in handle:
                match = re.match(r"^version:\s*['\"]?([^'\"\s]+)", line)
                if match:
                    return match.group(1)
        return None

    def list_files(self):
        """The files ansible-test would test: git's tracked and untracked ones, less ignored ones."""
        listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                                cwd=self.root, capture_output=True, check=False)
        if listed.returncode == 0:
            paths = [p.decode() for p in listed.stdout.split(b"\0") if p]
            paths = [p for p in paths if os.path.lexists(os.path.join(self.root, p))]
        else:
            paths = []
            for folder, folders, names in os.walk(self.root):
                folders[:] = [f for f in folders if f not in ("__pycache__", ".git")]
                paths += [os.path.relpath(os.path.join(folder, n), self.root) for n in names]
        return sorted(p for p in paths
                      if not p.startswith("tests/output/") and "__pycache__" not in p.split("/")
                      and not p.endswith(".tar.gz"))

    def environment(self, **extra):
        env = dict(os.environ)
        env.update(
            ANSIBLE_COLLECTIONS_PATH=self.collections_root,
            ANSIBLE_CONFIG=os.path.join(self.ansible_test, "_data", "ansible.cfg"),
            ANSIBLE_DEPRECATION_WARNINGS="false",
            ANSIBLE_DEVEL_WARNING="false",
            ANSIBLE_FORCE_COLOR="false",
            ANSIBLE_INVENTORY="/dev/null",
            ANSIBLE_LIBRARY="/dev/null",
            ANSIBLE_HOME=os.path.join(self.scratch, "ansible-home"),
            ANSIBLE_LOCAL_TEMP=os.path.join(self.scratch, "ansible-tmp"),
            PYTHONPATH=self.python_path,
            PYTHONDONTWRITEBYTECODE="1",
            PAGER="/bin/cat",
        )
        env.update(extra)
        return env

    def run(self, command, data=None, env=None):
        return subprocess.run(command, cwd=self.root, input=data, capture_output=True, text=True,
                              env=env or self.environment(), check=False)

    def python_files(self, prefix=""):
        return [p for p in self.files if p.endswith(".py") and p.startswith(prefix)]

    def plugin_files(self, types):
        return [p for p in self.python_files("plugins/") if p.split("/")[1] in types
                and os.path.basename(p) != "__init__.py"]


def checker_error(test, command, result):
    return [Failure(test, "", "%s exited %d: %s%s" % (" ".join(command[:3]), result.returncode,
                                                     result.stderr.strip(), result.stdout.strip()[:2000]))]


def parse_lines(test, text, pattern, code=None):
    failures = []
    for line in text.splitlines():
        match = re.match(pattern, line)
        if not match:
            continue
        found = match.groupdict()
        failures.append(Failure(test, found["path"], found["message"], int(found.get("line") or 0),
                                int(found.get("column") or 0), found.get("code") or code))
    return failures


def test_compile(context):
    failures = []
    source = ("import sys\n"
              "for path in sys.stdin.read().splitlines():\n"
              "    try:\n"
              "        compile(open(path, 'rb').read(), path, 'exec', dont_inherit=True)\n"
              "    except SyntaxError as e:\n"
              "        print('%s:%d:%d: %s' % (path, e.lineno or 0, e.offset or 0, e.msg))\n")
    result = context.run([PYTHON, "-c", source], data="\n".join(context.python_files()))
    failures += parse_lines("compile", result.stdout, r"^(?P<path>[^:]*):(?P<line>\d+):(?P<column>\d+): (?P<message>.*)$")
    if result.returncode != 0:
        failures += checker_error("compile", [PYTHON, "compile"], result)
    return failures


def test_pep8(context):
    paths = context.python_files()
    if not paths:
        return []
    ignore_file = os.path.join(context.sanity_root, "pep8", "current-ignore.txt")
    with open(ignore_file, encoding="utf-8") as handle:
        ignore = sorted(line.strip() for line in handle if line.strip() and not line.startswith("#"))
    command = [PYTHON, "-m", "pycodestyle", "--max-line-length", "160", "--config", "/dev/null",
               "--ignore", ",".join(ignore)] + paths
    result = context.run(command)
    if result.stderr:
        return checker_error("pep8", command, result)
    return parse_lines("pep8", result.stdout,
                       r"^(?P<path>[^:]*):(?P<line>\d+):(?P<column>\d+): (?P<code>[WE]\d{3}) (?P<message>.*)$")


def test_pylint(context):
    plugin_dir = os.path.join(context.sanity_root, "pylint", "plugins")
    plugins = sorted(os.path.splitext(n)[0] for n in os.listdir(plugin_dir)
                     if n.endswith(".py") and n != "__init__.py")
    rcfile = os.path.join(context.sanity_root, "pylint", "config", "collection.cfg")
    modules = context.python_files("plugins/modules/") + context.python_files("plugins/module_utils/")
    rest = [p for p in context.python_files() if p not in modules]
    env = context.environment(
        PYTHONPATH=os.pathsep.join([context.python_path, plugin_dir, context.collections_root]),
        PYLINTHOME=os.path.join(context.scratch, "pylint"),
        **{"ANSIBLE_TEST_%s_PATH" % kind.upper(): os.path.join(context.root, "plugins", kind) + os.sep
           for kind in ("modules", "module_utils", "action")})
    failures = []
    for paths in (modules, rest):
        if not paths:
            continue
        command = [PYTHON, "-m", "pylint", "--jobs", "0", "--reports", "n", "--max-line-length", "160",
                   "--max-complexity", "20", "--rcfile", rcfile, "--output-format", "json",
                   "--load-plugins", ",".join(plugins + ["pylint.extensions.mccabe"]),
                   "--collection-name", context.full_name]
        if context.version:
            command += ["--collection-version", context.version]
        result = context.run(command + paths, env=env)
        if result.stderr or result.returncode >= 32:
            return checker_error("pylint", command, result)
        for message in json.loads(result.stdout or "[]"):
            failures.append(Failure("pylint", message["path"], message["message"].replace("\n", " "),
                                    int(message["line"]), int(message["column"]), message["symbol"]))
    return failures


def test_yamllint(context):
    paths = [p for p in context.files if os.path.splitext(p)[1] in (".yml", ".yaml")]
    paths += context.plugin_files([k for k in os.listdir(os.path.join(context.root, "plugins"))
                                   if k != "module_utils"])
    command = [PYTHON, os.path.join(context.sanity_root, "yamllint", "yamllinter.py")]
    result = context.run(command, data="\n".join(paths))
    if result.stderr:
        return checker_error("yamllint", command, result)
    return [Failure("yamllint", m["path"], m["message"], int(m["line"]), int(m["column"]), m["code"])
            for m in json.loads(result.stdout)["messages"]]


def test_validate_modules(context):
    failures = []
    base = [PYTHON, os.path.join(context.sanity_root, "validate-modules", "validate.py"),
            "--format", "json", "--arg-spec",
            "--collection", "ansible_collections/%s/%s" % (context.namespace, context.name)]
    if context.version:
        base += ["--collection-version", context.version]
    for kind in PLUGIN_TYPES_DOCUMENTED:
        paths = context.plugin_files([kind])
        if not paths:
            continue
        command = base + ([] if kind == "modules" else ["--plugin-type", kind.rstrip("s")]) + paths
        result = context.run(command)
        if result.stderr or result.returncode not in (0, 3):
            return checker_error("validate-modules", command, result)
        for path, output in json.loads(result.stdout).items():
            for item in output["errors"]:
                failures.append(Failure("validate-modules", path, item["msg"], int(item.get("line", 0)),
                                        int(item.get("column", 0)), item["code"]))
    return failures


def test_import(context):
    """Imports each module in a Python of its own with nothing but the standard library and
    ansible (as modules run on a managed host), each other plugin with ansible's dependencies."""
    failures = []
    external = PYTHON
    for kind, paths, site in (
            ("module", context.python_files("plugins/modules/") + context.python_files("plugins/module_utils/"), False),
            ("plugin", [p for p in context.python_files("plugins/")
                        if not p.startswith(("plugins/modules/", "plugins/module_utils/"))], True)):
        if not paths:
            continue
        venv = os.path.join(context.scratch, "import-" + kind)
        command = [PYTHON, "-m", "venv", "--without-pip"] + (["--system-site-packages"] if site else []) + [venv]
        made = context.run(command)
        if made.returncode != 0:
            return checker_error("import", command, made)
        temp = os.path.join(context.scratch, "import-temp")
        os.makedirs(temp, exist_ok=True)
        env = context.environment(
            SANITY_TEMP_PATH=temp,
            SANITY_IMPORTER_TYPE=kind,
            SANITY_COLLECTION_FULL_NAME=context.full_name,
            SANITY_EXTERNAL_PYTHON=external,
            SANITY_YAML_TO_JSON=os.path.join(context.ansible_test, "_util", "controller", "tools", "yaml_to_json.py"),
            ANSIBLE_CONTROLLER_MIN_PYTHON_VERSION="3.9",
            PYTHONPATH=os.pathsep.join([os.path.join(context.scratch, "loader"), context.python_path]),
        )
        os.makedirs(os.path.join(context.scratch, "loader"), exist_ok=True)
        command = [os.path.join(venv, "bin", "python"), os.path.join(context.target_root, "import", "importer.py")]
        result = context.run(command, data="\n".join(paths), env=env)
        if result.returncode == 0 and not result.stdout and not result.stderr:
            continue
        if result.returncode != 10 or result.stderr or not result.stdout:
            return checker_error("import", command, result)
        for failure in parse_lines("import", result.stdout,
                                   r"^(?P<path>[^:]*):(?P<line>\d+):(?P<column>\d+): (?P<message>.*)$"):
            failures.append(failure)
    return failures


def test_ansible_doc(context):
    failures = []
    for kind in PLUGIN_TYPES_DOCUMENTED:
        names = ["%s.%s" % (context.full_name, os.path.splitext(os.path.basename(p))[0])
                 for p in context.plugin_files([kind])]
        if not names:
            continue
        for form in ([], ["--json"]):
            command = ["/usr/bin/ansible-doc", "-t", kind.rstrip("s")] + form + sorted(names)
            result = context.run(command)
            if result.returncode != 0 or result.stderr.strip():
                failures.append(Failure("ansible-doc", "", "%s: status %d, stderr: %s"
                                        % (" ".join(command), result.returncode, result.stderr.strip())))
    return failures


def code_smell_tests(context):
    folder = os.path.join(context.sanity_root, "code-smell")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".py"):
            continue
        test = name[:-3]
        config_path = os.path.join(folder, test + ".json")
        config = {}
        if os.path.exists(config_path):
            with open(config_path, encoding="utf-8") as handle:
                config = json.load(handle)
        if config.get("disabled"):
            continue
        yield test, os.path.join(folder, name), config


def is_binary(path):
    with open(path, "rb") as handle:
        return b"\0" in handle.read(8192)


def test_code_smell(context, test, script, config):
    paths = list(context.files)
    if config.get("include_directories"):
        folders = set()
        for path in paths:
            parts = path.split("/")[:-1]
            folders.update("/".join(parts[:i]) + "/" for i in range(1, len(parts) + 1))
        paths = sorted(set(paths) | folders)
    if config.get("text") is not None:
        paths = [p for p in paths if not p.endswith("/")
                 and is_binary(os.path.join(context.root, p)) != config["text"]]
    if config.get("extensions"):
        paths = [p for p in paths if os.path.splitext(p)[1] in config["extensions"]]
    if config.get("prefixes"):
        paths = [p for p in paths if p.startswith(tuple(config["prefixes"]))]
    if config.get("files"):
        paths = [p for p in paths if os.path.basename(p) in config["files"]]
    if not paths and not config.get("all_targets"):
        return []
    env = context.environment(PYTHONUTF8="1")
    result = context.run([PYTHON, script], data="\n".join(paths), env=env)
    if result.stderr:
        return checker_error(test, [PYTHON, script], result)
    if config.get("output") == "path-line-column-message":
        pattern = r"^(?P<path>[^:]*):(?P<line>\d+):(?P<column>\d+): (?P<message>.*)$"
    else:
        pattern = r"^(?P<path>[^:]*): (?P<message>.*)$"
    return parse_lines(test, result.stdout, pattern)


def read_ignores(context, known_tests):
    """tests/sanity/ignore-X.Y.txt: `path test[:code]  # why`, one a line."""
    major_minor = ".".join(context.ansible_version.split(".")[:2])
    relative = "tests/sanity/ignore-%s.txt" % major_minor
    entries, failures = [], []
    path = os.path.join(context.root, relative)
    if not os.path.exists(path):
        return relative, entries, failures
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            parts = text.split()
            if len(parts) != 2:
                failures.append(Failure("ignores", relative, "expected `path test[:code]`", number, 1))
                continue
            target, test = parts
            test, _, code = test.partition(":")
            if test not in known_tests:
                failures.append(Failure("ignores", relative, "unknown test %s" % test, number, 1))
            elif not os.path.lexists(os.path.join(context.root, target)):
                failures.append(Failure("ignores", relative, "no such file %s" % target, number, 1))
            else:
                entries.append(dict(path=target, test=test, code=code or None, line=number, used=False))
    return relative, entries, failures


def main():
    context = Context(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_COLLECTION)
    try:
        tests = [("compile", test_compile), ("pep8", test_pep8), ("pylint", test_pylint),
                 ("yamllint", test_yamllint), ("validate-modules", test_validate_modules),
                 ("import", test_import), ("ansible-doc", test_ansible_doc)]
        for name, script, config in code_smell_tests(context):
            if name in SKIPPED_CODE_SMELL:
                print("sanity: %s skipped: %s" % (name, SKIPPED_CODE_SMELL[name]))
                continue
            tests.append((name, lambda c, n=name, s=script, f=config: test_code_smell(c, n, s, f)))
        ignore_file, ignores, failures = read_ignores(context, {name for name, _ in tests})
        passed = 0
        for name, run in tests:
            found = []
            for failure in run(context):
                entry = next((e for e in ignores if e["test"] == name and e["path"] == failure.path
                              and e["code"] in (None, failure.code)), None)
                if entry is None:
                    found.append(failure)
                else:
                    entry["used"] = True
            print("sanity: %s: %s" % (name, "passed" if not found else "%d error(s)" % len(found)))
            for failure in found:
                print("ERROR: %s" % failure)
            failures += found
            passed += not found
        for entry in ignores:
            if not entry["used"]:
                failures.append(Failure("ignores", ignore_file, "%s %s%s matches no error: remove it"
                                        % (entry["path"], entry["test"],
                                           ":" + entry["code"] if entry["code"] else ""), entry["line"], 1))
                print("ERROR: %s" % failures[-1])
        print("sanity on %s %s (ansible-core %s, %s): %d passed, %d failed"
              % (context.full_name, context.version, context.ansible_version, PYTHON,
                 passed, len(tests) - passed + (1 if any(f.test == "ignores" for f in failures) else 0)))
        return 1 if failures else 0
    finally:
        shutil.rmtree(context.scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

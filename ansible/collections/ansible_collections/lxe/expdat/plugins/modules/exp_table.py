#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The Level XP Editor developers
# MIT License (see LICENSE in this collection or https://opensource.org/licenses/MIT)
# SPDX-License-Identifier: MIT
#
# Brings one game server's Script/Exp.dat to a declared state by running
# "expdat apply" on the managed host, so that the bytes written are the ones
# the Level XP Editor window writes.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: exp_table
short_description: Bring a game server's Exp.dat experience table to a declared state
description:
  - Runs C(expdat apply) on the managed host with everything declared, so the
    file is written at most once per run, by the same rules and with the same
    bytes as the Level XP Editor window. The old file is kept as C(Exp.dat.sav)
    beside it and as a numbered version in C(Exp.dat.history/).
  - Idempotent. When the file already holds what the save would write, nothing
    is written, C(Exp.dat.sav) keeps the backup of the last real change, and
    the task reports C(changed=false).
  - A file that does not load fails the task and every file stays as it was,
    unless C(csv) is given together with C(replace_broken=true); then the
    CSV's table replaces it, its bytes are kept as C(Exp.dat.sav), and the
    result says so (C(replaced_broken_file), C(broken_file_error)).
  - The action plugin of the same name reads C(csv) on the controller and
    hands its bytes to the module, which feeds them to expdat on standard input.
version_added: "1.1.0"
options:
  path:
    description: The Exp.dat file itself on the managed host, for example C(/srv/norvane/Script/Exp.dat).
    type: path
    required: true
  csv:
    description:
      - A CSV file on the controller (C(level,LevelCode,experience), as C(expdat export) writes
        it) whose levels the table starts from. A relative path is looked up as
        M(ansible.builtin.copy) looks up C(src), in the role's or the playbook's C(files/).
      - At most 1 MiB. Its content never appears in the task's output, however verbose.
    type: path
  replace_broken:
    description:
      - With C(csv), whether a file that does not load may be replaced by the CSV's table.
      - When C(false), such a file fails the task, naming why it does not load, and nothing is
        written.
      - When C(true), it is replaced; its bytes are kept as C(Exp.dat.sav) and in the history,
        and the result reports C(replaced_broken_file=true) with C(broken_file_error).
      - Without C(csv) a file that does not load always fails the task.
    type: bool
    default: false
  delimiter:
    description:
      - The CSV's field delimiter, as C(expdat --delimiter) takes it.
      - Without it, a header line split by C(;) or a tab, or a first line C(sep=;), is recognised.
    type: str
    choices: [",", ";", "|", ":", "tab"]
  level_max:
    description: The highest level, 1 to 250, applied after C(csv).
    type: int
  levels:
    description:
      - Single levels to set, level number to experience, applied after C(level_max). A level
        must lie below the final level.
    type: dict
  index:
    description:
      - The multiplying index, 1 to 30, applied last; every experience is divided by it and
        rounded down, as the window's Save does.
      - Dividing is not idempotent by nature. With C(csv) every run starts from the CSV's levels,
        so the index applies once whatever happens. Without C(csv), C(index_target) is required.
    type: int
  index_target:
    description:
      - What one level shows once the index has been applied, so that a second run does not
        divide again. When the level already shows C(index_target.experience) in the file, the
        index counts as applied (and C(levels) are stored as it would leave them); when the index
        brings it there, the index is applied; anything else fails and writes nothing.
      - Choose a level whose experience the index changes.
    type: dict
    suboptions:
      level:
        description: The level.
        type: int
        required: true
      experience:
        description: Its experience once the index has been applied.
        type: int
        required: true
  history:
    description: How many earlier versions C(Exp.dat.history/) keeps (C(expdat --history)); expdat's default when not given.
    type: int
  wait:
    description: Seconds to wait for another save of the file to end (C(expdat --wait)).
    type: int
  expdat:
    description: The expdat program on the managed host, a path or a name looked up on the PATH.
    type: str
    default: expdat
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.flow
attributes:
  action:
    support: full
    details: The action plugin reads C(csv) on the controller.
  async:
    support: none
  bypass_host_loop:
    support: none
  check_mode:
    support: full
    details: Runs C(expdat apply --dry-run), with the same checks and report; nothing is written.
  diff_mode:
    support: full
    details: Shows LevelMax and the levels that change.
  platform:
    platforms: posix
requirements:
  - C(expdat) 1.1.0 or later on the managed host (the C(level-xp-editor) package).
notes:
  - The collection needs nothing beyond C(ansible.builtin).
author:
  - The Level XP Editor developers (@lxe)
"""

EXAMPLES = r"""
- name: The season's table on every game server, Level Max 152, index 2
  lxe.expdat.exp_table:
    path: /srv/norvane/Script/Exp.dat
    csv: season.csv
    level_max: 152
    levels:
      151: 16000000
    index: 2

- name: The season's table, also over a file that no longer loads
  lxe.expdat.exp_table:
    path: /srv/norvane/Script/Exp.dat
    csv: season.csv
    replace_broken: true

- name: Halve the experience once, without a CSV
  lxe.expdat.exp_table:
    path: /srv/norvane/Script/Exp.dat
    index: 2
    index_target:
      level: 1
      experience: 260
"""

RETURN = r"""
backup_file:
  description: The backup of the old file, when it was written.
  returned: changed and not in check mode
  type: str
  sample: /srv/norvane/Script/Exp.dat.sav
level_max:
  description: LevelMax before and after (before is null for a file that did not load).
  returned: success
  type: dict
  sample: {"before": 150, "after": 152}
changes:
  description:
    - The levels that change, each with its old and new LevelCode and experience.
    - The experience is null for the final level; old or new is null for a level one table does not hold.
  returned: success
  type: list
  elements: dict
  sample: [{"level": 10, "old": {"levelCode": 10, "experience": 30860}, "new": {"levelCode": 10, "experience": 15430}}]
replaced_broken_file:
  description:
    - Whether the file did not load and the CSV's table replaced it (in check mode, would replace it).
    - Only with C(replace_broken=true); otherwise such a file fails the task.
  returned: success
  type: bool
  sample: false
broken_file_error:
  description: Why the replaced file did not load, in expdat's words.
  returned: when replaced_broken_file is true
  type: str
  sample: "cannot load /srv/norvane/Script/Exp.dat: the file is 5 bytes long, shorter than its 12-byte header"
cmd:
  description: The expdat command that ran (the CSV went to its standard input).
  returned: always
  type: list
  elements: str
  sample: ["/usr/bin/expdat", "apply", "/srv/norvane/Script/Exp.dat", "--json", "--csv", "-", "--levelmax", "152"]
rc:
  description: expdat's exit status; 4 when the table was saved but could not be read back
    afterwards (the task then reports changed, with a warning, and is not failed, so that no
    retry applies the edit twice).
  returned: when expdat ran
  type: int
  sample: 0
error:
  description: The parts of expdat's error (code, stage, file, record, column, byteOffset, line, systemError, value, message).
  returned: failure
  type: dict
"""

import base64
import json
import os

from ansible.module_utils.basic import AnsibleModule


def experience_text(value):
    """A number as expdat reads it: "." as the decimal separator."""
    if isinstance(value, bool):
        raise ValueError(value)
    if isinstance(value, (int, float)):
        return repr(value)
    text = str(value).strip()
    float(text)
    return text


def level_lines(level_max, changes, side):
    lines = []
    if level_max is not None:
        lines.append("LevelMax %s" % level_max)
    for change in changes:
        shown = change.get(side)
        if shown is None:
            continue
        experience = shown.get("experience")
        lines.append("level %d: LevelCode %d, experience %s" % (
            change["level"], shown["levelCode"], "final" if experience is None else experience))
    return "\n".join(lines) + "\n"


def check_declared(module):
    params = module.params
    if params["csv"] is not None and params["_csv_content"] is None:
        module.fail_json(msg="csv names a file on the controller: run the module through its "
                             "action plugin (lxe.expdat.exp_table), not as a bare module")
    from_csv = params["_csv_content"] is not None
    if params["index"] is not None and not from_csv and params["index_target"] is None:
        module.fail_json(msg="index without csv divides again at every run: give index_target "
                             "(a level and the experience it shows once the index is applied)")
    if not (from_csv or params["level_max"] is not None or params["levels"] or
            params["index"] is not None):
        module.fail_json(msg="nothing declared: give csv, level_max, levels or index")


def find_program(module):
    """The expdat program, or a task failure that says what is missing where."""
    program = module.params["expdat"]
    if "/" not in program:
        found = module.get_bin_path(program)
        if found is None:
            module.fail_json(msg="expdat: no program named %s on this host's PATH (%s): install the "
                                 "level-xp-editor package, or give expdat the program's path"
                                 % (program, os.environ.get("PATH", "")))
        return found
    if not os.path.exists(program):
        module.fail_json(msg="expdat: %s does not exist on this host: install the level-xp-editor "
                             "package, or give expdat the program's path" % program)
    if os.path.isdir(program) or not os.access(program, os.X_OK):
        module.fail_json(msg="expdat: %s is not a program this host can run" % program)
    return program


def apply_command(module, program):
    params = module.params
    command = [program, "apply", params["path"], "--json"]
    for level, value in sorted((params["levels"] or {}).items(), key=lambda item: int(item[0])):
        try:
            command.append("%d=%s" % (int(level), experience_text(value)))
        except ValueError:
            module.fail_json(msg="levels: %r=%r is not a level number and an experience" % (level, value))
    options = (
        ("--csv", "-" if params["_csv_content"] is not None else None),
        ("--delimiter", params["delimiter"]),
        ("--levelmax", params["level_max"]),
        ("--index", params["index"]),
        ("--index-target", None if params["index_target"] is None else
         "%d=%d" % (params["index_target"]["level"], params["index_target"]["experience"])),
        ("--replace-broken", True if params["replace_broken"] and params["_csv_content"] is not None
         else None),
        ("--history", params["history"]),
        ("--wait", params["wait"]),
    )
    for option, value in options:
        if value is True:
            command.append(option)
        elif value is not None:
            command += [option, str(value)]
    if module.check_mode:
        command.append("--dry-run")
    return command


def load_failure(module, program):
    """Why the file does not load (expdat check), or None when it loads or cannot be read at all."""
    path = module.params["path"]
    command = [program, "check", path, "--json"]
    rc, out, err = module.run_command(command)
    try:
        entry = json.loads(out)["files"][0]
    except (ValueError, KeyError, IndexError, TypeError):
        module.fail_json(msg=err.strip() or "expdat check printed no report", rc=rc, cmd=command, stderr=err)
    error = entry.get("error") or {}
    if entry.get("status") == "invalid":
        return error.get("message") or "cannot load %s" % path
    return None


# expdat's exit status for a file saved but not read back afterwards.
SAVED_UNSURE = 4


def run_apply(module, command):
    params = module.params
    stdin = None
    if params["_csv_content"] is not None:
        stdin = base64.b64decode(params["_csv_content"])
    rc, out, err = module.run_command(command, data=stdin, binary_data=True)
    try:
        entry = json.loads(out)["files"][0]
    except (ValueError, KeyError, IndexError, TypeError):
        module.fail_json(msg=err.strip() or "expdat printed no report", rc=rc, cmd=command,
                         stdout=out, stderr=err)
    if rc == SAVED_UNSURE:
        # The table was written; what failed came after. A failed task would
        # invite a retry that applies the edit twice.
        module.warn((entry.get("error") or {}).get("message") or err.strip())
        return rc, entry
    if rc != 0 or not entry["ok"]:
        error = entry.get("error") or {}
        message = error.get("message") or err.strip()
        name = params["_csv_name"] or "the CSV file"
        if message.startswith("standard input"):
            message = name + message[len("standard input"):]
        module.fail_json(msg=message, rc=rc, error=error, cmd=command, stderr=err)
    return rc, entry


def diff_of(path, entry):
    level_max = entry["levelMax"]
    moved = level_max["before"] != level_max["after"]
    return dict(
        before_header=path,
        after_header=path,
        before=level_lines(level_max["before"] if moved else None, entry["changes"], "old"),
        after=level_lines(level_max["after"] if moved else None, entry["changes"], "new"),
    )


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="path", required=True),
            csv=dict(type="path"),
            replace_broken=dict(type="bool", default=False),
            delimiter=dict(type="str", choices=[",", ";", "|", ":", "tab"]),
            level_max=dict(type="int"),
            levels=dict(type="dict"),
            index=dict(type="int"),
            index_target=dict(type="dict", options=dict(
                level=dict(type="int", required=True),
                experience=dict(type="int", required=True))),
            history=dict(type="int"),
            wait=dict(type="int"),
            expdat=dict(type="str", default="expdat"),
            # Set by the action plugin from csv: the file's bytes, base64-encoded,
            # and the name messages give it.
            _csv_content=dict(type="str", no_log=True),
            _csv_name=dict(type="str"),
        ),
        required_by={"index_target": ("index",)},
        supports_check_mode=True,
    )
    check_declared(module)
    program = find_program(module)
    command = apply_command(module, program)

    # With a CSV, expdat replaces a file that does not load; that takes the play's word.
    broken = None
    if module.params["_csv_content"] is not None:
        broken = load_failure(module, program)
        if broken is not None and not module.params["replace_broken"]:
            module.fail_json(msg="%s; the CSV's table would replace it: set replace_broken: true to let "
                                 "it (its bytes are then kept as %s.sav). Nothing was written."
                                 % (broken, module.params["path"]), cmd=command)

    rc, entry = run_apply(module, command)
    replaced = entry["levelMax"]["before"] is None
    result = dict(
        changed=bool(entry["changed"]),
        level_max=entry["levelMax"],
        changes=entry["changes"],
        replaced_broken_file=replaced,
        cmd=command,
        rc=rc,
    )
    if replaced:
        result["broken_file_error"] = broken or "the file did not load"
    if entry.get("backup"):
        result["backup_file"] = entry["backup"]
    if module._diff:
        result["diff"] = diff_of(module.params["path"], entry)
    module.exit_json(**result)


if __name__ == "__main__":
    main()

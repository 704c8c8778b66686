#!/usr/bin/python
# -*- coding: utf-8 -*-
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
  - Supports check mode (C(expdat apply --dry-run)) and diff mode (the levels
    that change, with LevelMax).
  - The action plugin of the same name reads C(csv) on the controller and
    hands its bytes to the module, which feeds them to expdat on standard input.
version_added: "1.0.1"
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
      - The file need not load when a CSV is given; it is replaced.
    type: path
  delimiter:
    description: The CSV's field delimiter, as C(expdat --delimiter) takes it (C(,), C(;), C(|), C(:) or C(tab)).
    type: str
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
  csv_content:
    description: Set by the action plugin from C(csv), base64-encoded; not to be given in a task.
    type: str
  csv_name:
    description: Set by the action plugin; how messages name the CSV file.
    type: str
notes:
  - Needs C(expdat) 1.0.1 or later on the managed host (the C(level-xp-editor) package).
  - The collection needs nothing beyond C(ansible.builtin).
author:
  - Level XP Editor developers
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
  description: The levels that change, each with its old and new LevelCode and experience (null for the final level; old or new null for a level one table does not hold).
  returned: success
  type: list
  elements: dict
  sample: [{"level": 10, "old": {"levelCode": 10, "experience": 30860}, "new": {"levelCode": 10, "experience": 15430}}]
error:
  description: The parts of expdat's error (code, stage, file, record, column, byteOffset, line, systemError, value, message).
  returned: failure
  type: dict
"""

import base64
import json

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


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="path", required=True),
            csv=dict(type="path"),
            delimiter=dict(type="str"),
            level_max=dict(type="int"),
            levels=dict(type="dict"),
            index=dict(type="int"),
            index_target=dict(type="dict", options=dict(
                level=dict(type="int", required=True),
                experience=dict(type="int", required=True))),
            history=dict(type="int"),
            wait=dict(type="int"),
            expdat=dict(type="str", default="expdat"),
            csv_content=dict(type="str", no_log=False),
            csv_name=dict(type="str"),
        ),
        required_by={"index_target": ("index",)},
        supports_check_mode=True,
    )
    params = module.params
    if params["csv"] is not None and params["csv_content"] is None:
        module.fail_json(msg="csv names a file on the controller: run the module through its "
                             "action plugin (lxe.expdat.exp_table), not as a bare module")
    from_csv = params["csv_content"] is not None
    if params["index"] is not None and not from_csv and params["index_target"] is None:
        module.fail_json(msg="index without csv divides again at every run: give index_target "
                             "(a level and the experience it shows once the index is applied)")
    if not (from_csv or params["level_max"] is not None or params["levels"] or
            params["index"] is not None):
        module.fail_json(msg="nothing declared: give csv, level_max, levels or index")

    program = params["expdat"]
    if "/" not in program:
        program = module.get_bin_path(program, required=True)
    command = [program, "apply", params["path"], "--json"]
    for level, value in sorted((params["levels"] or {}).items(), key=lambda item: int(item[0])):
        try:
            command.append("%d=%s" % (int(level), experience_text(value)))
        except ValueError:
            module.fail_json(msg="levels: %r=%r is not a level number and an experience" % (level, value))
    stdin = None
    if from_csv:
        command += ["--csv", "-"]
        stdin = base64.b64decode(params["csv_content"])
    if params["delimiter"] is not None:
        command += ["--delimiter", params["delimiter"]]
    if params["level_max"] is not None:
        command += ["--levelmax", str(params["level_max"])]
    if params["index"] is not None:
        command += ["--index", str(params["index"])]
    if params["index_target"] is not None:
        target = params["index_target"]
        command += ["--index-target", "%d=%d" % (target["level"], target["experience"])]
    if params["history"] is not None:
        command += ["--history", str(params["history"])]
    if params["wait"] is not None:
        command += ["--wait", str(params["wait"])]
    if module.check_mode:
        command.append("--dry-run")

    rc, out, err = module.run_command(command, data=stdin, binary_data=True)
    try:
        report = json.loads(out)
        entry = report["files"][0]
    except (ValueError, KeyError, IndexError, TypeError):
        module.fail_json(msg=err.strip() or "expdat printed no report", rc=rc, cmd=command,
                         stdout=out, stderr=err)

    if rc != 0 or not entry["ok"]:
        error = entry.get("error") or {}
        message = error.get("message") or err.strip()
        name = params["csv_name"] or "the CSV file"
        if message.startswith("standard input"):
            message = name + message[len("standard input"):]
        module.fail_json(msg=message, rc=rc, error=error, cmd=command, stderr=err)

    result = dict(
        changed=bool(entry["changed"]),
        level_max=entry["levelMax"],
        changes=entry["changes"],
        cmd=command,
    )
    if entry.get("backup"):
        result["backup_file"] = entry["backup"]
    if module._diff:
        level_max = entry["levelMax"]
        moved = level_max["before"] != level_max["after"]
        result["diff"] = dict(
            before_header=params["path"],
            after_header=params["path"],
            before=level_lines(level_max["before"] if moved else None, entry["changes"], "old"),
            after=level_lines(level_max["after"] if moved else None, entry["changes"], "new"),
        )
    module.exit_json(**result)


if __name__ == "__main__":
    main()

# -*- coding: utf-8 -*-
# Copyright: (c) 2026, The Level XP Editor developers
# MIT License (see LICENSE in this collection or https://opensource.org/licenses/MIT)
# SPDX-License-Identifier: MIT
#
# Reads the CSV file that lxe.expdat.exp_table names on the controller and
# hands its bytes to the module on the managed host, which gives them to
# expdat on standard input: nothing is copied to the host's disk.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import base64

from ansible.errors import AnsibleError
from ansible.module_utils.common.text.converters import to_text
from ansible.plugins.action import ActionBase

# expdat reads at most this much from standard input.
MAX_CSV_BYTES = 1024 * 1024


class ActionModule(ActionBase):

    TRANSFERS_FILES = False

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp
        args = dict(self._task.args)
        for internal in ("_csv_content", "_csv_name"):
            if internal in args:
                result.update(failed=True, msg="%s is the module's own, set from csv: give csv instead" % internal)
                return result
        csv = args.get("csv")
        if csv is not None:
            try:
                source = self._find_needle("files", csv)
                with open(source, "rb") as handle:
                    content = handle.read(MAX_CSV_BYTES + 1)
            except (AnsibleError, OSError) as failure:
                result.update(failed=True, msg="cannot read the CSV file %s: %s" % (csv, to_text(failure)))
                return result
            if len(content) > MAX_CSV_BYTES:
                result.update(failed=True, msg="the CSV file %s is larger than 1 MiB" % csv)
                return result
            args["_csv_content"] = to_text(base64.b64encode(content))
            args["_csv_name"] = csv
        module = self._task.resolved_action or "lxe.expdat.exp_table"
        result.update(self._execute_module(module_name=module, module_args=args,
                                           task_vars=task_vars))
        return result

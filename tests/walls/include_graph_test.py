#!/usr/bin/env python3
"""The walls between rooms: scripts/include-graph.py on small trees, each
showing one rule, and the configure of a copy of this tree refusing an
include of another room's private header.

  include_graph_test.py SCRIPT [SOURCE_TREE CMAKE GENERATOR]

Without the last three the configure case is left out."""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv[1]
SOURCE_TREE, CMAKE, GENERATOR = (sys.argv[2:5] + [None, None, None])[:3]
del sys.argv[1:]


def make_tree(files):
    root = pathlib.Path(tempfile.mkdtemp(prefix=f"walls-{os.getpid()}-"))
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


# Two framework rooms: b may use a's internal header; a's own header and
# its public one are what the cases reach for.
BASE = {
    "framework/a/CMakeLists.txt": "ombrix_room(a INTERNAL a_internal.h PUBLIC a.h)\n",
    "framework/a/a_internal.h": '#include "a_private.h"\n',
    "framework/a/a_private.h": "",
    "framework/a/a.cpp": '#include "a_private.h"\n#include "vx_loc_fw/a.h"\n',
    "include/vx_loc_fw/a.h": "",
    "framework/b/CMakeLists.txt": "# b uses a\nombrix_room(b\n  INTERNAL b_internal.h)\n",
    "framework/b/b_internal.h": "",
    "framework/b/b.cpp": '#include "a/a_internal.h"\n#include "vx_loc_fw/a.h"\n#include <vector>\n',
    "tests/a/CMakeLists.txt": "ombrix_tests_of(a)\n",
    "tests/a/a_test.cpp": '#include "a_private.h"\n#include "helper.h"\n',
    "tests/support/helper.h": "",
}


class IncludeGraphTest(unittest.TestCase):
    def run_graph(self, files, check=False):
        root = make_tree(files)
        self.addCleanup(shutil.rmtree, root)
        args = [sys.executable, SCRIPT] + (["--check"] if check else []) + [str(root)]
        run = subprocess.run(args, capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_arrows_of_a_sound_tree_and_no_complaint(self):
        code, out = self.run_graph(BASE)
        self.assertEqual(0, code, out)
        lines = out.splitlines()
        self.assertIn("framework/b -> framework/a (2)", lines)
        # A test folder's reach into the room it tests is drawn as such.
        self.assertIn("tests/a -> framework/a (1)  PRIVATE, tested", lines)
        self.assertIn("tests/a -> tests/support (1)", lines)
        self.assertEqual("walls: whole, no cycle", lines[-1])
        self.assertEqual((0, ""), self.run_graph(BASE, check=True))

    def test_reaches_that_break_a_wall(self):
        cases = {
            "private header by its room's spelling": ("framework/b/b.cpp", '#include "a/a_private.h"\n'),
            "private header by its name": ("framework/b/b.cpp", '#include "a_private.h"\n'),
            "private header by a relative path": ("framework/b/b.cpp", '#include "../a/a_private.h"\n'),
            "a test folder into a room it does not test": ("tests/b/b_test.cpp", '#include "a_private.h"\n'),
        }
        for name, (path, line) in cases.items():
            with self.subTest(name):
                files = dict(BASE)
                files[path] = files.get(path, "") + line
                code, out = self.run_graph(files, check=True)
                self.assertEqual(1, code, out)
                self.assertIn(f"{path}:", out)
                self.assertIn("a private header of framework/a", out)
        files = dict(BASE)
        files["framework/b/b.cpp"] += '#include "a/a_private.h"\n'
        code, out = self.run_graph(files)
        self.assertEqual(1, code)
        self.assertIn("framework/b -> framework/a (3)  PRIVATE, FORBIDDEN", out.splitlines())

    def test_a_room_may_not_use_test_code(self):
        files = dict(BASE)
        files["framework/a/a.cpp"] += '#include "helper.h"\n'
        code, out = self.run_graph(files, check=True)
        self.assertEqual(1, code)
        self.assertIn('framework/a/a.cpp:3: includes "helper.h", code of tests/support', out)

    def test_a_cycle_between_rooms(self):
        files = dict(BASE)
        files["framework/a/a.cpp"] += '#include "b/b_internal.h"\n'
        code, out = self.run_graph(files, check=True)
        self.assertEqual(1, code)
        self.assertIn("cycle between rooms: framework/a -> framework/b -> framework/a", out)

    def test_rule_data_that_contradicts_itself(self):
        cases = {
            "an internal header not named so": ("framework/a/CMakeLists.txt", "ombrix_room(a INTERNAL a_private.h)\n",
                                                "INTERNAL header a_private.h must be named *_internal.h"),
            "a listed header that is missing": ("framework/a/CMakeLists.txt", "ombrix_room(a INTERNAL gone_internal.h)\n",
                                                "framework/a/gone_internal.h does not exist"),
            "a tested room that does not exist": ("tests/a/CMakeLists.txt", "ombrix_tests_of(c)\n",
                                                  "ombrix_tests_of names c, which is no room"),
        }
        for name, (path, text, message) in cases.items():
            with self.subTest(name):
                files = dict(BASE)
                files[path] = text
                code, out = self.run_graph(files, check=True)
                self.assertEqual(1, code, out)
                self.assertIn(message, out)

    @unittest.skipUnless(SOURCE_TREE, "no source tree given")
    def test_the_configure_refuses_a_private_include(self):
        scratch = pathlib.Path(tempfile.mkdtemp(prefix=f"walls-configure-{os.getpid()}-"))
        self.addCleanup(shutil.rmtree, scratch)
        copy = scratch / "src"
        shutil.copytree(SOURCE_TREE, copy, ignore=shutil.ignore_patterns("build", ".git", "Testing"))
        source = copy / "adaptor/kel_fix_type.cpp"
        source.write_text(source.read_text() + '#include "log_state.h"\n')
        run = subprocess.run([CMAKE, "-S", str(copy), "-B", str(scratch / "build"), "-G", GENERATOR,
                              "-DOMBRIX_BUILD_TESTS=OFF"], capture_output=True, text=True)
        out = " ".join((run.stdout + run.stderr).split())  # CMake wraps its messages
        self.assertNotEqual(0, run.returncode, out)
        self.assertIn("The include walls between rooms are broken", out)
        self.assertIn('adaptor/kel_fix_type.cpp', out)
        self.assertIn('"log_state.h", a private header of framework/log', out)


if __name__ == "__main__":
    unittest.main()

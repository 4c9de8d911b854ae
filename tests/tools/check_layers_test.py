"""tools/check-layers on copies of this checkout's src/ and docs/ with one fault planted in each."""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "tools" / "check-layers"


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.dir.name)
        for part in ("src", "docs"):
            shutil.copytree(ROOT / part, self.root / part)

    def tearDown(self):
        self.dir.cleanup()

    def run_check(self):
        done = subprocess.run([sys.executable, str(CHECK), str(self.root)],
                              capture_output=True, text=True)
        return done.returncode, done.stderr

    def edit(self, relative, old, new):
        path = self.root / relative
        text = path.read_text(encoding="utf-8")
        self.assertIn(old, text, relative)
        path.write_text(text.replace(old, new, 1), encoding="utf-8")

    def test_the_checkout_passes(self):
        self.assertEqual(self.run_check(), (0, ""))

    def test_an_include_from_above_fails_naming_file_and_include(self):
        self.edit("src/text/text.cpp", '#include "text/text.h"\n',
                  '#include "text/text.h"\n#include "net/web_request.h"\n')
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('src/text/text.cpp:3: #include "net/web_request.h" reaches layer net', errors)

    def test_an_include_from_beside_fails_unless_the_table_draws_it(self):
        self.edit("src/preview/preview.cpp", '#include "net/site.h"\n',
                  '#include "net/site.h"\n#include "browse/search.h"\n')
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('"browse/search.h" reaches layer browse', errors)
        self.edit("docs/architecture.md", "| preview | net, window, platform/shell |",
                  "| preview | net, window, platform/shell, browse |")
        self.edit("src/preview/CMakeLists.txt", "tuxia_layer(tuxia_preview ",
                  "tuxia_layer(tuxia_preview tuxia_browse ")
        self.assertEqual(self.run_check(), (0, ""))

    def test_an_include_whose_library_is_not_linked_fails(self):
        self.edit("src/browse/CMakeLists.txt", " tuxia_window)", ")")
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn('#include "window/controls.h" is in tuxia_window, which tuxia_browse does '
                      "not link", errors)

    def test_a_folder_without_a_row_fails(self):
        (self.root / "src" / "extra").mkdir()
        (self.root / "src" / "extra" / "x.cpp").write_text("int x;\n")
        code, errors = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn("src/extra/x.cpp: lies in no layer of the table", errors)

    def test_a_table_that_cannot_hold_is_refused(self):
        self.edit("docs/architecture.md", "| platform | |", "| platform | app |")
        code, errors = self.run_check()
        self.assertEqual(code, 2)
        self.assertIn("stand on each other", errors)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Files dropped on txt2csv.exe through the X drag-and-drop protocol by a
drag source of the tests' own (xdnd_source.py), which Wine turns into
WM_DROPFILES: each becomes a table beside it, split at the separator in the
box, and one message box says how each went; 1.txt and 1.csv beside the
program stay as they were. While a conversion runs or its message box is up,
a drop is ignored."""

import itertools
import shutil
import unittest

from drop_cases import CASES, DONE, STOPPED, contents, drop, expected_contents, lay_out
from slow_input import slow_inputs
from wine_desktop import (GENERATE_BUTTON, INSTRUCTIONS_LABEL, MAIN_WINDOW_IMAGE, SEPARATOR_BOX,
                          Desktop, control, held_open, program)
from x_desktop import poll
from x_pointer import pointer_shape
from xdnd_source import drag_source

# A path of more than 260 characters, which Windows programs once could not open.
DEEP = "深" * 80 + "/" + "e" * 150 + ".txt"
CASES = CASES + [
    drop("a path longer than 260 characters", {DEEP: b"x,y"}, [DEEP], None, ",",
         DONE.format("e" * 150 + ".csv"), {DEEP[:-4] + ".csv": b"x,y\r\n"}),
]

desktop = None
long_input = None
serial = itertools.count()


def setUpModule():
    global desktop, long_input
    desktop = Desktop(1024, 768).__enter__()
    (long_input,) = slow_inputs(desktop, long=10)


def tearDownModule():
    desktop.__exit__(None, None, None)


class dropped_files(unittest.TestCase):
    def setUp(self):
        self.run = desktop.scratch / f"run-{next(serial)}"
        self.run.mkdir()
        shutil.copy(program("TXT2CSV_EXE"), self.run / "txt2csv.exe")
        (self.run / "1.txt").write_bytes(b"1,2\r\n")
        (self.run / "1.csv").write_bytes(b"old\r\n")

    def tearDown(self):
        desktop.probe("message-box", MAIN_WINDOW_IMAGE, 0, "press", check=False)
        desktop.stop_programs()

    def start(self, environment=None):
        self.started = desktop.start(self.run / "txt2csv.exe", environment=environment)
        (window,) = desktop.main_windows(1)
        self.handle = window["handle"]
        self.window = desktop.describe(self.handle)

    def centre_of(self, number):
        left, top, right, bottom = control(self.window, number)["rect"]
        origin = self.window["client"][:2]
        return (origin[0] + (left + right) // 2, origin[1] + (top + bottom) // 2)

    def pointer_over(self, point):
        desktop.xdotool("mousemove", *point)
        return pointer_shape(desktop.env["DISPLAY"])

    def set_separator(self, separator):
        desktop.probe("set-text", self.handle, SEPARATOR_BOX, separator.encode("utf-16-be").hex())

    def drop(self, files, over):
        with drag_source(desktop.env["DISPLAY"]) as source:
            return source.drop(files, self.centre_of(over))

    def assert_box(self, message, icon):
        """The one message box says that; it is closed, and 1.txt and 1.csv
        are as they were."""
        box = desktop.probe("message-box", MAIN_WINDOW_IMAGE, 60000, "press")
        self.assertEqual((box["texts"], box["icon"]), ([message], icon))
        self.assertEqual(box["owner"], self.handle)
        self.assertEqual((self.run / "1.txt").read_bytes(), b"1,2\r\n")
        self.assertEqual((self.run / "1.csv").read_bytes(), b"old\r\n")

    def test_each_file_becomes_a_table_beside_it(self):
        self.start()
        # Over the box, the label and the button alike: the window takes the drop.
        places = itertools.cycle([SEPARATOR_BOX, INSTRUCTIONS_LABEL, GENERATE_BUTTON])
        for case, over in zip(CASES, places):
            with self.subTest(case.name):
                folder = desktop.scratch / f"drops-{next(serial)}"
                folder.mkdir()
                lay_out(case, folder)
                self.set_separator(case.separator)
                icon = "information" if case.tables and case.held is None else "warning"
                dropped = [folder / name for name in case.dropped]
                if case.held is None:
                    self.assertTrue(self.drop(dropped, over))
                    self.assert_box(case.message, icon)
                else:
                    with held_open(desktop, folder / case.held, "write", "none"):
                        self.assertTrue(self.drop(dropped, over))
                        self.assert_box(case.message, icon)
                self.assertEqual(contents(folder), expected_contents(case))

    def test_a_drop_is_ignored_while_a_conversion_runs_and_its_box_is_up(self):
        (self.run / "1.txt").unlink()
        long_input.put_into(self.run)
        self.start(long_input.environment())
        folder = desktop.scratch / f"drops-{next(serial)}"
        folder.mkdir()
        (folder / "a.txt").write_bytes(b"a,1")
        button = self.centre_of(GENERATE_BUTTON)
        arrow = self.pointer_over(button)
        desktop.click(button)
        self.assertTrue(poll(lambda: self.pointer_over(button) != arrow), "the window is not busy")
        # Wine takes the drag for the window, which drops it with the rest of the input.
        self.drop([folder / "a.txt"], SEPARATOR_BOX)
        desktop.keys("Escape")
        box = desktop.probe("message-box", MAIN_WINDOW_IMAGE, 60000)
        self.assertEqual(box["texts"], [STOPPED])
        self.drop([folder / "a.txt"], SEPARATOR_BOX)
        desktop.probe("message-box", MAIN_WINDOW_IMAGE, 0, "press")
        self.assertEqual((self.run / "1.csv").read_bytes(), b"old\r\n")
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["a.txt"])
        self.assertIsNone(desktop.probe("message-box", MAIN_WINDOW_IMAGE, 3000, check=False))


if __name__ == "__main__":
    unittest.main(verbosity=2)

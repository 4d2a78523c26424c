#!/usr/bin/env python3
"""Files dropped on the FLTK txt2csv through the X drag-and-drop protocol by
a drag source of the tests' own (xdnd_source.py): each becomes a table beside
it, split at the separator in the box, and one message box says how each
went; 1.txt and 1.csv beside the program stay as they were. While a
conversion runs or its message box is up, a drop is refused."""

import contextlib
import fcntl
import itertools
import os
import unittest

from drop_cases import (CASES, DONE, STOPPED, contents, drop, expected_contents, gbk,
                        lay_out)
from slow_input import slow_inputs
from x_desktop import BOX_TITLE, MAIN_TITLE, Desktop, box_texts, copied_box, poll
from xdnd_source import drag_source

# Places and sizes of the controls.
GENERATE_BUTTON = ((168, 8), (120, 32))
SEPARATOR_BOX = ((104, 8), (40, 24))
INSTRUCTIONS = ((8, 64), (560, 32))

# Any bytes: a name from a zip made on a Chinese Windows.
GBK_NAME = os.fsdecode(gbk("对账") + b".txt")
CASES = CASES + [
    drop("a name of GBK bytes", {GBK_NAME: b"x,y"}, [GBK_NAME], None, ",", DONE.format("对账.csv"),
         {os.fsdecode(gbk("对账") + b".csv"): b"x,y\r\n"}),
]


@contextlib.contextmanager
def held_by_a_writer(file):
    """A writer's lock on the file, as a program writing it holds; none for None."""
    if file is None:
        yield
        return
    with open(file, "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        yield


desktop = None
long_input = None
serial = itertools.count()


def setUpModule():
    global desktop, long_input
    desktop = Desktop(1920, 1080).__enter__()
    (long_input,) = slow_inputs(desktop, long=10)


def tearDownModule():
    desktop.__exit__(None, None, None)


class dropped_files(unittest.TestCase):
    def setUp(self):
        self.run_directory = desktop.run_directory(f"run {next(serial)}", b"1,2\r\n")
        (self.run_directory / "1.csv").write_bytes(b"old\r\n")

    def tearDown(self):
        desktop.stop_programs()

    def start(self, environment=None):
        self.program, self.window = desktop.start_main_window(self.run_directory,
                                                              environment=environment)

    def centre_of(self, control):
        (x, y), (width, height) = control
        left, top = desktop.client_area(self.window)[:2]
        return (left + x + width // 2, top + y + height // 2)

    def type_separator(self, separator):
        desktop.click(self.centre_of(SEPARATOR_BOX))
        desktop.keys("Home", "shift+End")
        desktop.type(separator)

    def drop(self, files, over):
        with drag_source(desktop.env["DISPLAY"]) as source:
            return source.drop(files, self.centre_of(over))

    def assert_box(self, message):
        """The one message box says that; it is closed, and 1.txt and 1.csv
        are as they were."""
        box = desktop.window_titled(BOX_TITLE, timeout=60)
        self.assertIsNotNone(box, "no message box")
        poll(lambda: desktop.focused() == box)
        self.assertEqual(copied_box(desktop, BOX_TITLE, box), box_texts(BOX_TITLE, message))
        desktop.keys("Return")
        self.assertTrue(poll(lambda: not desktop.titled(BOX_TITLE)))
        self.assertEqual((self.run_directory / "1.txt").read_bytes(), b"1,2\r\n")
        self.assertEqual((self.run_directory / "1.csv").read_bytes(), b"old\r\n")

    def test_each_file_becomes_a_table_beside_it(self):
        self.start()
        # Over the box, the label and the button alike: the window takes the drop.
        places = itertools.cycle([SEPARATOR_BOX, INSTRUCTIONS, GENERATE_BUTTON])
        for case, over in zip(CASES, places):
            with self.subTest(case.name):
                folder = desktop.scratch / f"drops {next(serial)}"
                folder.mkdir()
                lay_out(case, folder)
                self.type_separator(case.separator)
                with held_by_a_writer(case.held and folder / case.held):
                    self.assertTrue(self.drop([folder / name for name in case.dropped], over))
                    self.assert_box(case.message)
                self.assertEqual(contents(folder), expected_contents(case))

    def test_a_drop_is_refused_while_a_conversion_runs_and_its_box_is_up(self):
        (self.run_directory / "1.txt").unlink()
        long_input.put_into(self.run_directory)
        self.start(long_input.environment())
        folder = desktop.scratch / f"drops {next(serial)}"
        folder.mkdir()
        (folder / "a.txt").write_bytes(b"a,1")
        desktop.click(self.centre_of(GENERATE_BUTTON))
        self.assertTrue(poll(lambda: desktop.title(self.window) != MAIN_TITLE), "no progress")
        self.assertFalse(self.drop([folder / "a.txt"], SEPARATOR_BOX))
        poll(lambda: desktop.focused() == self.window)
        desktop.keys("Escape")
        box = desktop.window_titled(BOX_TITLE, timeout=60)
        self.assertFalse(self.drop([folder / "a.txt"], SEPARATOR_BOX))
        poll(lambda: desktop.focused() == box)
        self.assertEqual(copied_box(desktop, BOX_TITLE, box), box_texts(BOX_TITLE, STOPPED))
        desktop.keys("Return")
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["a.txt"])
        self.assertEqual((self.run_directory / "1.csv").read_bytes(), b"old\r\n")
        # Nothing waits to be converted once the window is free.
        self.assertIsNone(desktop.window_titled(BOX_TITLE, timeout=3))


if __name__ == "__main__":
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""A conversion that runs for many seconds, its 1.txt read slowly as from a
USB stick: meanwhile the window shows the busy pointer, paints itself, is
never taken for hung and takes no input but a request to stop; its progress
goes to the task-bar button and is cleared before the message box; the table
is right. Esc, the close box and Alt+F4 stop it, leaving the old table as it
was."""

import re
import shutil
import subprocess
import tempfile
import time
import unittest

from slow_input import slow_inputs
from wine_desktop import (GENERATE_BUTTON, MAIN_WINDOW_IMAGE, SEPARATOR_BOX, Desktop, control,
                          ended_with, program)
from x_pointer import pointer_shape

DONE = "已生成完成，请在该目录下查看1.csv文件"
STOPPED = "已停止，原有的1.csv文件保持不变"
OLD_TABLE = b"old,table\r\n"

desktop = None
long_input = None  # read over about 10 s
short_input = None  # read over about 2.5 s: progress, but no long wait


def setUpModule():
    global desktop, long_input, short_input
    desktop = Desktop(1024, 768).__enter__()
    long_input, short_input = slow_inputs(desktop, long=10, short=2.5)


def tearDownModule():
    desktop.__exit__(None, None, None)


class window_of_a_long_conversion(unittest.TestCase):
    def tearDown(self):
        desktop.probe("message-box", MAIN_WINDOW_IMAGE, 0, "press", check=False)
        desktop.stop_programs()

    def start(self, name, given, errors=subprocess.DEVNULL, **environment):
        """A copy of txt2csv.exe in a directory of its own with the input as
        its 1.txt, started to read it slowly, and its window described."""
        self.run_directory = desktop.scratch / name
        self.run_directory.mkdir()
        shutil.copy(program("TXT2CSV_EXE"), self.run_directory / "txt2csv.exe")
        given.put_into(self.run_directory)
        self.started = desktop.start(self.run_directory / "txt2csv.exe",
                                     environment={**given.environment(), **environment},
                                     errors=errors)
        (window,) = desktop.main_windows(1)
        self.handle = window["handle"]
        self.window = desktop.describe(self.handle)

    def point_in(self, number):
        left, top, right, bottom = control(self.window, number)["rect"]
        origin = self.window["client"][:2]
        return (origin[0] + (left + right) // 2, origin[1] + (top + bottom) // 2)

    def pointer_over(self, point):
        desktop.xdotool("mousemove", *point)
        time.sleep(0.3)
        return pointer_shape(desktop.env["DISPLAY"])

    def busy_pointer(self):
        """The system's busy pointer, as shown over a window of another program."""
        shown = desktop.start_probe("cover", 0, 0, 50, 50, 3000, "wait")
        shape = poll_for(lambda: self.pointer_over((25, 25)),
                         lambda shape: shape != self.arrow, timeout=5)
        desktop.probe_answer(shown)
        return shape

    def test_paints_is_not_hung_and_takes_no_input(self):
        self.start("long", long_input)
        self.arrow = self.pointer_over(self.point_in(GENERATE_BUTTON))
        busy = self.busy_pointer()
        self.assertNotEqual(busy, self.arrow)

        desktop.click(self.point_in(GENERATE_BUTTON))
        clicked = time.monotonic()
        hung = desktop.start_probe("hung", self.handle, 8000)

        # The busy pointer over the window and its controls.
        self.assertEqual(self.pointer_over(self.point_in(GENERATE_BUTTON)), busy)
        self.assertEqual(self.pointer_over(self.point_in(SEPARATOR_BOX)), busy)

        # Covered and uncovered, the window paints itself again.
        outer = self.window["outer"]
        time.sleep(0.5)  # the button's pressed look painted away
        before = desktop.pixels(outer)
        cover = desktop.start_probe("cover", *outer, 1500)
        covered = poll_for(lambda: desktop.pixels(outer), lambda shown: shown != before)
        self.assertNotEqual(covered, before, "the cover did not show")
        desktop.probe_answer(cover)
        repainted = poll_for(lambda: desktop.pixels(outer), lambda shown: shown == before)
        self.assertTrue(repainted == before, "the window did not paint itself again")

        # Nothing else a person does meanwhile counts: a click and the space
        # bar on the button would start a second conversion, and Delete would
        # empty the box.
        desktop.click(self.point_in(GENERATE_BUTTON))
        desktop.keys("space")
        desktop.click(self.point_in(SEPARATOR_BOX))
        desktop.keys("Home", "Delete")

        box = desktop.probe("message-box", MAIN_WINDOW_IMAGE, 60000)
        took = time.monotonic() - clicked
        self.assertGreater(took, 8, "the slowed reading did not slow the conversion")
        self.assertEqual(box["texts"], [DONE])
        answer = desktop.probe_answer(hung)
        self.assertGreaterEqual(answer["polls"], 30)
        self.assertEqual(answer["hung"], 0, "the window was taken for hung")

        # A second conversion would now find no 1.txt and say so.
        (self.run_directory / "1.txt").unlink()
        desktop.probe("message-box", MAIN_WINDOW_IMAGE, 0, "press")
        self.assertIsNone(desktop.probe("message-box", MAIN_WINDOW_IMAGE, 3000, check=False))
        self.assertIsNone(self.started.poll())
        self.assertEqual(desktop.probe("text", self.handle, SEPARATOR_BOX)["text"], ",")
        self.assertEqual(desktop.describe(self.handle)["title"], "Tabrix Vornel专版")
        self.assertEqual(self.pointer_over(self.point_in(GENERATE_BUTTON)), self.arrow)
        self.assertTrue(long_input.table_is_right(self.run_directory / "1.csv"))

    def start_stopping(self, name, **start):
        """A long conversion begun over an old table, once it is under way."""
        self.start(name, long_input, **start)
        (self.run_directory / "1.csv").write_bytes(OLD_TABLE)
        button = self.point_in(GENERATE_BUTTON)
        arrow = self.pointer_over(button)
        desktop.click(button)
        busy = poll_for(lambda: self.pointer_over(button), lambda shape: shape != arrow)
        self.assertNotEqual(busy, arrow, "the window did not get busy")

    def assert_stopped(self, asked):
        """The box comes up soon after the request, the old table as it was
        and nothing else left; the box is closed."""
        box = desktop.probe("message-box", MAIN_WINDOW_IMAGE, 60000)
        self.assertLess(time.monotonic() - asked, 3, "it did not stop at once")
        self.assertEqual(box["texts"], [STOPPED])
        self.assertEqual(box["icon"], "information")
        self.assertEqual((self.run_directory / "1.csv").read_bytes(), OLD_TABLE)
        self.assertEqual(sorted(p.name for p in self.run_directory.iterdir()),
                         ["1.csv", "1.txt", "txt2csv.exe"])
        desktop.probe("message-box", MAIN_WINDOW_IMAGE, 0, "press")

    def test_esc_stops_it_and_the_window_goes_on(self):
        # Wine's task-bar list says what it was asked (see below): once the
        # progress shows, Esc, and the bar is cleared.
        with tempfile.TemporaryFile(dir=desktop.scratch) as log:
            self.start_stopping("stopped by Esc", errors=log, WINEDEBUG="fixme+explorerframe")
            said = lambda: (log.seek(0), log.read().decode("utf-8", "replace"))[1]
            self.assertTrue(poll_for(said, lambda text: "SetProgressValue" in text, timeout=10))
            desktop.keys("Escape")
            self.assert_stopped(time.monotonic())
            self.assertRegex(said(), f"SetProgressState .*hwnd {self.handle:016X}, flags 0 ")

        # Open as before, and converting again.
        self.assertIsNone(self.started.poll())
        (self.run_directory / "1.txt").unlink()
        (self.run_directory / "1.txt").write_bytes(b"a,b\r\n")
        desktop.click(self.point_in(GENERATE_BUTTON))
        box = desktop.probe("message-box", MAIN_WINDOW_IMAGE, 10000, "press")
        self.assertEqual(box["texts"], [DONE])
        self.assertEqual((self.run_directory / "1.csv").read_bytes(), b"a,b\r\n")

    def test_the_close_box_and_alt_f4_stop_it_and_close_the_window(self):
        ways = {
            "the close box": lambda: desktop.click(self.window["close_box"]),
            "Alt+F4": lambda: desktop.keys("alt+F4"),
        }
        for name, close in ways.items():
            with self.subTest(name):
                self.start_stopping("closed by " + name)
                close()
                self.assert_stopped(time.monotonic())
                self.assertEqual(ended_with(self.started), 0)
                self.assertEqual(desktop.probe("windows", MAIN_WINDOW_IMAGE, 0, 5000), [])

    def test_progress_on_the_taskbar_button_where_the_system_has_one(self):
        # Wine's task-bar list is a stub that says what it was asked, once.
        with tempfile.TemporaryFile(dir=desktop.scratch) as log:
            self.start("taskbar", short_input, errors=log, WINEDEBUG="fixme+explorerframe")
            desktop.click(self.point_in(GENERATE_BUTTON))
            box = desktop.probe("message-box", MAIN_WINDOW_IMAGE, 60000, "press")
            self.assertEqual(box["texts"], [DONE])
            log.seek(0)
            said = log.read().decode("utf-8", "replace")
        window = f"hwnd {self.handle:016X}"
        shown = re.search(f"SetProgressValue .*{window}, ullCompleted ([0-9a-f]+), ullTotal 64 ",
                          said)
        self.assertIsNotNone(shown, said)
        self.assertLessEqual(int(shown.group(1), 16), 100)
        self.assertRegex(said, f"SetProgressState .*{window}, flags 0 ")

    def test_converts_without_a_taskbar_list(self):
        self.start("no taskbar", short_input,
                   WINEDLLOVERRIDES="mscoree,mshtml=;explorerframe=d")
        desktop.click(self.point_in(GENERATE_BUTTON))
        box = desktop.probe("message-box", MAIN_WINDOW_IMAGE, 60000, "press")
        self.assertEqual(box["texts"], [DONE])
        self.assertTrue(short_input.table_is_right(self.run_directory / "1.csv"))


def poll_for(probe, condition, timeout=5, step=0.1):
    """The first answer of `probe` that meets `condition`, or the last one."""
    until = time.monotonic() + timeout
    while True:
        answer = probe()
        if condition(answer) or time.monotonic() > until:
            return answer
        time.sleep(step)


if __name__ == "__main__":
    unittest.main(verbosity=2)

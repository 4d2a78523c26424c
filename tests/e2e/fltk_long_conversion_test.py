#!/usr/bin/env python3
"""The FLTK txt2csv converting for many seconds, its 1.txt read slowly as
from a USB stick: meanwhile the window shows the busy pointer and its
progress in the title, paints itself and takes no input but a request to
stop; the title comes back with the message box, and the table is right.
Esc, the close box and Alt+F4 stop it, leaving the old table as it was."""

import re
import subprocess
import time
import unittest

from slow_input import slow_inputs
from x_desktop import BOX_TITLE, MAIN_TITLE, Desktop, box_texts, copied_box, ended_with, poll
from x_pointer import pointer_shape

DONE = "已生成完成，请在该目录下查看1.csv文件"
STOPPED = "已停止，原有的1.csv文件保持不变"
OLD_TABLE = b"old,table\r\n"

# Places and sizes of the controls.
GENERATE_BUTTON = ((168, 8), (120, 32))
SEPARATOR_BOX = ((104, 8), (40, 24))
# The labels below the top row: what they show depends on nothing but painting.
LABELS_TOP = 50

desktop = None
long_input = None


def setUpModule():
    global desktop, long_input
    desktop = Desktop(1920, 1080).__enter__()
    (long_input,) = slow_inputs(desktop, long=10)


def tearDownModule():
    desktop.__exit__(None, None, None)


class window_of_a_long_conversion(unittest.TestCase):
    def tearDown(self):
        desktop.stop_programs()

    def centre_of(self, control):
        (x, y), (width, height) = control
        left, top = desktop.client_area(self.window)[:2]
        return (left + x + width // 2, top + y + height // 2)

    def pointer_over(self, control):
        desktop.xdotool("mousemove", *self.centre_of(control))
        time.sleep(0.3)
        return pointer_shape(desktop.env["DISPLAY"])

    def labels(self):
        """The pixels of the labels' part of the window."""
        left, top, width, height = desktop.client_area(self.window)
        return subprocess.run(["import", "-window", "root", "-crop",
                               f"{width}x{height - LABELS_TOP}+{left}+{top + LABELS_TOP}",
                               "-depth", "8", "rgb:-"], env=desktop.env, stdin=subprocess.DEVNULL,
                              capture_output=True, check=True).stdout

    def test_shows_progress_paints_and_takes_no_input(self):
        run_directory = desktop.run_directory("long")
        long_input.put_into(run_directory)
        self.program, self.window = desktop.start_main_window(run_directory,
                                                              environment=long_input.environment())
        arrow = self.pointer_over(GENERATE_BUTTON)
        beam = self.pointer_over(SEPARATOR_BOX)

        desktop.click(self.centre_of(GENERATE_BUTTON))
        clicked = time.monotonic()

        # A pointer of its own, over the box too, and the progress in the title.
        busy = self.pointer_over(GENERATE_BUTTON)
        self.assertNotIn(busy, (arrow, beam))
        self.assertEqual(self.pointer_over(SEPARATOR_BOX), busy)
        progress = re.compile(r"^(\d+)% - " + re.escape(MAIN_TITLE) + "$")
        shown = poll(lambda: progress.match(desktop.title(self.window) or ""))
        self.assertTrue(shown, desktop.title(self.window))
        later = poll(lambda: (lambda m: m and int(m.group(1)) > int(shown.group(1)) and m)(
            progress.match(desktop.title(self.window) or "")))
        self.assertTrue(later, "the progress did not move on")

        # Covered by another program's window and uncovered, it paints itself again.
        before = self.labels()
        left, top = desktop.client_area(self.window)[:2]
        cover = subprocess.Popen(["display", "-geometry", f"+{left - 20}+{top - 20}", "-size",
                                  "720x240", "xc:magenta"], env=desktop.env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            self.assertTrue(poll(lambda: self.labels() != before), "the cover did not show")
        finally:
            cover.kill()
            cover.wait()
        self.assertTrue(poll(lambda: self.labels() == before),
                        "the window did not paint itself again")

        # Nothing else a person does meanwhile counts: a click and the space
        # bar on the button would start a second conversion, and Delete would
        # empty the box.
        poll(lambda: desktop.focused() == self.window)
        desktop.click(self.centre_of(GENERATE_BUTTON))
        desktop.keys("space")
        desktop.click(self.centre_of(SEPARATOR_BOX))
        desktop.keys("Home", "Delete")

        box = desktop.window_titled(BOX_TITLE, timeout=60)
        self.assertIsNotNone(box, "no message box")
        self.assertGreater(time.monotonic() - clicked, 8,
                           "the slowed reading did not slow the conversion")
        self.assertEqual(desktop.title(self.window), MAIN_TITLE)
        poll(lambda: desktop.focused() == box)
        self.assertEqual(copied_box(desktop, BOX_TITLE, box), box_texts(BOX_TITLE, DONE))

        # A second conversion would now find no 1.txt and say so.
        (run_directory / "1.txt").unlink()
        desktop.keys("Return")
        self.assertTrue(poll(lambda: not desktop.titled(BOX_TITLE)))
        self.assertIsNone(desktop.window_titled(BOX_TITLE, timeout=3))
        self.assertIsNone(self.program.poll())
        self.assertEqual(self.pointer_over(GENERATE_BUTTON), arrow)
        self.assertTrue(long_input.table_is_right(run_directory / "1.csv"))

        # The box still holds the comma: emptied, it would make one quoted field.
        self.assert_converts_again(run_directory)
        poll(lambda: desktop.focused() == self.window)
        desktop.keys("Escape")
        self.assertEqual(ended_with(self.program), 0)

    def assert_converts_again(self, run_directory):
        """A click on the button converts a new 1.txt at the box's comma."""
        (run_directory / "1.txt").write_bytes(b"a,b\r\n")
        poll(lambda: desktop.focused() == self.window)
        desktop.click(self.centre_of(GENERATE_BUTTON))
        box = desktop.window_titled(BOX_TITLE, timeout=10)
        self.assertIsNotNone(box)
        poll(lambda: desktop.focused() == box)
        self.assertEqual(copied_box(desktop, BOX_TITLE, box), box_texts(BOX_TITLE, DONE))
        desktop.keys("Return")
        self.assertEqual((run_directory / "1.csv").read_bytes(), b"a,b\r\n")

    def start_stopping(self, name):
        """A long conversion begun over an old table, once its progress shows."""
        run_directory = desktop.run_directory(name)
        long_input.put_into(run_directory)
        (run_directory / "1.csv").write_bytes(OLD_TABLE)
        self.program, self.window = desktop.start_main_window(run_directory,
                                                              environment=long_input.environment())
        desktop.click(self.centre_of(GENERATE_BUTTON))
        self.assertTrue(poll(lambda: desktop.title(self.window) != MAIN_TITLE), "no progress")
        poll(lambda: desktop.focused() == self.window)
        return run_directory

    def assert_stopped(self, run_directory, asked):
        """The box comes up soon after the request, the title back, the old
        table as it was and nothing else left; the box is closed."""
        box = desktop.window_titled(BOX_TITLE, timeout=60)
        self.assertIsNotNone(box, "no message box")
        self.assertLess(time.monotonic() - asked, 3, "it did not stop at once")
        self.assertEqual(desktop.title(self.window), MAIN_TITLE)
        poll(lambda: desktop.focused() == box)
        self.assertEqual(copied_box(desktop, BOX_TITLE, box), box_texts(BOX_TITLE, STOPPED))
        self.assertEqual((run_directory / "1.csv").read_bytes(), OLD_TABLE)
        self.assertEqual(sorted(p.name for p in run_directory.iterdir()),
                         ["1.csv", "1.txt", "txt2csv"])
        desktop.keys("Return")
        self.assertTrue(poll(lambda: not desktop.titled(BOX_TITLE)))

    def test_esc_stops_it_and_the_window_goes_on(self):
        run_directory = self.start_stopping("stopped by Esc")
        desktop.keys("Escape")
        self.assert_stopped(run_directory, time.monotonic())

        # Open as before, and converting again.
        self.assertIsNone(self.program.poll())
        (run_directory / "1.txt").unlink()
        self.assert_converts_again(run_directory)

    def test_the_close_box_and_alt_f4_stop_it_and_close_the_window(self):
        ways = {
            "the close box": lambda: desktop.click(desktop.close_box(self.window)),
            "Alt+F4": lambda: desktop.keys("alt+F4"),
        }
        for name, close in ways.items():
            with self.subTest(name):
                run_directory = self.start_stopping("closed by " + name)
                close()
                self.assert_stopped(run_directory, time.monotonic())
                self.assertEqual(ended_with(self.program), 0)
                self.assertEqual(desktop.titled(MAIN_TITLE), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)

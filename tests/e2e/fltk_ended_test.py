#!/usr/bin/env python3
"""The FLTK txt2csv ended by a signal while it writes a large table, as when
its session ends (SIGHUP), it is killed (SIGTERM, SIGKILL) or interrupted
(SIGINT): the table has no name until it is complete, so nothing is left of
it, and an old table stays as it was."""

import os
import signal
import time
import unittest

from slow_input import slow_inputs
from x_desktop import Desktop

GENERATE_BUTTON = ((168, 8), (120, 32))

desktop = None
big_input = None


def setUpModule():
    global desktop, big_input
    desktop = Desktop(1920, 1080).__enter__()
    # About 80 MB read as slowly as from a USB stick, made once and linked
    # into each run directory: at full speed the table would be complete
    # before a busy machine let the test look at it.
    (big_input,) = slow_inputs(desktop, big=4)


def tearDownModule():
    desktop.__exit__(None, None, None)


def table_written(pid, directory):
    """The size of the table that the program has open in `directory`, if any."""
    descriptors = f"/proc/{pid}/fd"
    for name in os.listdir(descriptors):
        try:
            shown = os.readlink(f"{descriptors}/{name}")
            size = os.stat(f"{descriptors}/{name}").st_size
        except OSError:
            continue
        if shown.startswith(f"{directory}/") and os.path.basename(shown) not in (
                "1.txt", "1.csv", "txt2csv"):
            return size
    return None


class ended_by_a_signal(unittest.TestCase):
    def test_leaves_the_old_table_or_none_and_nothing_else(self):
        for number in (signal.SIGKILL, signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            for old_table in (None, b"old\r\n"):
                with self.subTest(signal=number.name, old_table=old_table):
                    directory = desktop.run_directory(f"{number.name}-{old_table is not None}")
                    big_input.put_into(directory)
                    if old_table:
                        (directory / "1.csv").write_bytes(old_table)
                    started, main = desktop.start_main_window(
                        directory, environment=big_input.environment())
                    desktop.click_control(main, *GENERATE_BUTTON)
                    until = time.monotonic() + 30
                    while (table_written(started.pid, directory) or 0) < (16 << 20):
                        self.assertIsNone(started.poll(), "the conversion ended first")
                        self.assertLess(time.monotonic(), until, "no table is being written")
                        time.sleep(0.001)
                    # While it is written, the table has no name.
                    self.assertNotIn(".tmp", " ".join(os.listdir(directory)))
                    started.send_signal(number)
                    self.assertEqual(started.wait(10), -number)
                    expected = ["1.txt", "txt2csv"] + (["1.csv"] if old_table else [])
                    self.assertEqual(sorted(os.listdir(directory)), sorted(expected))
                    if old_table:
                        self.assertEqual((directory / "1.csv").read_bytes(), old_table)


if __name__ == "__main__":
    unittest.main(verbosity=2)

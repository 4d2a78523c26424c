#!/usr/bin/env python3
"""The main window at 150 % (144 DPI, a Wine prefix of its own) beside the
same window at 100 %: its client area, controls, font and text half again as
large, centred at its new size, and its message box laid out larger; and a
window at 100 % told that it has moved to a monitor of 150 % and back."""

import shutil
import time
import unittest

from wine_desktop import (EDITION_LABEL, INSTRUCTIONS_LABEL, SEPARATOR_BOX, SEPARATOR_CAPTION,
                          Desktop, control, program)

LABELS = (SEPARATOR_CAPTION, EDITION_LABEL, INSTRUCTIONS_LABEL)
SCREEN = (1920, 1080)


def size(rect):
    return [rect[2] - rect[0], rect[3] - rect[1]]


def half_again(values):
    # Every length of the description is even, so 150 % of it is exact.
    return [value * 3 // 2 for value in values]


def line_height(window):
    """The height of the separator box's line, which is its font's."""
    return size(control(window, SEPARATOR_BOX)["client"])[1]


def inked(desktop, window, number):
    """The box around a label's black pixels, in the label's coordinates."""
    left, top = window["client"][:2]
    rect = control(window, number)["rect"]
    width = size(rect)[0]
    pixels = desktop.pixels([left + rect[0], top + rect[1], left + rect[2], top + rect[3]])
    black = [i // 3 for i in range(0, len(pixels), 3) if pixels[i:i + 3] == b"\0\0\0"]
    if not black:
        return None
    xs, ys = [i % width for i in black], [i // width for i in black]
    return [min(xs), min(ys), max(xs) + 1, max(ys) + 1]


def inked_labels(desktop, handle, painted=lambda labels: True, timeout=10):
    """The window and its labels' ink once every label shows some and
    `painted` holds for them."""
    until = time.monotonic() + timeout
    while True:
        window = desktop.describe(handle)
        labels = {number: inked(desktop, window, number) for number in LABELS}
        if all(labels.values()) and painted(labels) or time.monotonic() > until:
            return window, labels
        time.sleep(0.1)


class Look:
    """What the window shows at one DPI."""


def look_at_window(dpi, moved_like=None):
    """The window on a screen at `dpi`, its font and its message box. With
    `moved_like`, the look of the window at another DPI, also the window told
    that it has moved to a monitor of that DPI, and told that it came back."""
    look = Look()
    with Desktop(*SCREEN, dpi=dpi) as desktop:
        # Beside a copy of its own, where no 1.txt is: the button's message
        # says so.
        shutil.copy(program("TXT2CSV_EXE"), desktop.scratch / "txt2csv.exe")
        desktop.start(desktop.scratch / "txt2csv.exe")
        (handle,) = [w["handle"] for w in desktop.main_windows(1)]
        look.window, look.inked = inked_labels(desktop, handle)
        look.fonts = {at: desktop.probe("font", at) for at in (96, 144)}
        desktop.keys("Tab", "space")
        look.message_box = desktop.probe("message-box", "txt2csv.exe", 20000, "press")
        if moved_like:
            look.move = desktop.probe("dpi-change", handle, moved_like.window["dpi"])
            look.moved, look.moved_inked = inked_labels(
                desktop, handle, lambda labels: labels == moved_like.inked)
            desktop.probe("dpi-change", handle, dpi)
            look.back, look.back_inked = inked_labels(
                desktop, handle, lambda labels: labels == look.inked)
    return look


at_96 = at_144 = None


def setUpModule():
    global at_96, at_144
    at_144 = look_at_window(144)
    at_96 = look_at_window(96, moved_like=at_144)


class at_150_percent(unittest.TestCase):
    def test_window_takes_the_screens_dpi(self):
        self.assertEqual(at_96.window["dpi"], 96)
        self.assertEqual(at_144.window["dpi"], 144)

    def test_client_area_and_controls_half_again_as_large(self):
        self.assertEqual(size(at_144.window["client"]), half_again(size(at_96.window["client"])))
        for small, large in zip(at_96.window["controls"], at_144.window["controls"]):
            with self.subTest(control=small["id"]):
                self.assertEqual(large["id"], small["id"])
                self.assertEqual(large["rect"], half_again(small["rect"]))

    def test_centred_on_the_screen_with_the_frame_of_its_dpi(self):
        outer, client = at_144.window["outer"], at_144.window["client"]
        width, height = size(outer)
        self.assertEqual(outer[:2], [(SCREEN[0] - width) // 2, (SCREEN[1] - height) // 2])
        # The frame around the client area is the system's at 144 DPI, which
        # is not half again the one at 96.
        self.assertTrue(outer[0] < client[0] and client[2] < outer[2] and outer[1] < client[1]
                        and client[3] < outer[3], client)

    def test_font_half_again_as_large(self):
        self.assertEqual(at_144.fonts[144]["height"], at_96.fonts[96]["height"] * 3 // 2)
        self.assertEqual(line_height(at_96.window), at_96.fonts[96]["line"])
        self.assertEqual(line_height(at_144.window), at_144.fonts[144]["line"])
        # Its line centred in the box, with the box's white above it.
        box = control(at_144.window, SEPARATOR_BOX)
        above, below = box["client"][1] - box["rect"][1], box["rect"][3] - box["client"][3]
        self.assertLessEqual(abs(above - below), 1, box)

    def test_text_drawn_half_again_as_large(self):
        for number in LABELS:
            with self.subTest(label=number):
                small, large = at_96.inked[number], at_144.inked[number]
                ratio = (large[2] - large[0]) / (small[2] - small[0])
                self.assertTrue(1.4 <= ratio <= 1.6, (small, large))
        # Both lines of the instructions, the second where it belongs.
        small, large = at_96.inked[INSTRUCTIONS_LABEL], at_144.inked[INSTRUCTIONS_LABEL]
        ratio = (large[3] - large[1]) / (small[3] - small[1])
        self.assertTrue(1.4 <= ratio <= 1.6, (small, large))

    def test_message_box_laid_out_larger(self):
        self.assertEqual(at_144.message_box["texts"], at_96.message_box["texts"])
        small, large = size(at_96.message_box["outer"]), size(at_144.message_box["outer"])
        self.assertTrue(all(b >= a * 1.3 for a, b in zip(small, large)), (small, large))


class moved_to_a_monitor_of_150_percent(unittest.TestCase):
    def test_asks_for_the_size_it_would_start_with_there(self):
        self.assertTrue(at_96.move["scaled_size_answered"])
        suggested = at_96.move["suggested"]
        self.assertEqual(size(suggested), size(at_144.window["outer"]))
        self.assertEqual(at_96.moved["outer"], suggested)

    def test_laid_out_again_as_if_started_there(self):
        self.assertEqual([c["rect"] for c in at_96.moved["controls"]],
                         [c["rect"] for c in at_144.window["controls"]])
        self.assertEqual(line_height(at_96.moved), at_96.fonts[144]["line"])
        self.assertEqual(at_96.moved_inked, at_144.inked)

    def test_back_at_100_percent_exactly_as_before(self):
        for key in ("outer", "client", "controls"):
            self.assertEqual(at_96.back[key], at_96.window[key], key)
        self.assertEqual(at_96.back_inked, at_96.inked)


if __name__ == "__main__":
    unittest.main(verbosity=2)

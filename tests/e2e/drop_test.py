#!/usr/bin/env python3
"""Files dropped on txt2csv.exe through the X drag-and-drop protocol by a
drag source of the tests' own (xdnd_source.py), which Wine turns into
WM_DROPFILES: each becomes a table beside it, split at the separator in the
box, and one message box says how each went; 1.txt and 1.csv beside the
program stay as they were. While a conversion runs, a drop is ignored."""

import itertools
import shutil
import time
import unittest

from slow_input import slow_inputs
from wine_desktop import (GENERATE_BUTTON, INSTRUCTIONS_LABEL, MAIN_WINDOW_IMAGE, SEPARATOR_BOX,
                          Desktop, control, held_open, program)
from x_pointer import pointer_shape
from xdnd_source import drag_source

DONE = "已生成完成，请在该目录下查看{}文件"
UNREADABLE = "无法读取{}文件，请确认它没有被其他程序占用，并且可以读取"
STOPPED = "已停止，原有的1.csv文件保持不变"

# A path of more than 260 characters, which Windows programs once could not open.
DEEP = "深" * 80 + "/" + "e" * 150 + ".txt"


def gbk(text):
    return text.encode("gbk")


# What is dropped: the files of a folder of its own (None: a folder), the
# names dropped, the one held by a writer, the separator in the box, the
# message, and the tables made beside the files.
CASES = [
    ("GBK", {"对账单.txt": gbk('甲|乙,丙\r\n1|"2"')}, ["对账单.txt"], None, "|",
     DONE.format("对账单.csv"),
     {"对账单.csv": gbk('甲,"乙,丙"\r\n1,"""2"""\r\n')}),
    ("UTF-16 with a name GBK lacks", {"통계표.txt": "\ufeff姓名,城市\r\n李,北京".encode("utf-16-le")},
     ["통계표.txt"], None, ",", DONE.format("통계표.csv"),
     {"통계표.csv": "\ufeff姓名,城市\r\n李,北京\r\n".encode("utf-8")}),
    ("a path longer than 260 characters", {DEEP: b"x,y"}, [DEEP], None, ",",
     DONE.format("e" * 150 + ".csv"), {DEEP[:-4] + ".csv": b"x,y\r\n"}),
    ("three files, one held by a writer", {"a.txt": b"a,1", "b.txt": b"b,2", "c.txt": b"c,3"},
     ["a.txt", "b.txt", "c.txt"], "b.txt", ",",
     "共3个文件，已生成2个：\r\n" + DONE.format("a.csv") + "\r\n" + UNREADABLE.format("b.txt") +
     "\r\n" + DONE.format("c.csv"),
     {"a.csv": b"a,1\r\n", "c.csv": b"c,3\r\n"}),
    ("a table", {"旧表.csv": b"a|b\r\n"}, ["旧表.csv"], None, ",",
     "旧表.csv文件本身就是CSV表格，没有转换", {}),
    ("a folder", {"数据": None}, ["数据"], None, ",", "数据是一个文件夹，请拖入文本文件", {}),
]

def contents(folder):
    """Each file below the folder, by its path there, with its bytes, and each
    empty folder with None."""
    return {str(p.relative_to(folder)): p.read_bytes() if p.is_file() else None
            for p in folder.rglob("*") if p.is_file() or not any(p.iterdir())}


def poll(probe, timeout=10, step=0.1):
    """The first true answer of `probe`, or its last answer at the timeout."""
    until = time.monotonic() + timeout
    while True:
        answer = probe()
        if answer or time.monotonic() > until:
            return answer
        time.sleep(step)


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
        for (name, files, dropped, held, separator, message, tables), over in zip(CASES, places):
            with self.subTest(name):
                folder = desktop.scratch / f"drops-{next(serial)}"
                folder.mkdir()
                for file, data in files.items():
                    if data is None:
                        (folder / file).mkdir()
                    else:
                        (folder / file).parent.mkdir(exist_ok=True)
                        (folder / file).write_bytes(data)
                self.set_separator(separator)
                icon = "information" if tables and held is None else "warning"
                if held is None:
                    self.assertTrue(self.drop([folder / name for name in dropped], over))
                    self.assert_box(message, icon)
                else:
                    with held_open(desktop, folder / held, "write", "none"):
                        self.assertTrue(self.drop([folder / name for name in dropped], over))
                        self.assert_box(message, icon)
                self.assertEqual(contents(folder), {**files, **tables})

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

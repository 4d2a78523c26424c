"""What the drop tests of both windows drop (fltk_drop_test.py under
openbox, drop_test.py under Wine) and what they expect of it."""

import collections

DONE = "已生成完成，请在该目录下查看{}文件"
UNREADABLE = "无法读取{}文件，请确认它没有被其他程序占用，并且可以读取"
STOPPED = "已停止，原有的1.csv文件保持不变"

# A drop into a folder of its own: the files there (None: a folder), the
# names dropped, the one a writer holds (or None), the separator in the box,
# the message, and the tables made beside the files.
drop = collections.namedtuple("drop", "name files dropped held separator message tables")


def gbk(text):
    return text.encode("gbk")


CASES = [
    drop("GBK", {"对账单.txt": gbk('甲|乙,丙\r\n1|"2"')}, ["对账单.txt"], None, "|",
         DONE.format("对账单.csv"), {"对账单.csv": gbk('甲,"乙,丙"\r\n1,"""2"""\r\n')}),
    drop("UTF-16 with a name GBK lacks",
         {"통계표.txt": "\ufeff姓名,城市\r\n李,北京".encode("utf-16-le")}, ["통계표.txt"], None, ",",
         DONE.format("통계표.csv"), {"통계표.csv": "\ufeff姓名,城市\r\n李,北京\r\n".encode("utf-8")}),
    drop("three files, one held by a writer", {"a.txt": b"a,1", "b.txt": b"b,2", "c.txt": b"c,3"},
         ["a.txt", "b.txt", "c.txt"], "b.txt", ",",
         "共3个文件，已生成2个：\r\n" + DONE.format("a.csv") + "\r\n" +
         UNREADABLE.format("b.txt") + "\r\n" + DONE.format("c.csv"),
         {"a.csv": b"a,1\r\n", "c.csv": b"c,3\r\n"}),
    drop("a table", {"旧表.csv": b"a|b\r\n"}, ["旧表.csv"], None, ",",
         "旧表.csv文件本身就是CSV表格，没有转换", {}),
    drop("a folder", {"数据": None}, ["数据"], None, ",", "数据是一个文件夹，请拖入文本文件", {}),
]


def lay_out(case, folder):
    """The case's files and folders in the folder."""
    for name, data in case.files.items():
        if data is None:
            (folder / name).mkdir()
        else:
            (folder / name).parent.mkdir(parents=True, exist_ok=True)
            (folder / name).write_bytes(data)


def contents(folder):
    """Each file below the folder, by its path there, with its bytes, and each
    empty folder with None: what a case's files and tables make."""
    return {str(p.relative_to(folder)): p.read_bytes() if p.is_file() else None
            for p in folder.rglob("*") if p.is_file() or not any(p.iterdir())}


def expected_contents(case):
    return {**case.files, **case.tables}

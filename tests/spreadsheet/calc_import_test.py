#!/usr/bin/python3
"""LibreOffice Calc, headless, opens the tables that txt2csv-cli writes with
every column as text: each cell must hold the field that the input meant."""

import os
import shutil
import subprocess
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path

import openpyxl

CLI = os.environ["TXT2CSV_CLI"]

# Calc's numbers (rtl_TextEncoding) for the two kinds of table.
CODE_PAGE_936 = 61
UTF_8 = 76

# Fields a spreadsheet is apt to read as something other than the text.
TRICKY = ["1,234.50", 'say "hi"', "=1+2", "+86", "-5", "0012", "110101199003070011", "1-2",
          "  lead", "trail  ", "", '"', "'007", "TRUE", "50%", "3/4", "1E5", "=SUM(A1:A2)"]

# GBK characters whose second byte is "|" (0x7C) or "\" (0x5C).
BAR_SECOND_BYTE = "億東縷觸質閨"
BACKSLASH_SECOND_BYTE = "誠運錦"


@dataclass
class Case:
    name: str
    rows: list  # the fields meant, row by row
    separator: str  # as the input spells it
    options: list  # how txt2csv-cli is told it
    encoding: str  # the input's: gbk, utf-8, utf-8-sig or utf-16
    line_end: str = "\r\n"

    def input_bytes(self):
        text = "".join(self.separator.join(row) + self.line_end for row in self.rows)
        # Each field must come through whole: no separator in it, no line end but the row's.
        assert not any(self.separator in field for row in self.rows for field in row)
        assert text.count(self.line_end) == len(self.rows)
        assert self.line_end == "\r\n" or "\r\n" not in text
        if self.encoding == "utf-16":
            return b"\xff\xfe" + text.encode("utf-16-le")
        return text.encode(self.encoding)

    def table_charset(self):
        return CODE_PAGE_936 if self.encoding == "gbk" else UTF_8


CASES = [
    Case("gbk, bar", [
        ["姓名", "金额", "备注"],
        ["张三", "1,234.50", 'say "hi"'],
        TRICKY,
        ["億元", "東京", BAR_SECOND_BYTE, BACKSLASH_SECOND_BYTE + "\\"],
        ["第一行\n第二行", "lone\nLF", "x"],
        ["ends in CR\r"],
        [],
        ["=1+2", "", "", "a separator ends this line", ""],
        ['"'],
    ], "|", ["-s", "|"], "gbk"),
    Case("gbk, full-width comma", [
        ["中文", "甲,乙", "丙"],
        [" 前后空格 ", "0012", "=1+2"],
        ["丙丁|戊", "億|東"],
    ], "，", ["-s", "，"], "gbk"),
    Case("gbk, two bytes", [
        ["a|b", "億", "|"],
        ["1,2", '""', "-5"],
    ], "|#", ["-s", "|#"], "gbk"),
    Case("gbk, LF lines", [
        ["甲", "lone\rCR", "1,234.50"],
        ["", "=1+2", "110101199003070011"],
        ['say "hi"', "  "],
    ], "|", ["-s", "|"], "gbk", "\n"),
    Case("utf-8, tab", [
        ["1,234.50", "中文", "𠀀𝄞 outside the BMP"],
        TRICKY,
        ["多行\n文本", "é", "ends in CR\r"],
    ], "\t", ["-t"], "utf-8"),
    Case("utf-8 with the mark, full-width comma", [
        ['say "hi"', "首字段带引号"],
        ["=1+2", "+86", " 　全角空格　 "],
        ["😀", "|"],
    ], "，", ["-s", "，"], "utf-8-sig"),
    Case("utf-16, Excel's Unicode text", [
        ["姓名", "电话", "身份证号"],
        ["李四", "+86 138 0013 8000", "110101199003070011"],
        TRICKY,
        ["𠀀", "中文,逗号", "lone\nLF"],
    ], "\t", ["-t"], "utf-16"),
]

# A field holding a comma, for the check that a table without quotes fails.
COMMA = Case("comma", [["甲", "1,234.50", "乙"]], "|", ["-s", "|"], "gbk")

# More columns than any table here has: all of them are read as text.
COLUMNS = 64


def import_filter(charset):
    """Calc's CSV import: comma, double quote, the charset, from row 1, every
    column Text, quoted fields as text, no special numbers, no trimming of
    spaces, no formulas evaluated."""
    every_column_text = "/".join(f"{column}/2" for column in range(1, COLUMNS + 1))
    options = ["44", "34", str(charset), "1", every_column_text, "",
               "true", "false", "false", "false", "false", "", "false"]
    return "Text - txt - csv (StarCalc):" + ",".join(options)


def convert_in_calc(tables, charset, profile, outdir):
    """Turns CSV tables into workbooks in one start of LibreOffice."""
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment["SAL_USE_VCLPLUGIN"] = "svp"
    done = subprocess.run(
        ["soffice", f"-env:UserInstallation={profile.as_uri()}", "--headless", "--norestore",
         "--convert-to", "xlsx", "--infilter=" + import_filter(charset),
         "--outdir", str(outdir), *map(str, tables)],
        env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
        timeout=180)
    if done.returncode != 0:
        raise RuntimeError(f"soffice failed ({done.returncode}): {done.stderr}")


def read_cells(workbook):
    """The first sheet's texts, row by row, without empty cells at the ends."""
    sheet = openpyxl.load_workbook(workbook).active
    rows = [[cell.value for cell in row] for row in sheet.iter_rows()]
    return without_empty_ends([["" if value is None else value for value in row]
                               for row in rows])


def without_empty_ends(rows):
    """A spreadsheet cannot tell empty cells at the end of a row, nor empty
    rows at the end of a sheet, from no cells."""
    rows = [list(row) for row in rows]
    for row in rows:
        while row and row[-1] == "":
            row.pop()
    while rows and not rows[-1]:
        rows.pop()
    return rows


def as_spreadsheet_text(field):
    """A spreadsheet keeps a line break in a cell as LF: Calc reads a quoted
    field's CR LF, lone CR and lone LF each as one LF."""
    return field.replace("\r\n", "\n").replace("\r", "\n")


def differences(meant_rows, cells):
    """Each place where a cell is not the field meant, as text."""
    meant = without_empty_ends([[as_spreadsheet_text(field) for field in row]
                                for row in meant_rows])
    found = []
    for number in range(max(len(meant), len(cells))):
        want = meant[number] if number < len(meant) else []
        have = cells[number] if number < len(cells) else []
        if want != have:
            found.append(f"row {number + 1}: meant {want!r}, Calc read {have!r}")
    return found


def convert(input_path, options, table):
    done = subprocess.run([CLI, *options, str(input_path), str(table)],
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError(f"txt2csv-cli failed ({done.returncode}): {done.stderr}")


scratch = None
workbooks = {}


def setUpModule():
    global scratch
    scratch = Path(tempfile.mkdtemp(prefix="txt2csv-calc-"))
    tables = {CODE_PAGE_936: [], UTF_8: []}
    for name, case in [*((f"case{number}", case) for number, case in enumerate(CASES)),
                       ("comma", COMMA)]:
        text = scratch / f"{name}.txt"
        text.write_bytes(case.input_bytes())
        convert(text, case.options, scratch / f"{name}.csv")
        tables[case.table_charset()].append(scratch / f"{name}.csv")
    # What tr '|' ',' makes of it: the separators become commas, nothing is quoted.
    (scratch / "unquoted.csv").write_bytes(COMMA.input_bytes().replace(b"|", b","))
    tables[CODE_PAGE_936].append(scratch / "unquoted.csv")

    outdir = scratch / "workbooks"
    for charset, group in tables.items():
        convert_in_calc(group, charset, scratch / "profile", outdir)
    for path in outdir.iterdir():
        workbooks[path.stem] = path


def tearDownModule():
    shutil.rmtree(scratch, ignore_errors=True)


class calc_import(unittest.TestCase):
    def test_every_cell_is_the_field_meant(self):
        for number, case in enumerate(CASES):
            with self.subTest(case.name):
                self.assertEqual(differences(case.rows, read_cells(workbooks[f"case{number}"])),
                                 [])

    def test_a_comma_in_a_field_needs_quotes(self):
        self.assertEqual(differences(COMMA.rows, read_cells(workbooks["comma"])), [])
        self.assertEqual(read_cells(workbooks["unquoted"]), [["甲", "1", "234.50", "乙"]])
        self.assertNotEqual(differences(COMMA.rows, read_cells(workbooks["unquoted"])), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)

#!/usr/bin/python3
"""Reads workbooks back and compares them with the rows expected of them.

Usage: workbook_check.py openpyxl|libreoffice EXPECTED.json WORKBOOK.xlsx [EXPECTED WORKBOOK ...]

EXPECTED holds {"sheets": [[[field, ...], ...], ...]}, every field a string,
or {"numbered_rows": N}: N rows over as many worksheets as they need, row k
holding the fields str(k) and "0" + str(k). Every cell must be a text cell
equal to its field; an empty field is an empty cell, and the empty cells and
rows at the end of a row or worksheet are not told apart from missing ones.
With openpyxl, each worksheet must also switch off Excel's "number stored as
text" marks for its used range. Prints what differs; exit status 1 if any.
"""
import csv
import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile

ROWS_PER_SHEET = 1048576


def excel_unescaped(text):
    # Excel reads _xHHHH_ in a cell's text as U+HHHH; openpyxl leaves it.
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def trimmed(rows):
    rows = [list(row) for row in rows]
    for row in rows:
        while row and row[-1] is None:
            row.pop()
    while rows and not rows[-1]:
        rows.pop()
    return rows


def openpyxl_sheets(book_path):
    import openpyxl
    book = openpyxl.load_workbook(book_path, read_only=True)
    sheets = []
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows():
            cells = []
            for cell in row:
                value = getattr(cell, "value", None)
                if value is None:
                    cells.append(None)
                elif cell.data_type == "s" and isinstance(value, str):
                    cells.append(excel_unescaped(value))
                else:
                    cells.append({"not text": repr(value), "type": cell.data_type})
            rows.append(cells)
        sheets.append(rows)
    return sheets


def ignored_ranges(book_path):
    """For each worksheet, the ranges whose numbers stored as text are not marked."""
    ranges = []
    with zipfile.ZipFile(book_path) as book:
        names = sorted((n for n in book.namelist() if re.match(r"xl/worksheets/sheet\d+\.xml$", n)),
                       key=lambda n: int(re.search(r"(\d+)\.xml$", n).group(1)))
        for name in names:
            with book.open(name) as part:
                part.seek(max(0, book.getinfo(name).file_size - 4096))
                tail = part.read().decode("utf-8", "replace")
            found = re.search(r'<ignoredError sqref="([^"]*)" numberStoredAsText="1"', tail)
            ranges.append(found.group(1) if found else None)
    return ranges


def column_name(number):
    name = ""
    while number:
        number, rest = divmod(number - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def libreoffice_sheets(book_paths):
    """Each workbook's worksheets as LibreOffice Calc reads them: exported as
    CSV with every text cell quoted, so that a number shows unquoted."""
    results = {}
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "profile")
        out = os.path.join(work, "out")
        # Token 7 quotes all text cells, token 12 (-1) writes every worksheet.
        csv_filter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false,false,false,-1"
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + profile,
                        "--convert-to", csv_filter, "--outdir", out] + list(book_paths),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=1200)
        for book_path in book_paths:
            stem = os.path.splitext(os.path.basename(book_path))[0]
            pattern = re.compile(re.escape(stem) + r"-Sheet(\d+)\.csv$")
            found = sorted((int(m.group(1)), name) for name in os.listdir(out)
                           for m in [pattern.match(name)] if m)
            sheets = []
            for _, name in found:
                with open(os.path.join(out, name), newline="", encoding="utf-8") as table:
                    rows = []
                    for row in csv.reader(table, quoting=csv.QUOTE_NONNUMERIC):
                        rows.append([None if field == "" else
                                     field if isinstance(field, str) else {"not text": field}
                                     for field in row])
                    sheets.append(rows)
            results[book_path] = sheets
    return results


def expected_sheets(expected):
    if "sheets" in expected:
        return [[[field if field != "" else None for field in row] for row in sheet]
                for sheet in expected["sheets"]]
    count = expected["numbered_rows"]
    rows = [[str(k), "0" + str(k)] for k in range(1, count + 1)]
    return [rows[at:at + ROWS_PER_SHEET] for at in range(0, count, ROWS_PER_SHEET)] or [[]]


def differences(expected, actual):
    expected = [trimmed(sheet) for sheet in expected]
    actual = [trimmed(sheet) for sheet in actual]
    found = []
    if len(expected) != len(actual):
        found.append("%d worksheets, expected %d" % (len(actual), len(expected)))
    for number, (want, got) in enumerate(zip(expected, actual), 1):
        if len(want) != len(got):
            found.append("worksheet %d: %d rows, expected %d" % (number, len(got), len(want)))
        for row, (want_row, got_row) in enumerate(zip(want, got), 1):
            if want_row != got_row:
                found.append("worksheet %d row %d: %r, expected %r" % (number, row, got_row, want_row))
            if len(found) > 10:
                return found
    return found


def expected_ignored(sheet):
    """The used range: every row and field written, empty ones included."""
    widest = max((len(row) for row in sheet), default=0)
    if not widest:
        return None
    last = "%s%d" % (column_name(widest), len(sheet))
    return "A1" if last == "A1" else "A1:" + last


def main(arguments):
    reader, pairs = arguments[0], arguments[1:]
    books = list(zip(pairs[0::2], pairs[1::2]))
    if reader == "libreoffice":
        read = libreoffice_sheets([book for _, book in books])
    failed = False
    for expected_path, book in books:
        with open(expected_path, encoding="utf-8") as source:
            description = json.load(source)
        expected = expected_sheets(description)
        actual = read[book] if reader == "libreoffice" else openpyxl_sheets(book)
        found = differences(expected, actual)
        if reader == "openpyxl" and "sheets" in description:
            want = [expected_ignored(sheet) for sheet in expected]
            got = ignored_ranges(book)
            if want != got:
                found.append("number stored as text switched off for %r, expected %r" % (got, want))
        for difference in found:
            print("%s (%s): %s" % (book, reader, difference))
        failed = failed or bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

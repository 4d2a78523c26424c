"""A large 1.txt read slowly, as from a USB stick or a network share, so that
a conversion runs for many seconds: slow_reads.c, built here with the
system's C compiler and loaded into the program under test."""

import os
import subprocess
from pathlib import Path

SOURCE = Path(__file__).resolve().parent / "slow_reads.c"

# What a slow USB stick gives.
BYTES_PER_SECOND = 20_000_000

# A line with characters and a field to quote, at the separator the window
# starts with, and its row.
LINE = '中文,say "q",'.encode("gbk") + b"c" * 40 + b"\r\n"
ROW = '中文,"say ""q""",'.encode("gbk") + b"c" * 40 + b"\r\n"


def lines_for(seconds):
    """How many lines the slowed reading takes that long over."""
    return int(seconds * BYTES_PER_SECOND) // len(LINE)


def build_slow_reads(directory):
    """The library, built into `directory`."""
    library = Path(directory) / "slow_reads.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", str(library), str(SOURCE), "-ldl"],
                   check=True, stdin=subprocess.DEVNULL)
    return library


class slow_input:
    """An input of `lines` lines in the file `file`, read slowly by the
    programs started with `environment()`."""

    def __init__(self, library, file, lines):
        self.library = library
        self.lines = lines
        self.file = Path(file)
        block = LINE * 10_000
        with open(self.file, "wb") as output:
            for _ in range(lines // 10_000):
                output.write(block)
            output.write(LINE * (lines % 10_000))

    def put_into(self, run_directory):
        """Links the input into a run directory as its 1.txt."""
        os.link(self.file, Path(run_directory) / "1.txt")

    def environment(self, base=os.environ):
        """What a program is started with to read its 1.txt slowly."""
        return {
            "LD_PRELOAD": str(self.library),
            "TXT2CSV_SLOW_READS": f"{BYTES_PER_SECOND}:/1.txt",
            # A sanitized build's runtime would insist on coming first.
            "ASAN_OPTIONS": ":".join(filter(None, [base.get("ASAN_OPTIONS"),
                                                   "verify_asan_link_order=0"])),
        }

    def table_is_right(self, table):
        """Whether `table` is the table of this input, compared piece by piece."""
        rows = ROW * 10_000
        remaining = self.lines
        with open(table, "rb") as written:
            while remaining:
                count = min(remaining, 10_000)
                if written.read(len(ROW) * count) != rows[:len(ROW) * count]:
                    return False
                remaining -= count
            return written.read(1) == b""


def slow_inputs(desktop, **seconds):
    """Inputs made in the desktop's scratch directory, one for each name, that
    the slowed reading takes about that many seconds over; the desktop is
    closed when they cannot be made."""
    try:
        library = build_slow_reads(desktop.scratch)
        return [slow_input(library, desktop.scratch / f"{name}.txt", lines_for(time))
                for name, time in seconds.items()]
    except BaseException:
        desktop.__exit__(None, None, None)
        raise

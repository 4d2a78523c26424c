"""Runs each tool on the same input, round after round, and prints medians.

Every run writes a fresh output file: the old one is removed first, because
overwriting a file in place makes the file system wait for its earlier
write-back and hides the real cost of writing.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

# Bytes as Latin-1 characters, one for one. The csv module's reader takes a
# separator of one character; a longer one is split with str.split and the
# fields written by the csv module's writer.
PYTHON_CSV = (
    "import csv, os, sys\n"
    "separator = os.fsencode(sys.argv[3]).decode('latin-1')\n"
    "with open(sys.argv[1], newline='', encoding='latin-1') as source, "
    "open(sys.argv[2], 'w', newline='', encoding='latin-1') as table:\n"
    "    if len(separator) == 1:\n"
    "        rows = csv.reader(source, delimiter=separator, quoting=csv.QUOTE_NONE)\n"
    "    else:\n"
    "        rows = (line.rstrip('\\r\\n').split(separator) for line in source)\n"
    "    csv.writer(table).writerows(rows)\n"
)


def tools(cli, input_path, output_path, separator, encoding):
    """Name, command, and whether the command writes to standard output."""
    # Told the encoding, txt2csv-cli need not read an input without a mark
    # to its end first to tell UTF-8 from GBK.
    told = ([(f"txt2csv-cli --encoding {encoding}",
              [cli, "--encoding", encoding, "-s", separator, input_path, output_path], False)]
            if encoding else [])
    return [
        ("cat", ["cat", input_path], True),
        ("dd", ["dd", "if=" + input_path, "bs=256K", "status=none"], True),
        # Each byte of the separator becomes a comma: a pass over the bytes, no fields.
        ("tr", ["tr", separator, ","], True),
        ("txt2csv-cli", [cli, "-s", separator, input_path, output_path], False),
    ] + told + [
        # Miller 6.6's CSV reader stops at a double quote inside a field; its
        # lite reader takes the quote as an ordinary byte, as the others do.
        ("Miller", ["mlr", "--icsvlite", "--implicit-csv-header", "--headerless-csv-output",
                    "--allow-ragged-csv-input", "--ifs", separator, "--ocsv",
                    "cat", input_path], True),
        ("Python csv", [sys.executable, "-c", PYTHON_CSV, input_path, output_path, separator],
         False),
    ]


def run_once(command, to_stdout, input_path, output_path, peak_path):
    """Wall seconds and peak resident memory in KiB of one run.

    GNU time starts the tool: a child forked from this Python process would
    count Python's own memory as its peak, since Linux keeps the high-water
    mark across exec.
    """
    if os.path.exists(output_path):
        os.remove(output_path)
    with open(input_path, "rb") as stdin:
        stdout = open(output_path, "wb") if to_stdout else subprocess.DEVNULL
        try:
            start = time.perf_counter()
            status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak_path] + command,
                                     stdin=stdin, stdout=stdout)
            seconds = time.perf_counter() - start
        finally:
            if to_stdout:
                stdout.close()
    if status != 0:
        sys.exit(f"{command[0]} failed with status {status}")
    with open(peak_path) as peak:
        return seconds, int(peak.read().split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--input", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--separator", default="|")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--told-encoding", help="also time txt2csv-cli told this encoding")
    options = parser.parse_args()

    size = os.path.getsize(options.input)
    peak_path = options.output + ".peak"
    with open(options.input, "rb") as warm:  # the page cache holds the input
        while warm.read(1 << 20):
            pass
    load_before = os.getloadavg()
    chosen = tools(options.cli, options.input, options.output, options.separator,
                   options.told_encoding)
    seconds = {name: [] for name, _, _ in chosen}
    peaks = {name: [] for name, _, _ in chosen}
    for _ in range(options.runs):  # rounds, so that noise falls on every tool alike
        for name, command, to_stdout in chosen:
            wall, peak = run_once(command, to_stdout, options.input, options.output, peak_path)
            seconds[name].append(wall)
            peaks[name].append(peak)
    os.remove(options.output)
    os.remove(peak_path)

    cat = statistics.median(seconds["cat"])
    print(f"input: {size / 2**20:.0f} MiB ({size} bytes), "
          f"medians of {options.runs} runs, page cache warm, fresh output file each run, "
          f"load average {load_before[0]:.2f} before and {os.getloadavg()[0]:.2f} after")
    print(f"| tool | median s | MB/s | x cat | peak MiB |")
    print(f"|---|---:|---:|---:|---:|")
    for name, _, _ in chosen:
        median = statistics.median(seconds[name])
        print(f"| {name} | {median:.3f} | {size / median / 1e6:.0f} | {median / cat:.2f} | "
              f"{max(peaks[name]) / 1024:.1f} |")


if __name__ == "__main__":
    main()

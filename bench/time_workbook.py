"""Times gzip -1, txt2csv-cli writing a CSV table and txt2csv-cli writing a
workbook on the same input, round after round, and prints medians, peak
memory and output sizes. With --libxlsxwriter, also the workbook as
libxlsxwriter writes it from the table (how txt2csv-cli made workbooks
before it had a writer of its own).

NARROWER_CPU (avx2, sse4) has txt2csv-cli and libxlsxwriter see a processor
without AVX-512, or without AVX (bench/narrower_cpu.cpp); TXT2CSV_KERNEL
chooses the converter's kernel.
"""

import argparse
import os
import statistics
import sys

from time_runs import run_once


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--input", required=True)
    parser.add_argument("--work", required=True, help="a directory for the outputs")
    parser.add_argument("--separator", default="|")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--narrower-cpu-library", required=True)
    parser.add_argument("--libxlsxwriter", help="the libxlsxwriter_workbook program, to time it too")
    options = parser.parse_args()

    narrower = os.environ.get("NARROWER_CPU", "")
    ours = (["env", "LD_PRELOAD=" + options.narrower_cpu_library, "NARROWER_CPU=" + narrower]
            if narrower else [])
    output = lambda name: os.path.join(options.work, name)
    chosen = [
        ("gzip -1", ["gzip", "-1", "-c", options.input], True, output("output.gz")),
        ("txt2csv-cli, CSV", ours + [options.cli, "-s", options.separator, options.input,
                                     output("output.csv")], False, output("output.csv")),
        ("txt2csv-cli, workbook", ours + [options.cli, "-s", options.separator, options.input,
                                          output("output.xlsx")], False, output("output.xlsx")),
    ]
    if options.libxlsxwriter:
        chosen.append(("libxlsxwriter, workbook", ours + [
            "sh", "-c", '"$1" -q -s "$2" "$3" - | "$4" "$5"', "sh", options.cli, options.separator,
            options.input, options.libxlsxwriter, output("before.xlsx")], False,
            output("before.xlsx")))

    size = os.path.getsize(options.input)
    peak_path = output("peak")
    with open(options.input, "rb") as warm:  # the page cache holds the input
        while warm.read(1 << 20):
            pass
    load_before = os.getloadavg()
    seconds = {name: [] for name, _, _, _ in chosen}
    peaks = {name: [] for name, _, _, _ in chosen}
    sizes = {}
    for _ in range(options.runs):  # rounds, so that noise falls on every output alike
        for name, command, to_stdout, path in chosen:
            wall, peak = run_once(command, to_stdout, options.input, path, peak_path)
            seconds[name].append(wall)
            peaks[name].append(peak)
            sizes[name] = os.path.getsize(path)
    for _, _, _, path in chosen:
        os.remove(path)
    os.remove(peak_path)

    gzip = statistics.median(seconds["gzip -1"])
    print(f"input: {size / 2**20:.0f} MiB, medians of {options.runs} runs, "
          f"processor: {'without ' + ('AVX-512' if narrower == 'avx2' else 'AVX') if narrower else 'this one'}"
          f"{', kernel ' + os.environ['TXT2CSV_KERNEL'] if os.environ.get('TXT2CSV_KERNEL') else ''}, "
          f"load average {load_before[0]:.2f} before and {os.getloadavg()[0]:.2f} after")
    print("| output | median s | MB/s of input | x gzip -1 | peak MiB | output MiB |")
    print("|---|---:|---:|---:|---:|---:|")
    for name, _, _, _ in chosen:
        median = statistics.median(seconds[name])
        print(f"| {name} | {median:.2f} | {size / median / 1e6:.0f} | {median / gzip:.2f} | "
              f"{max(peaks[name]) / 1024:.1f} | {sizes[name] / 2**20:.1f} |")


if __name__ == "__main__":
    sys.exit(main())

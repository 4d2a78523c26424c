// Writes the workbook of a CSV table (standard input, as txt2csv-cli writes
// it) with libxlsxwriter, as txt2csv-cli did before it had a writer of its
// own: for timing the two side by side.
//   txt2csv-cli -s '|' input.txt - | libxlsxwriter_workbook out.xlsx
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "workbook_oracle.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: libxlsxwriter_workbook OUTPUT.xlsx < table.csv\n");
    return 2;
  }
  std::ios::sync_with_stdio(false);
  const std::string table(std::istreambuf_iterator<char>(std::cin), {});
  const auto failure = txt2csv::testing_support::write_oracle_workbook(table, argv[1]);
  if (failure) {
    std::fprintf(stderr, "libxlsxwriter_workbook: %s\n", failure->c_str());
    return 1;
  }
  return 0;
}

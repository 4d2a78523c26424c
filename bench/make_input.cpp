// Writes a benchmark input file:
//   make_input MIB SEPARATOR [--quoted PERCENT] [--encoding gbk|utf-8]
//              [--line-end crlf|lf] [--fields N] OUTPUT
// SEPARATOR is taken as the bytes that stand in the file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input_generator.h"

namespace {

// Returns the usage status, 2, so callers can return its result directly.
int usage() {
  std::fprintf(stderr,
               "usage: make_input MIB SEPARATOR [--quoted PERCENT] [--encoding gbk|utf-8]\n"
               "                  [--line-end crlf|lf] [--fields N] OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  // MIB becomes bytes by shifting: 3 gives 3,145,728.
  const size_t size = std::strtoull(argv[1], nullptr, 10) << 20;
  // The separator's bytes are taken exactly as given; everything else keeps input_shape's
  // defaults.
  txt2csv::bench::input_shape shape{argv[2]};
  // Options come in pairs between SEPARATOR and OUTPUT. The bound stops before the last argument,
  // so a value is never taken from OUTPUT.
  for (int i = 3; i + 1 < argc - 1; i += 2) {
    const std::string_view option = argv[i];
    const std::string_view value = argv[i + 1];
    if (option == "--quoted")
      shape.quoted_per_mille = static_cast<unsigned>(std::strtod(argv[i + 1], nullptr) * 10);
    else if (option == "--encoding" && (value == "gbk" || value == "utf-8"))
      shape.utf8 = value == "utf-8";
    else if (option == "--line-end" && (value == "crlf" || value == "lf"))
      shape.line_break = value == "lf" ? "\n" : "\r\n";
    else if (option == "--fields")
      shape.fields_per_line = std::atoi(argv[i + 1]);
    else
      return usage();
  }
  // The program name, MIB, SEPARATOR, OUTPUT and option pairs always make an even count, so an odd
  // count means an option without its value. Above 920, the generator's (920 - quoted) would wrap
  // as unsigned.
  if (argc % 2 != 0 || shape.quoted_per_mille > 920) return usage();
  std::FILE* output = std::fopen(argv[argc - 1], "wb");
  if (!output) {
    std::perror(argv[argc - 1]);
    return 1;
  }
  txt2csv::bench::input_generator generator(shape);
  std::string piece;
  bool written_all = true;
  // Writes pieces of up to a MiB. append_lines ends on a whole line, so a piece may run past its
  // target, and `written` counts what was really written. One generator keeps the random sequence
  // continuous across pieces.
  for (size_t written = 0; written < size && written_all; written += piece.size()) {
    piece.clear();
    generator.append_lines(piece, std::min<size_t>(size - written, 1 << 20));
    written_all = std::fwrite(piece.data(), 1, piece.size(), output) == piece.size();
  }
  // fclose is checked because buffered writes may fail only when flushed.
  if (std::fclose(output) != 0 || !written_all) {
    std::perror(argv[argc - 1]);
    return 1;
  }
  return 0;
}

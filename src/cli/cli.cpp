/*
 * Parses the arguments into options, opens the input (a named file or standard input), chooses a
 * CSV or workbook destination from --format or from OUTPUT's name, and runs convert_stream with a
 * progress meter when a person watches standard error. The conversion's outcome becomes a message
 * and an exit status: 0 done, 1 failed, 2 a usage error. run_command_line wraps run: it first
 * applies any kernel choice from the environment, and it turns a std::bad_alloc thrown anywhere in
 * run into an out-of-memory message with status 1.
 */
#include "cli/cli.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "cli/progress.h"
#include "convert/convert_file.h"
#include "convert/kernels.h"
#include "convert/workbook_destination.h"
#include "primitives/allocation.h"
#include "primitives/text.h"

namespace txt2csv {

namespace {

// Printed to standard output for -h, and to standard error after each usage error.
constexpr std::string_view usage =
    "usage: txt2csv-cli [-s SEPARATOR | -t] [--encoding NAME] [--format csv|xlsx] [-q]\n"
    "                   [INPUT [OUTPUT]]\n"
    "Converts delimited text into a CSV table: lines end at CR LF, or at LF in a\n"
    "text without CR LF, or at CR in a text with neither; each line becomes a row.\n"
    "  -s SEPARATOR  the field separator of INPUT (default \",\"); UTF-8 text is\n"
    "                spelled in INPUT's encoding, other bytes are taken as they are\n"
    "  -t            a tab as the separator\n"
    "  --encoding E  how INPUT is read: gbk, utf-8, utf-16le, utf-16be, or auto\n"
    "                (default): UTF-16 after the mark FF FE or FE FF, UTF-8 after\n"
    "                its mark or when INPUT is UTF-8 throughout, else GBK; UTF-8\n"
    "                and UTF-16 give a UTF-8 table that starts with the mark\n"
    "  --format F    what OUTPUT is: csv (default), or xlsx, an Excel workbook in\n"
    "                which every field is a text cell, 1,048,576 rows a worksheet;\n"
    "                an OUTPUT whose name ends in .xlsx is a workbook unless told\n"
    "  -q, --quiet   no progress line (shown on a terminal when the conversion\n"
    "                takes more than a second)\n"
    "  INPUT         the text file; - or absent: standard input\n"
    "  OUTPUT        the table file, replaced only on success; - or absent: standard output\n"
    "  -h, --help    show this help\n"
    "  --version     show the version\n";

// Writes the bytes as they are, with no format interpretation, so a message may hold % or any
// byte.
void print(std::FILE* stream, std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stream);
}

void complain(std::string_view message) {
  print(stderr, "txt2csv-cli: ");
  print(stderr, message);
  print(stderr, "\n");
}

// Every usage error exits with 2.
int usage_error(std::string_view message) {
  complain(message);
  print(stderr, usage);
  return 2;
}

enum class table_format { csv, xlsx };

struct options {
  separator_spellings separator{",", ","};
  std::optional<input_encoding> encoding;  // absent: told from the input
  std::optional<table_format> format;      // absent: told by OUTPUT's name
  std::optional<std::string> input;   // absent: standard input
  std::optional<std::string> output;  // absent: standard output
  bool quiet = false;
};

// "-" and an absent argument both mean the standard stream.
bool names_standard_stream(const std::optional<std::string>& argument) {
  return !argument || *argument == "-";
}

std::string in_quotes(std::string_view name) { return "'" + std::string(name) + "'"; }

template <class value>
struct named {
  std::string_view name;
  value meaning;
};

// "auto" maps to nullopt, the same as giving no --encoding.
const named<std::optional<input_encoding>> encoding_names[] = {
    {"auto", std::nullopt},
    {"gbk", input_encoding::gbk},
    {"utf-8", input_encoding::utf8},
    {"utf-16le", input_encoding::utf16le},
    {"utf-16be", input_encoding::utf16be},
};

constexpr std::string_view known_encodings = "auto, gbk, utf-8, utf-16le or utf-16be";

const named<table_format> format_names[] = {
    {"csv", table_format::csv},
    {"xlsx", table_format::xlsx},
};

// Sets `chosen` from the name; false for a name it does not know.
template <class value, size_t count, class choice>
bool choose(const named<value> (&names)[count], std::string_view name, choice& chosen) {
  // Linear search; the first matching name wins, and a non-matching name leaves `chosen`
  // untouched.
  for (const auto& known : names) {
    if (known.name != name) continue;
    chosen = known.meaning;
    return true;
  }
  return false;
}

// The match ignores ASCII case, and the name must be longer than the extension: "Out.XLSX" is a
// workbook, ".xlsx" alone is not.
bool names_workbook(std::string_view output) {
  constexpr std::string_view extension = ".xlsx";
  return output.size() > extension.size() &&
         equal_ignoring_ascii_case(output.substr(output.size() - extension.size()), extension);
}

// The value of a long option, given as "--name=value" or as "--name value".
std::optional<std::string_view> long_option_value(const std::vector<std::string>& arguments,
                                                  size_t& i, std::string_view name) {
  std::string_view argument = arguments[i];
  // is_long_option has already checked the '=' here, so "--format=xlsx" gives "xlsx". "--format="
  // gives an empty value, which choose rejects as unknown.
  if (argument.size() > name.size()) return argument.substr(name.size() + 1);
  // The spaced form consumes the next argument by advancing the caller's index.
  if (++i < arguments.size()) return arguments[i];
  return std::nullopt;
}

bool is_long_option(std::string_view argument, std::string_view name) {
  // When the argument starts with the name and is not equal to it, it is longer, so indexing at
  // name.size() stays in range. "--encodingX" does not match.
  return argument == name || (argument.starts_with(name) && argument[name.size()] == '=');
}

// Formatted without the heap, which has just failed us.
void complain_out_of_memory() {
  // A stack buffer; a size of 0 means the failed size is unknown.
  char message[96];
  std::size_t size = failed_allocation_size();
  if (size == 0)
    std::snprintf(message, sizeof message, "out of memory");
  else
    std::snprintf(message, sizeof message, "out of memory: %zu bytes could not be allocated", size);
  complain(message);
}

int run(const std::vector<std::string>& arguments) {
  options chosen;
  std::vector<std::string> positional;
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" names a standard stream, so it is positional, as is every argument after "--".
    if (options_ended || argument == "-" || !argument.starts_with('-')) {
      positional.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      print(stdout, usage);
      return 0;
    } else if (argument == "--version") {
      print(stdout, "txt2csv-cli 1.0.0\n");
      return 0;
    } else if (argument == "-s") {
      // "-s" alone takes the next argument. It is tested before the "-s" prefix below, which
      // handles the joined form "-s|". A later separator option overrides an earlier one.
      if (++i == arguments.size()) return usage_error("-s needs a separator");
      chosen.separator = separator_from_bytes(arguments[i]);
    } else if (argument.starts_with("-s")) {
      chosen.separator = separator_from_bytes(std::string_view(argument).substr(2));
    } else if (argument == "-q" || argument == "--quiet") {
      chosen.quiet = true;
    } else if (argument == "-t") {
      chosen.separator = separator_from_bytes("\t");
    } else if (is_long_option(argument, "--encoding")) {
      std::optional<std::string_view> name = long_option_value(arguments, i, "--encoding");
      if (!name) return usage_error("--encoding needs " + std::string(known_encodings));
      if (!choose(encoding_names, *name, chosen.encoding))
        return usage_error("unknown encoding " + in_quotes(*name) + ": " +
                           std::string(known_encodings));
    } else if (is_long_option(argument, "--format")) {
      std::optional<std::string_view> name = long_option_value(arguments, i, "--format");
      if (!name) return usage_error("--format needs csv or xlsx");
      if (!choose(format_names, *name, chosen.format))
        return usage_error("unknown format " + in_quotes(*name) + ": csv or xlsx");
    } else {
      return usage_error("unknown option " + in_quotes(argument));
    }
  }
  // Only INPUT and OUTPUT are positional.
  if (positional.size() > 2) return usage_error("too many arguments");
  if (positional.size() > 0) chosen.input = positional[0];
  if (positional.size() > 1) chosen.output = positional[1];

  std::string input_name = names_standard_stream(chosen.input) ? "standard input"
                                                               : in_quotes(*chosen.input);
  std::string output_name = names_standard_stream(chosen.output) ? "standard output"
                                                                 : in_quotes(*chosen.output);
  std::optional<input_file> input;
  if (names_standard_stream(chosen.input)) {
    input.emplace(input_file::standard_input());
  } else {
    path input_path = path_from_argument(*chosen.input);
    // Checked first so a missing file gets its own message, apart from other open failures.
    if (!file_exists(input_path)) {
      complain("cannot find " + input_name + ": no such file");
      return 1;
    }
    input.emplace(input_path);
  }
  if (input->status() != open_status::opened) {
    complain("cannot read " + input_name + ": " + input->failure());
    return 1;
  }
  // Without --format, only a named OUTPUT ending in .xlsx is a workbook; standard output defaults
  // to CSV.
  if (!chosen.format)
    chosen.format = !names_standard_stream(chosen.output) && names_workbook(*chosen.output)
                        ? table_format::xlsx
                        : table_format::csv;
  output_file file = names_standard_stream(chosen.output)
                         ? output_file::standard_output()
                         : output_file::replacing(path_from_argument(*chosen.output));
  // Preset to the output's failure, so a file that failed to open is reported through the same
  // switch below.
  conversion_result result{conversion_outcome::output_failed, file.failure()};
  if (file.is_open()) {
    std::unique_ptr<table_destination> output;
    if (*chosen.format == table_format::xlsx) {
      // A table of known encoding is read as that; otherwise its mark tells.
      std::optional<text_encoding> table_encoding;
      if (chosen.encoding) table_encoding = walk_of(*chosen.encoding);
      output = std::make_unique<workbook_destination>(std::move(file), table_encoding,
                                                      input->size());
    } else {
      output = std::make_unique<file_destination>(std::move(file));
    }
    std::optional<progress_meter> meter;
    progress_report progress;
    // The meter exists only when not quiet and standard error is a terminal. Otherwise `progress`
    // stays empty.
    if (!chosen.quiet && standard_error_is_terminal()) {
      meter.emplace(input->size(), [](std::string_view line) { print(stderr, line); });
      // Captures `meter` by reference; it outlives convert_stream, and the callback always lets
      // the conversion continue.
      progress = [&meter](std::uint64_t bytes_read) {
        meter->update(bytes_read);
        return true;
      };
    }
    result = convert_stream(*input, *output, chosen.separator, chosen.encoding, progress);
    // Finished after the conversion, whatever its outcome.
    if (meter) meter->finish();
  }
  switch (result.outcome) {
    case conversion_outcome::done:
      return 0;
    case conversion_outcome::input_missing:
      complain("cannot find " + input_name + ": " + result.reason);
      return 1;
    case conversion_outcome::input_unreadable:
      complain("cannot read " + input_name + ": " + result.reason);
      return 1;
    case conversion_outcome::output_failed:
    case conversion_outcome::stopped:  // only a signal stops the command line
      complain("cannot write " + output_name + ": " + result.reason +
               (names_standard_stream(chosen.output) ? "" : "; it was not changed"));
      return 1;
  }
  // Reached only by a value outside the enumeration.
  return 1;
}

}  // namespace

int run_command_line(const std::vector<std::string>& arguments) {
  // A refused kernel choice is reported, but the conversion still runs.
  if (const auto refused = use_kernel_from_environment()) complain(*refused);
  try {
    return run(arguments);
  } catch (const std::bad_alloc&) {
    // Unwinding has removed any new table file and freed what the conversion held.
    complain_out_of_memory();
    return 1;
  }
}

}  // namespace txt2csv

// txt2csv-cli writing workbooks: chosen by name or option, from every
// encoding, read back by openpyxl and LibreOffice (tests/workbook_check.py);
// the limits refused, and more rows than a worksheet holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_directory.h"
#include "workbook_oracle.h"
#include "zip_reading.h"

namespace txt2csv {
namespace {

using namespace std::string_literals;
using testing_support::child_command;
using testing_support::child_outcome;
using testing_support::file_contents;
using testing_support::put_file;
using testing_support::run_child;
using testing_support::scratch_directory;

// The bytes every zip archive, and so every xlsx workbook, begins with; the tests use them to tell
// a workbook from a CSV table.
const std::string zip_start = "PK\x03\x04";

// Runs the CLI with each argument as its own word, with no shell and no quoting, from inside
// `directory`, and returns what run_child reports.
child_outcome run_cli(const scratch_directory& directory, std::vector<std::string> arguments) {
  child_command command;
  command.arguments = {TXT2CSV_CLI};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  command.directory = directory.path();
  return run_child(command);
}

// Passes the reader name and then path pairs (expected JSON first, workbook second) to the Python
// checker in one run; a nonzero exit fails the test, with both of its outputs shown.
void expect_read_back(const std::string& reader, const std::vector<std::string>& pairs) {
  child_command command;
  command.arguments = {"/usr/bin/python3", TXT2CSV_WORKBOOK_CHECK, reader};
  command.arguments.insert(command.arguments.end(), pairs.begin(), pairs.end());
  child_outcome outcome = run_child(command);
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
}

// An output name ending in .xlsx, in any letter case, picks a workbook; --format overrides the
// name either way; a bare name "xlsx" has no extension, so it stays CSV.
TEST(txt2csv_cli_workbook, is_chosen_by_the_name_or_the_format) {
  const struct {
    std::vector<std::string> arguments;
    std::string output;
    bool workbook;
  } cases[] = {
      {{"1.txt", "out.xlsx"}, "out.xlsx", true},
      {{"1.txt", "OUT.XLSX"}, "OUT.XLSX", true},
      {{"--format", "xlsx", "1.txt", "out.bin"}, "out.bin", true},
      {{"--format=xlsx", "1.txt", "out.csv"}, "out.csv", true},
      {{"--format", "csv", "1.txt", "out.xlsx"}, "out.xlsx", false},
      {{"1.txt", "out.csv"}, "out.csv", false},
      {{"1.txt", "xlsx"}, "xlsx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.output);
    scratch_directory directory;
    put_file(directory / "1.txt", "a,0012\r\n");
    child_outcome outcome = run_cli(directory, c.arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string written = file_contents(directory / c.output);
    EXPECT_EQ(written.starts_with(zip_start), c.workbook);
    // A CSV is written byte for byte as read, so the leading zeros in 0012 survive.
    if (!c.workbook) {
      EXPECT_EQ(written, "a,0012\r\n");
    }
  }
  scratch_directory directory;
  put_file(directory / "1.txt", "a\r\n");
  // With no output name the workbook goes to standard output, so its start is checked there.
  child_outcome to_standard_output = run_cli(directory, {"--format", "xlsx", "1.txt"});
  EXPECT_EQ(to_standard_output.status, 0);
  EXPECT_TRUE(to_standard_output.out.starts_with(zip_start));
  // An unknown format is a usage error, exit status 2, and nothing is converted.
  child_outcome unknown = run_cli(directory, {"--format", "xls", "1.txt", "x.xls"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.starts_with("txt2csv-cli: unknown format 'xls': csv or xlsx\n"));
}

// UTF-16 from UTF-8, in either byte order.
std::string utf16(std::string_view utf8, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  auto put = [&](unsigned unit) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  };
  for (size_t at = 0; at < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    // The lead byte gives the sequence length; e.g. 张 is E5 BC A0: 0xE5 is at least 0xE0 and below
    // 0xF0, so the length is 3.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits: for length 3 it is 0x3F >> 2 = 0x0F, so 0xE5
    // gives 5, then (5 << 6 | 0x3C) << 6 | 0x20 = 0x5F20.
    unsigned code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) code = code << 6 | (utf8[at + i] & 0x3F);
    at += length;
    // Code points above the 16-bit range become a surrogate pair: 😀 U+1F600 minus 0x10000 is
    // 0xF600, giving 0xD83D and 0xDE00.
    if (code >= 0x10000) {
      put(0xD800 + ((code - 0x10000) >> 10));
      put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put(code);
    }
  }
  return bytes;
}

// Fields that a spreadsheet would turn into numbers, formulas or dates, plus an empty line and a
// field with a lone LF, which stays inside its field because the text has CR LF endings.
const std::string fields_utf8 =
    "110101199003070011|0012|1-2|=1+2|+86|-5||张三|say \"hi\"|x,y\r\n"
    "\r\n"
    "6222021234567890123|全角，逗号|😀|line\nbreak\r\n";
// The empty line becomes a row holding one empty string, and every value is expected back as text,
// unchanged.
const std::string expected_json =
    R"({"sheets": [[["110101199003070011", "0012", "1-2", "=1+2", "+86", "-5", "", "张三", "say \"hi\"", "x,y"],)"
    R"( [""], ["6222021234567890123", "全角，逗号", "😀", "line\nbreak"]]]})";

TEST(txt2csv_cli_workbook, holds_every_field_as_text_whatever_the_encoding) {
  scratch_directory directory;
  std::string gbk_fields;
  {
    // The same text in GBK, by iconv; the emoji GBK lacks is left out.
    put_file(directory / "utf8.txt", fields_utf8);
    child_command iconv;
    // The -c flag drops characters GBK cannot hold, so the emoji vanishes from gbk_fields.
    iconv.arguments = {"/usr/bin/iconv", "-c", "-f", "UTF-8", "-t", "GBK", "utf8.txt"};
    iconv.directory = directory.path();
    gbk_fields = run_child(iconv).out;
  }
  const struct {
    std::string name;
    std::string input;
    std::vector<std::string> options;
  } cases[] = {
      {"gbk", gbk_fields, {}},
      {"utf8", fields_utf8, {}},
      {"utf8_mark", "\xEF\xBB\xBF" + fields_utf8, {}},
      {"utf16le", utf16(fields_utf8, false), {}},
      {"utf16be", utf16(fields_utf8, true), {}},
      {"utf8_told", fields_utf8, {"--encoding", "utf-8"}},
      {"gbk_told", gbk_fields, {"--encoding", "gbk"}},
  };
  // Both GBK cases, named gbk and gbk_told, expect the emoji's field to read back as empty text.
  std::string gbk_json = expected_json;
  gbk_json.replace(gbk_json.find("😀"), std::string("😀").size(), "");
  // All pairs are gathered, so each reader is launched only once for every workbook.
  std::vector<std::string> pairs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_file(directory / (c.name + ".txt"), c.input);
    std::vector<std::string> arguments = {"-s", "|"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {c.name + ".txt", c.name + ".xlsx"});
    child_outcome outcome = run_cli(directory, arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    put_file(directory / (c.name + ".json"), c.name.starts_with("gbk") ? gbk_json : expected_json);
    pairs.insert(pairs.end(), {(directory / (c.name + ".json")).string(),
                               (directory / (c.name + ".xlsx")).string()});
  }
  // Lines ended by LF alone.
  std::string lf_lines = "0012|1-2\n\n=1+2|x\n";
  put_file(directory / "lf.txt", lf_lines);
  EXPECT_EQ(run_cli(directory, {"-s", "|", "lf.txt", "lf.xlsx"}).status, 0);
  put_file(directory / "lf.json", R"({"sheets": [[["0012", "1-2"], [""], ["=1+2", "x"]]]})");
  pairs.insert(pairs.end(), {(directory / "lf.json").string(), (directory / "lf.xlsx").string()});

  expect_read_back("openpyxl", pairs);
  expect_read_back("libreoffice", pairs);
}

// The version a zip reader needs for a worksheet is 4.5 (ZIP64) only when
// the worksheet may pass 4 GiB: told by the input's size, unknown for a pipe.
TEST(txt2csv_cli_workbook, a_worksheet_needs_zip64_only_when_its_input_may_make_it_large) {
  scratch_directory directory;
  put_file(directory / "1.txt", "a|b\r\n");
  const struct {
    std::vector<std::string> arguments;
    int version;
  } cases[] = {{{"-s", "|", "1.txt", "file.xlsx"}, 20}, {{"-s", "|", "-", "pipe.xlsx"}, 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[3]);
    child_command command;
    command.arguments = {TXT2CSV_CLI};
    command.arguments.insert(command.arguments.end(), c.arguments.begin(), c.arguments.end());
    command.directory = directory.path();
    // Only the "-" case reads this from standard input; the file case ignores it.
    command.feed = [](int descriptor) { testing_support::write_all(descriptor, "a|b\r\n"); };
    ASSERT_EQ(run_child(command).status, 0);
    const testing_support::zip_contents book =
        testing_support::read_zip(file_contents(directory / c.arguments[3]));
    ASSERT_EQ(book.failure, "");
    for (const auto& entry : book.entries) {
      const bool worksheet = entry.name.starts_with("xl/worksheets/");
      EXPECT_EQ(entry.local_version_needed, worksheet ? c.version : 20) << entry.name;
      // Even at version 45 these small entries carry no ZIP64 extra field.
      EXPECT_FALSE(entry.zip64_field) << entry.name;
    }
  }
}

TEST(txt2csv_cli_workbook, refuses_a_line_past_the_limits_and_changes_nothing) {
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {"a\r\nb|" + std::string(32768, '9') + "\r\n",
       "txt2csv-cli: cannot write 'out.xlsx': line 2 has a field of more than 32,767 "
       "characters, what a cell holds; it was not changed\n"},
      {"a\r\n\r\n" + [] {
         std::string wide;
         // 16,385 "x|" pairs end in a separator, so the third line has 16,386 fields (the last
         // empty) and no line end.
         for (int i = 0; i < 16385; ++i) wide += "x|";
         return wide;
       }(),
       "txt2csv-cli: cannot write 'out.xlsx': line 3 has more than 16,384 fields, the "
       "columns of a worksheet; it was not changed\n"},
  };
  for (const auto& c : cases) {
    scratch_directory directory;
    put_file(directory / "1.txt", c.input);
    // The old workbook must survive byte for byte, and the names check shows no leftover file
    // beside it.
    put_file(directory / "out.xlsx", "old");
    child_outcome outcome = run_cli(directory, {"-s", "|", "1.txt", "out.xlsx"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.message);
    EXPECT_EQ(file_contents(directory / "out.xlsx"), "old");
    EXPECT_EQ(directory.names(), (std::set<std::string>{"1.txt", "out.xlsx"}));
  }
}

// Made on the fly: row k holds k and 0k, more rows than a worksheet holds.
// Both worksheets are libxlsxwriter's too.
TEST(txt2csv_cli_workbook_huge, goes_on_in_the_next_worksheet) {
  // Three rows more than one worksheet holds, so three rows must spill into a second worksheet.
  constexpr int rows = 1048576 + 3;
  std::string lines;
  for (int k = 1; k <= rows; ++k) lines += std::to_string(k) + "|0" + std::to_string(k) + "\r\n";
  scratch_directory directory;
  child_command command;
  command.arguments = {TXT2CSV_CLI, "-s", "|", "-", "rows.xlsx"};
  command.directory = directory.path();
  command.feed = [&](int descriptor) {
    // The input is fed in 1 MiB slices; the feed stops early if a write fails, for example once
    // the child has exited.
    for (size_t at = 0; at < lines.size(); at += 1 << 20)
      if (!testing_support::write_all(descriptor, std::string_view(lines).substr(at, 1 << 20)))
        return;
  };
  child_outcome outcome = run_child(command);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Peak resident memory must stay under 32 MiB (32 << 10 KiB), far below the input's size, so
  // rows have to be streamed rather than held.
  EXPECT_LT(outcome.peak_rss_kib, 32 << 10);
  put_file(directory / "rows.json", "{\"numbered_rows\": " + std::to_string(rows) + "}");
  expect_read_back("openpyxl", {(directory / "rows.json").string(),
                                (directory / "rows.xlsx").string()});

  std::string table;
  // The same rows as a comma-separated table, written by the oracle into a reference workbook; the
  // CLI's workbook must show no differences from it.
  for (int k = 1; k <= rows; ++k) table += std::to_string(k) + ",0" + std::to_string(k) + "\r\n";
  EXPECT_EQ(testing_support::write_oracle_workbook(table, directory / "oracle.xlsx"), std::nullopt);
  EXPECT_EQ(testing_support::differences_from_oracle(file_contents(directory / "rows.xlsx"),
                                                     file_contents(directory / "oracle.xlsx")),
            std::vector<std::string>{});
}

// A worksheet whose XML passes 4 GiB: 1,048,576 rows of 100 one-character
// fields (a 200 MiB text), so its sizes need ZIP64. Read back whole by
// Python's zipfile, which checks the sizes and the CRC-32 as it inflates,
// and by zip_reading's strict look at the records.
TEST(txt2csv_cli_workbook_huge, a_worksheet_past_4_gib_is_a_zip64_entry) {
  std::string line;
  // One line is 100 fields of "x" joined by "|": 199 characters plus CR LF, 201 bytes.
  for (int field = 0; field < 100; ++field) line += field ? "|x" : "x";
  line += "\r\n";
  scratch_directory directory;
  child_command command;
  command.arguments = {TXT2CSV_CLI, "-s", "|", "-", "wide.xlsx"};
  command.directory = directory.path();
  command.feed = [&](int descriptor) {
    std::string lines;
    // 4,096 lines per write times 256 rounds is exactly 1,048,576 rows, one full worksheet, so
    // everything lands in sheet1.xml.
    for (int k = 0; k < 4096; ++k) lines += line;
    for (int round = 0; round < 1048576 / 4096; ++round)
      if (!testing_support::write_all(descriptor, lines)) return;
  };
  child_outcome outcome = run_child(command);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_LT(outcome.peak_rss_kib, 32 << 10);

  const std::string book = file_contents(directory / "wide.xlsx");
  const testing_support::zip_contents records = testing_support::read_zip(book, false);
  ASSERT_EQ(records.failure, "");
  const auto sheet = std::find_if(records.entries.begin(), records.entries.end(),
                                  [](const auto& entry) { return entry.name == "xl/worksheets/sheet1.xml"; });
  ASSERT_NE(sheet, records.entries.end());
  // The uncompressed size must pass 2^32 bytes, which forces ZIP64 sizes and version 45.
  EXPECT_GT(sheet->size, std::uint64_t{1} << 32);
  EXPECT_TRUE(sheet->zip64_field);
  EXPECT_EQ(sheet->local_version_needed, 45);

  child_command check;
  check.arguments = {
      "/usr/bin/python3", "-c",
      "import sys, zipfile\n"
      "book = zipfile.ZipFile(sys.argv[1])\n"
      "bad = book.testzip()\n"
      "with book.open('xl/worksheets/sheet1.xml') as sheet:\n"
      "    sheet.seek(book.getinfo('xl/worksheets/sheet1.xml').file_size - 420)\n"
      "    print(bad, sheet.read().decode())\n",
      (directory / "wide.xlsx").string()};
  child_outcome checked = run_child(check);
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_TRUE(checked.out.starts_with("None ")) << checked.out;
  // CV is column 3 × 26 + 22 = 100, so this is the last cell of the last row, and the XML ends
  // right after it.
  EXPECT_NE(checked.out.find("<c r=\"CV1048576\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                             "</sheetData>"),
            std::string::npos)
      << checked.out;
}

}  // namespace
}  // namespace txt2csv

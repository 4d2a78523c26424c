// Workbooks written from tables: each part the same as libxlsxwriter's for
// the same table, but for the differences explained in workbook_oracle.cpp,
// and both workbooks read back by openpyxl and by LibreOffice Calc
// (tests/workbook_check.py): every cell a text cell equal to its field.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "convert/table_writer.h"
#include "convert/workbook_destination.h"
#include "primitives/code_page.h"
#include "scratch_directory.h"
#include "workbook_oracle.h"

namespace txt2csv {
namespace {

using namespace std::string_literals;
using testing_support::file_contents;
using testing_support::put_file;
using testing_support::run_child;
using testing_support::scratch_directory;
using sheet = std::vector<std::vector<std::string>>;

// The UTF-8 byte order mark.
const std::string mark = "\xEF\xBB\xBF";

std::string json_string(std::string_view utf8) {
  std::string quoted = "\"";
  for (char byte : utf8) {
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += byte;
    } else if (static_cast<unsigned char>(byte) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += byte;
    }
  }
  return quoted + "\"";
}

// Gives {"sheets": [...]}, each sheet a list of rows and each row a list of field strings.
std::string json_of(const std::vector<sheet>& sheets) {
  std::string json = "{\"sheets\": [";
  for (size_t s = 0; s < sheets.size(); ++s) {
    json += s ? ", [" : "[";
    for (size_t r = 0; r < sheets[s].size(); ++r) {
      json += r ? ", [" : "[";
      for (size_t f = 0; f < sheets[s][r].size(); ++f)
        json += (f ? ", " : "") + json_string(sheets[s][r][f]);
      json += "]";
    }
    json += "]";
  }
  return json + "]}";
}

// The table the converter makes of `text`.
std::string table_of(std::string_view text, std::string_view separator, input_encoding encoding) {
  // Gathers every piece the table_writer hands over into one string; a failed write or finish is
  // recorded as a test failure, and whatever was gathered is still returned.
  std::string table;
  table_writer writer(separator, [&](std::string_view piece) {
    table += piece;
    return true;
  }, encoding);
  EXPECT_TRUE(writer.write(text));
  EXPECT_TRUE(writer.finish());
  return table;
}

// Converts `text` into a workbook at `book`, the table given to the
// workbook in pieces of `chunk` bytes; gives the workbook's failure, if any.
std::optional<std::string> write_workbook(const std::filesystem::path& book, std::string_view text,
                                          std::string_view separator, input_encoding encoding,
                                          std::optional<text_encoding> told = std::nullopt,
                                          size_t chunk = 1 << 16) {
  // `told` is passed to the destination, and expect_same_as_oracle passes the same value to the
  // oracle, so both workbooks decode the table alike.
  workbook_destination destination(output_file::replacing(book), told);
  const std::string table = table_of(text, separator, encoding);
  // The last piece may be shorter than `chunk`. A chunk of 1 hands the table over one byte at a
  // time.
  for (size_t at = 0; at < table.size(); at += chunk)
    if (!destination.write(std::string_view(table).substr(at, chunk))) return destination.failure();
  if (!destination.commit()) return destination.failure();
  return std::nullopt;
}

// Writes libxlsxwriter's workbook of the same text beside `book` and expects
// ours to hold the same parts; gives the path of libxlsxwriter's.
std::filesystem::path expect_same_as_oracle(const std::filesystem::path& book, std::string_view text,
                                            std::string_view separator, input_encoding encoding,
                                            std::optional<text_encoding> told = std::nullopt) {
  std::filesystem::path oracle = book;
  // "x.xlsx" becomes "x.libxlsxwriter.xlsx", in the same scratch directory.
  oracle.replace_extension(".libxlsxwriter.xlsx");
  EXPECT_EQ(testing_support::write_oracle_workbook(table_of(text, separator, encoding), oracle, told),
            std::nullopt);
  EXPECT_EQ(testing_support::differences_from_oracle(file_contents(book), file_contents(oracle)),
            std::vector<std::string>{});
  return oracle;
}

// Runs the checker with `reader` on the pairs of expected rows and workbooks.
void expect_read_back(const std::string& reader, const std::vector<std::string>& pairs) {
  // The checker gets the reader's name, then pairs of an expected JSON file and a workbook; a
  // status other than 0 is reported with the checker's output.
  std::vector<std::string> arguments = {"/usr/bin/python3", TXT2CSV_WORKBOOK_CHECK, reader};
  arguments.insert(arguments.end(), pairs.begin(), pairs.end());
  testing_support::child_command command;
  command.arguments = arguments;
  testing_support::child_outcome outcome = run_child(command);
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
}

// `sheets` holds the expected cells of each worksheet, while `text` is the raw input in
// `encoding`.
struct workbook_case {
  std::string name;
  std::string text;  // the input's bytes
  std::string separator;
  input_encoding encoding;
  std::vector<sheet> sheets;  // in UTF-8
  // When set, it is passed to the destination and to the oracle in place of leaving the encoding
  // unset.
  std::optional<text_encoding> told = std::nullopt;
};

std::string gbk(std::string_view utf8) { return gbk_from_utf8(utf8); }

// Every control character but CR and LF (the line breaks), markup, and the
// characters on either side of them.
std::string controls_line() {
  // 29 fields, one for each byte from 1 to 0x1F but CR and LF, each between "x" and "y" so that no
  // trimming could hide it.
  std::string line;
  for (char byte = 1; byte < 0x20; ++byte)
    if (byte != '\r' && byte != '\n') line += std::string("x") + byte + "y|";
  return line + "&amp;|<a>|\x7F|'";
}

std::vector<std::string> controls_fields() {
  std::vector<std::string> fields;
  for (char byte = 1; byte < 0x20; ++byte)
    if (byte != '\r' && byte != '\n') fields.push_back(std::string("x") + byte + "y");
  // In the same order as controls_line, so the two stay in step: 29 control fields, then the
  // markup, DEL and the apostrophe.
  fields.insert(fields.end(), {"&amp;", "<a>", "\x7F", "'"});
  return fields;
}

// Enough rows that a worksheet's XML is deflated as several blocks.
workbook_case many_blocks_case() {
  // One worksheet, filled below with 40,000 rows of five fields. They hold a number with a leading
  // zero, GBK text, an empty field and a comma; the input is GBK with "|" and CRLF, while the
  // expected cells stay UTF-8.
  workbook_case c{"many_blocks", "", "|", input_encoding::gbk, {{}}};
  for (int row = 1; row <= 40000; ++row) {
    const std::vector<std::string> fields = {std::to_string(row), "0" + std::to_string(row * 7),
                                             "名称" + std::to_string(row % 97), "", "x,y"};
    for (size_t at = 0; at < fields.size(); ++at)
      c.text += gbk(fields[at]) + (at + 1 < fields.size() ? "|" : "\r\n");
    c.sheets[0].push_back(fields);
  }
  return c;
}

// Eighteen digits, more than an Excel number keeps exactly, so the cell must stay text.
const std::string eighteen_digits = "110101199003070011";

// The read-back test below takes the entry at index 4 for its bytewise run, so adding entries
// before it changes which case that run uses.
const workbook_case workbook_cases[] = {
    {"numbers_and_dates_stay_text",
     eighteen_digits + "|0012|1-2|=1+2|+86|-5|1e5|3.14|TRUE|2024/1/2|12:30|1,234\r\n",
     "|", input_encoding::gbk,
     {{{eighteen_digits, "0012", "1-2", "=1+2", "+86", "-5", "1e5", "3.14", "TRUE", "2024/1/2",
        "12:30", "1,234"}}}},
    {"gbk_text", gbk("身份证号|姓名，全角|银行卡\r\n" + eighteen_digits + "|张三|6222021234567890123\r\n"),
     "|", input_encoding::gbk,
     {{{"身份证号", "姓名，全角", "银行卡"}, {eighteen_digits, "张三", "6222021234567890123"}}}},
    {"utf8_text", mark + "中文|😀|é|０１２\r\n0012|=SUM(A1)\r\n", "|", input_encoding::utf8,
     {{{"中文", "😀", "é", "０１２"}, {"0012", "=SUM(A1)"}}}},
    {"empty_fields_and_lines", "a||b\r\n\r\n||\r\n\r\nc|\r\n", "|", input_encoding::gbk,
     {{{"a", "", "b"}, {""}, {"", ""}, {""}, {"c"}}}},
    {"quotes_commas_and_line_breaks", "say \"hi\"|x,y|\"|line\nbreak|cr\rinside|a\r\rb\r\n",
     "|", input_encoding::gbk,
     {{{"say \"hi\"", "x,y", "\"", "line\nbreak", "cr\rinside", "a\r\rb"}}}},
    {"spaces_tabs_and_escapes", gbk("  lead|trail  | |\t|　全角　|_x0041_|_X004a_|_x00_|a\x01z\r\n"),
     "|", input_encoding::gbk,
     {{{"  lead", "trail  ", " ", "\t", "　全角　", "_x0041_", "_X004a_", "_x00_", "a\x01z"}}}},
    {"separator_of_two_characters", gbk("甲，，乙，，丙\r\n"), gbk("，，"), input_encoding::gbk,
     {{{"甲", "乙", "丙"}}}},
    {"empty_input", "", "|", input_encoding::gbk, {{}}},
    {"utf8_empty_input", "", "|", input_encoding::utf8, {{}}},
    {"gbk_told_keeps_a_mark", mark + "a|b\r\n", "|", input_encoding::gbk,
     {{{utf8_from_gbk(mark + "a"), "b"}}}, text_encoding::gbk},
    {"utf8_ill_formed_bytes", "a\xFF|\xE4\xB8\r\n", "|", input_encoding::utf8,
     {{{"a\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"}}}},
    {"controls_and_markup", controls_line() + "\r\n", "|", input_encoding::gbk,
     {{controls_fields()}}},
    {"noncharacters_and_astral", "\xEF\xBF\xBE|\xEF\xBF\xBF|\xF4\x8F\xBF\xBF|\xEF\xBF\xBD\r\n", "|",
     input_encoding::utf8, {{{"\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD"}}}},
    // Bytes outside GBK's double-byte pairs, decoded by the code page as before.
    {"gbk_outside_the_pairs", "\x80x|\xFFx|a\x81\x30|\x81\x7F|\xAA\xA1|\xD6\xD0\x80y\r\n", "|",
     input_encoding::gbk,
     {{{utf8_from_gbk("\x80x"), utf8_from_gbk("\xFFx"), utf8_from_gbk("a\x81\x30"),
        utf8_from_gbk("\x81\x7F"), utf8_from_gbk("\xAA\xA1"), utf8_from_gbk("\xD6\xD0\x80y")}}}},
    {"spaces_at_the_ends", gbk(" a|a |\ta|\"a\n\"|　a|a　|b \r\n"), "|", input_encoding::gbk,
     {{{" a", "a ", "\ta", "\"a\n\"", "　a", "a　", "b "}}}},
    many_blocks_case(),
};

// For each case the workbook is written, compared with the oracle's, and its expected JSON is
// saved. Each expected file is paired with both our workbook and the oracle's, so both readers
// check both.
TEST(workbook, every_cell_is_the_text_of_its_field_and_the_parts_are_libxlsxwriters) {
  scratch_directory directory;
  std::vector<std::string> pairs;
  for (const workbook_case& c : workbook_cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path book = directory / (c.name + ".xlsx");
    const std::filesystem::path expected = directory / (c.name + ".json");
    EXPECT_EQ(write_workbook(book, c.text, c.separator, c.encoding, c.told), std::nullopt);
    const std::filesystem::path oracle =
        expect_same_as_oracle(book, c.text, c.separator, c.encoding, c.told);
    put_file(expected, json_of(c.sheets));
    // The expected JSON appears twice, once before each of the two workbooks.
    pairs.insert(pairs.end(), {expected.string(), book.string(), expected.string(), oracle.string()});
  }
  // The same table handed over a byte at a time.
  const workbook_case& bytewise = workbook_cases[4];
  // This reuses the JSON the loop wrote for case 4, so it must come after the loop.
  const std::filesystem::path book = directory / "bytewise.xlsx";
  EXPECT_EQ(write_workbook(book, bytewise.text, "|", input_encoding::gbk, std::nullopt, 1),
            std::nullopt);
  pairs.insert(pairs.end(), {(directory / (bytewise.name + ".json")).string(), book.string()});

  expect_read_back("openpyxl", pairs);
  expect_read_back("libreoffice", pairs);
}

std::string repeated(std::string_view unit, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// Excel's limits: at them the workbook is written, past them it fails and
// names the line.
TEST(workbook, holds_up_to_the_limits_of_a_worksheet) {
  scratch_directory directory;
  // 16,383 fields of "x" and a last "y": 16,384 fields, the column limit.
  const std::string widest = repeated("x|", 16383) + "y";
  const std::string longest_ascii(32767, '7');
  const std::string longest_gbk = repeated(gbk("字"), 32767);
  // 16,383 emoji are 32,766 UTF-16 units; the "a" brings the field to exactly 32,767.
  const std::string longest_astral = repeated("😀", 16383) + "a";
  ASSERT_EQ(write_workbook(directory / "wide.xlsx", "a\r\n" + widest + "\r\n" + longest_ascii +
                                                        "|" + longest_gbk + "\r\n",
                           "|", input_encoding::gbk),
            std::nullopt);
  ASSERT_EQ(write_workbook(directory / "astral.xlsx", longest_astral, "|", input_encoding::utf8),
            std::nullopt);
  expect_same_as_oracle(directory / "wide.xlsx",
                        "a\r\n" + widest + "\r\n" + longest_ascii + "|" + longest_gbk + "\r\n", "|",
                        input_encoding::gbk);
  expect_same_as_oracle(directory / "astral.xlsx", longest_astral, "|", input_encoding::utf8);
  // The expected second row, matching `widest`: 16,383 "x" cells and a "y".
  std::vector<std::string> row_two(16383, "x");
  row_two.push_back("y");
  put_file(directory / "wide.json",
           json_of({{{"a"}, row_two, {longest_ascii, repeated("字", 32767)}}}));
  put_file(directory / "astral.json", json_of({{{longest_astral}}}));
  expect_read_back("openpyxl", {(directory / "wide.json").string(), (directory / "wide.xlsx").string(),
                                (directory / "astral.json").string(),
                                (directory / "astral.xlsx").string()});
}

// Each case is one past a limit: 16,385 fields, 32,768 bytes, GBK characters, or UTF-16 units. The
// error must name the offending line, and neither an existing file nor a new one may be touched or
// left behind.
TEST(workbook, refuses_a_line_past_the_limits_and_writes_nothing) {
  const struct {
    const char* name;
    std::string text;
    input_encoding encoding;
    std::string failure;
  } cases[] = {
      {"16,385 fields", "a\r\n" + repeated("x|", 16384) + "y\r\nb\r\n", input_encoding::gbk,
       "line 2 has more than 16,384 fields, the columns of a worksheet"},
      {"32,768 characters", "a\r\nb\r\nc|" + std::string(32768, '7') + "\r\n", input_encoding::gbk,
       "line 3 has a field of more than 32,767 characters, what a cell holds"},
      {"32,768 GBK characters", repeated(gbk("字"), 32768), input_encoding::gbk,
       "line 1 has a field of more than 32,767 characters, what a cell holds"},
      {"32,768 UTF-16 units", repeated("😀", 16384), input_encoding::utf8,
       "line 1 has a field of more than 32,767 characters, what a cell holds"},
      {"a field of a million characters", "a|" + std::string(1 << 20, 'z'), input_encoding::gbk,
       "line 1 has a field of more than 32,767 characters, what a cell holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory directory;
    // Holds the text "old", to show that a failed conversion leaves the earlier file in place.
    put_file(directory / "old.xlsx", "old");
    EXPECT_EQ(write_workbook(directory / "old.xlsx", c.text, "|", c.encoding), c.failure);
    EXPECT_EQ(write_workbook(directory / "new.xlsx", c.text, "|", c.encoding), c.failure);
    EXPECT_EQ(file_contents(directory / "old.xlsx"), "old");
    // Only old.xlsx remains: the failed new.xlsx and any temporary files are gone.
    EXPECT_EQ(directory.names(), std::set<std::string>{"old.xlsx"});
  }
}

TEST(workbook, starts_over_on_restart) {
  scratch_directory directory;
  {
    workbook_destination destination(output_file::replacing(directory / "again.xlsx"));
    ASSERT_TRUE(destination.write("first,row\r\nsecond"));
    // After the restart, the partial row written before it must not appear in the workbook.
    ASSERT_TRUE(destination.restart());
    // Starts with a byte order mark; the expected single row {"中", "b"} shows the mark is not kept
    // and that "," separates the fields here.
    ASSERT_TRUE(destination.write("\xEF\xBB\xBF\xE4\xB8\xAD,b\r\n"));
    ASSERT_TRUE(destination.commit()) << destination.failure();
  }
  put_file(directory / "again.json", json_of({{{"中", "b"}}}));
  expect_read_back("openpyxl",
                   {(directory / "again.json").string(), (directory / "again.xlsx").string()});
}

// The output's folder does not exist, so writing fails and commit fails as well.
TEST(workbook, reports_an_output_that_cannot_be_written) {
  scratch_directory directory;
  workbook_destination destination(output_file::replacing(directory / "none" / "a.xlsx"));
  EXPECT_FALSE(destination.write("a\r\n"));
  EXPECT_FALSE(destination.commit());
  // The failure is the system's own error text for the missing folder.
  EXPECT_EQ(destination.failure(), "No such file or directory");
}

}  // namespace
}  // namespace txt2csv

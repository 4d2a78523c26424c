#include <gtest/gtest.h>

#include "convert/convert_file.h"
#include "table_reference.h"
#include "scratch_directory.h"

namespace txt2csv {
namespace {

using testing_support::file_contents;
using testing_support::put_file;
using testing_support::scratch_directory;

const std::string mark = "\xEF\xBB\xBF";
const std::string full_width_comma = "\xEF\xBC\x8C";  // ， in UTF-8; A3 AC in GBK
// More than the conversion keeps in memory while it tells the encoding, so
// that the file is read again from its start.
const std::string long_ascii_start = std::string(3 << 20, 'a') + "\r\n";

TEST(convert_file, tells_the_encoding_before_it_splits) {
  const struct {
    const char* name;
    std::string input;
    std::string typed_separator;  // UTF-8
    std::string table;
  } cases[] = {
      {"UTF-8: the comma after 中 separates", "\xE4\xB8\xAD,\xE6\x96\x87\r\n", ",",
       mark + "\xE4\xB8\xAD,\xE6\x96\x87\r\n"},
      {"UTF-8 with the mark and a quoted first field",
       mark + "\"a\"" + full_width_comma + "b\r\n", full_width_comma,
       mark + "\"\"\"a\"\"\",b\r\n"},
      {"GBK: the typed full-width comma separates", "a\xA3\xAC" "b\r\n", full_width_comma,
       "a,b\r\n"},
      {"short GBK is no UTF-8", "\xCE\xC4", ",", "\xCE\xC4\r\n"},
      {"GBK whose second bytes could continue UTF-8", "\xB5\xC4\xB0\xA1", ",",
       "\xB5\xC4\xB0\xA1\r\n"},
      {"ASCII only stays GBK, without a mark", "a,b", ",", "a,b\r\n"},
      {"long ASCII, then UTF-8", long_ascii_start + "\xE4\xB8\xAD,x", ",",
       mark + long_ascii_start + "\xE4\xB8\xAD,x\r\n"},
      {"long ASCII, then GBK", long_ascii_start + "\xE4\xB8\xAD,x\xFF", ",",
       long_ascii_start + "\"\xE4\xB8\xAD,x\xFF\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    put_file(dir / "1.txt", c.input);
    conversion_result result =
        convert_file(dir / "1.txt", dir / "1.csv", spell_separator(c.typed_separator));
    ASSERT_EQ(result.outcome, conversion_outcome::done) << result.reason;
    EXPECT_TRUE(file_contents(dir / "1.csv") == c.table);
  }
}

// GBK is told at its first character, so these begin with one.
const std::string gbk_start = "\xD6\xD0|";

// Megabytes of lines, past what is read before the conversion starts.
std::string megabytes_of(std::string_view line) {
  std::string lines;
  while (lines.size() < (3 << 20)) lines += line;
  return lines;
}

const std::string many_lf_lines = megabytes_of("a|b\n");

std::string utf16le(std::u16string_view units) {
  std::string bytes;
  for (char16_t unit : units) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  return bytes;
}

// Where the lines end is told over the whole text, also when the first line
// break seen is not the one that counts and the conversion must start over.
TEST(convert_file, tells_the_line_end_before_it_splits) {
  const struct {
    const char* name;
    std::string input;
    input_encoding encoding;  // what it is told to be
  } cases[] = {
      {"LF lines", gbk_start + "x\ny|z\n", input_encoding::gbk},
      {"CR lines", gbk_start + "x\ry|z\r", input_encoding::gbk},
      {"a stray LF, then CR LF at once", gbk_start + "a\nb\r\nc", input_encoding::gbk},
      {"a stray LF, then CR LF megabytes later", gbk_start + many_lf_lines + "c\r\nd",
       input_encoding::gbk},
      {"megabytes of CR lines", gbk_start + std::string(3 << 20, '\r') + "x", input_encoding::gbk},
      {"ASCII LF lines, then CR LF", many_lf_lines + "c\r\n", input_encoding::gbk},
      {"UTF-8 with its mark at LF", mark + "\xE4\xB8\xAD|a\nb", input_encoding::utf8},
      {"UTF-16 as Excel writes it", utf16le(u"\uFEFFa\tb\r\n\x4E2D\tc\r\n"),
       input_encoding::utf16le},
      {"UTF-16 with a stray LF", utf16le(u"\uFEFFa\nb\r\nc"), input_encoding::utf16le},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string separator = c.encoding == input_encoding::utf16le ? "\t" : "|";
    const std::string expected = reference::table_from_whole_text(c.input, separator, c.encoding);
    scratch_directory dir;
    put_file(dir / "1.txt", c.input);
    conversion_result result =
        convert_file(dir / "1.txt", dir / "1.csv", spell_separator(separator));
    ASSERT_EQ(result.outcome, conversion_outcome::done) << result.reason;
    EXPECT_TRUE(file_contents(dir / "1.csv") == expected);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"1.txt", "1.csv"}));
  }
}

const std::string utf8_crlf_lines = megabytes_of("\xE4\xB8\xAD|a\xE6\x96\x87\r\n");
const std::string utf8_lf_lines = megabytes_of("\xE4\xB8\xAD|a\xE6\x96\x87\n");
const std::string ascii_crlf_lines = megabytes_of("a|b\r\n");
const std::string gbk_character = "\xD6\xD0";  // 中; D6 would begin two UTF-8 bytes

// The conversion starts on what the first bytes make the encoding and the
// line end and starts over when the rest proves either wrong, with both
// told over the whole text, so that the input is read no more than twice.
TEST(convert_file, starts_over_once_when_the_rest_disproves_the_first_bytes) {
  const struct {
    const char* name;
    std::string input;
    input_encoding encoding;  // what the whole text is
    int passes;               // over the input: 2 when the first bytes misled
  } cases[] = {
      {"UTF-8 throughout", utf8_crlf_lines + "x", input_encoding::utf8, 1},
      {"UTF-8 CR LF lines, then GBK", utf8_crlf_lines + gbk_character + "|x\r\n",
       input_encoding::gbk, 2},
      {"UTF-8 LF lines, then GBK", utf8_lf_lines + gbk_character + "|x\n", input_encoding::gbk,
       2},
      {"UTF-8 LF lines, GBK, then a CR LF megabytes later",
       utf8_lf_lines + gbk_character + many_lf_lines + "c\r\nd", input_encoding::gbk, 2},
      {"UTF-8 LF lines, a CR LF, then GBK megabytes later",
       utf8_lf_lines + "c\r\n" + utf8_lf_lines + gbk_character, input_encoding::gbk, 2},
      {"UTF-8 LF lines, then a CR LF", utf8_lf_lines + "c\r\nd", input_encoding::utf8, 2},
      {"UTF-8 cut short at its end", utf8_crlf_lines + "\xE4\xB8", input_encoding::gbk, 2},
      {"UTF-8 up to a NUL, GBK after it", utf8_crlf_lines + '\0' + gbk_character,
       input_encoding::utf8, 1},
      {"ASCII lines, then UTF-8", ascii_crlf_lines + "\xE4\xB8\xAD|x", input_encoding::utf8, 2},
      {"ASCII LF lines, then UTF-8 with a CR LF", many_lf_lines + "\xE4\xB8\xAD\r\n",
       input_encoding::utf8, 2},
      {"ASCII lines, then UTF-8, then GBK",
       ascii_crlf_lines + "\xE4\xB8\xAD|x" + gbk_character, input_encoding::gbk, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = reference::table_from_whole_text(c.input, "|", c.encoding);
    scratch_directory dir;
    put_file(dir / "1.txt", c.input);
    // A pass reports its bytes read from 0 again.
    int passes = 0;
    std::uint64_t last_count = 0;
    const progress_report count_passes = [&](std::uint64_t bytes_read) {
      if (passes == 0 || bytes_read < last_count) ++passes;
      last_count = bytes_read;
      return true;
    };
    conversion_result result = convert_file(dir / "1.txt", dir / "1.csv", spell_separator("|"),
                                            std::nullopt, count_passes);
    ASSERT_EQ(result.outcome, conversion_outcome::done) << result.reason;
    EXPECT_TRUE(file_contents(dir / "1.csv") == expected);
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"1.txt", "1.csv"}));
  }
}

TEST(convert_file, takes_the_encoding_it_is_given) {
  scratch_directory dir;
  put_file(dir / "1.txt", "\xE4\xB8\xAD,a");
  ASSERT_EQ(convert_file(dir / "1.txt", dir / "1.csv", spell_separator(","), input_encoding::gbk)
                .outcome,
            conversion_outcome::done);
  EXPECT_EQ(file_contents(dir / "1.csv"), "\"\xE4\xB8\xAD,a\"\r\n");
  put_file(dir / "1.txt", "\xCE\xC4,a");
  ASSERT_EQ(convert_file(dir / "1.txt", dir / "1.csv", spell_separator(","), input_encoding::utf8)
                .outcome,
            conversion_outcome::done);
  EXPECT_EQ(file_contents(dir / "1.csv"), mark + "\xCE\xC4,a\r\n");
  // UTF-16 without its mark.
  put_file(dir / "1.txt", utf16le(u"\x4E2D,a"));
  ASSERT_EQ(
      convert_file(dir / "1.txt", dir / "1.csv", spell_separator(","), input_encoding::utf16le)
          .outcome,
      conversion_outcome::done);
  EXPECT_EQ(file_contents(dir / "1.csv"), mark + "\xE4\xB8\xAD,a\r\n");
}

// Stopped at any report, also while the input is still read ahead to tell
// its encoding or in a second pass: the old table stays as it was and
// nothing else is left.
TEST(convert_file, stops_when_the_progress_says_so_and_keeps_the_old_table) {
  const struct {
    const char* name;
    std::string input;
    int stop_at_report;  // counted from 1; 0 for the first report of a second pass
  } cases[] = {
      {"while it tells the line end", std::string(3 << 20, 'a'), 1},
      {"while it converts", gbk_start + megabytes_of("a|b\r\n"), 3},
      {"in a second pass", utf8_lf_lines + gbk_character + "|x\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    put_file(dir / "1.txt", c.input);
    put_file(dir / "1.csv", "old");
    int reports = 0;
    std::uint64_t last_count = 0;
    bool stopped_it = false;
    const progress_report stop = [&](std::uint64_t bytes_read) {
      ++reports;
      stopped_it = c.stop_at_report == 0 ? bytes_read < last_count : reports == c.stop_at_report;
      last_count = bytes_read;
      return !stopped_it;
    };
    conversion_result result = convert_file(dir / "1.txt", dir / "1.csv", spell_separator("|"),
                                            std::nullopt, stop);
    EXPECT_EQ(result.outcome, conversion_outcome::stopped) << result.reason;
    EXPECT_TRUE(stopped_it);
    EXPECT_EQ(file_contents(dir / "1.csv"), "old");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"1.txt", "1.csv"}));
  }
}

TEST(scratch_file, gives_back_what_was_written) {
  scratch_file scratch;
  ASSERT_TRUE(scratch.is_open()) << scratch.failure();
  const std::string first(3 << 20, 'x');
  ASSERT_TRUE(scratch.write(first));
  ASSERT_TRUE(scratch.write("end"));
  ASSERT_TRUE(scratch.rewind());
  std::string back;
  std::string buffer(1 << 20, '\0');
  while (std::optional<size_t> count = scratch.read(buffer.data(), buffer.size())) {
    if (*count == 0) break;
    back.append(buffer, 0, *count);
  }
  EXPECT_TRUE(back == first + "end");
}

}  // namespace
}  // namespace txt2csv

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
const std::string many_lf_lines = [] {
  std::string lines;
  while (lines.size() < (3 << 20)) lines += "a|b\n";
  return lines;
}();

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

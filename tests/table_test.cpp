#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "convert/kernels.h"
#include "convert/line_ends.h"
#include "convert/table_writer.h"
#include "table_reference.h"

namespace txt2csv {
namespace {

using namespace std::string_literals;
using reference::table_from_whole_text;

constexpr auto gbk = input_encoding::gbk;
constexpr auto utf8 = input_encoding::utf8;
constexpr auto utf16le = input_encoding::utf16le;
constexpr auto utf16be = input_encoding::utf16be;

// The line end the rules decide for the whole input.
line_end decided_line_end(std::string_view input, input_encoding encoding) {
  return reference::line_end_of(reference::text_of(input, encoding), walk_of(encoding));
}

// A writer that appends its table to `table`.
table_writer writer_into(std::string& table, std::string_view separator,
                         input_encoding encoding, line_end breaks) {
  return table_writer(
      separator,
      [&table](std::string_view piece) {
        table += piece;
        return true;
      },
      encoding, breaks);
}

// Streams `input` through a table_writer in chunks of `chunk` bytes, cutting
// lines at the line end the whole input has unless told another.
std::string stream_table(std::string_view input, std::string_view separator, size_t chunk,
                         input_encoding encoding = gbk,
                         std::optional<line_end> breaks = std::nullopt) {
  std::string table;
  table_writer writer =
      writer_into(table, separator, encoding, breaks.value_or(decided_line_end(input, encoding)));
  for (size_t at = 0; at < input.size(); at += chunk)
    EXPECT_TRUE(writer.write(input.substr(at, chunk)));
  EXPECT_TRUE(writer.finish());
  return table;
}

struct table_case {
  std::string name;
  std::string input;
  std::string separator;
  std::string table;
  input_encoding encoding = gbk;
};

// UTF-16 bytes of the code units, in either byte order.
std::string utf16(std::u16string_view units, input_encoding order) {
  std::string bytes;
  for (char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += order == utf16le ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}
std::string le(std::u16string_view units) { return utf16(units, utf16le); }
std::string be(std::u16string_view units) { return utf16(units, utf16be); }

const std::string bar_inside = "\x81|";  // a GBK character whose second byte is "|"
const std::string mark = "\xEF\xBB\xBF";  // UTF-8's byte-order mark

const table_case table_cases[] = {
    {"bar fields", "a|b|c\r\n", "|", "a,b,c\r\n"},
    {"last line without a line break", "a|b\r\nc|d", "|", "a,b\r\nc,d\r\n"},
    {"no separator in the line", "abc\r\n", "|", "abc\r\n"},
    {"adjacent and leading separators", "|a||b\r\n", "|", ",a,,b\r\n"},
    {"trailing separator gives no empty field", "a|b|\r\n", "|", "a,b\r\n"},
    {"two trailing separators", "a||\r\n", "|", "a,\r\n"},
    {"empty lines give empty rows", "a\r\n\r\nb\r\n", "|", "a\r\n\r\nb\r\n"},
    {"only line breaks", "\r\n\r\n", "|", "\r\n\r\n"},
    {"empty input", "", "|", ""},
    {"input starting with NUL", "\0a|b"s, "|", ""},
    {"NUL in the middle ends the text", "a|b\r\nc\0|d\r\ne"s, "|", "a,b\r\nc\r\n"},
    {"lone CR and LF stay in their field", "a\rb|c\nd\r\n", "|", "\"a\rb\",\"c\nd\"\r\n"},
    {"CR before CR LF", "a\r\r\nb", "|", "\"a\r\"\r\nb\r\n"},
    {"comma inside a field is quoted", "x,y|z\r\n", "|", "\"x,y\",z\r\n"},
    {"quotes are doubled", "say \"hi\"|z\r\n", "|", "\"say \"\"hi\"\"\",z\r\n"},
    {"lone quote", "\"|\r\n", "|", "\"\"\"\"\r\n"},
    {"comma separator", "a,b,,c\r\n", ",", "a,b,,c\r\n"},
    {"bar inside a GBK character", "x" + bar_inside + "|y\r\n", "|", "x" + bar_inside + ",y\r\n"},
    {"GBK characters throughout", "\xD6\xD0\xCE\xC4|\xB1\xED\r\n", "|", "\xD6\xD0\xCE\xC4,\xB1\xED\r\n"},
    {"GBK separator", "a\xA3\xAC" "b\xA3\xAC" "c\r\n", "\xA3\xAC", "a,b,c\r\n"},
    {"GBK separator not matched across characters", "\xB0\xA3\xAC" "b\r\n", "\xA3\xAC",
     "\xB0\xA3\xAC" "b\r\n"},
    {"two-byte separator", "a::b:c::\r\n", "::", "a,b:c\r\n"},
    {"two-byte separator of one byte twice", "a:::b::::c::\r\n", "::", "a,:b,,c\r\n"},
    {"separator taken again only after its end", "a|||||b\r\n", "|||", "a,||b\r\n"},
    {"separator whose end begins it again", "ababab|aba\r\n", "aba", ",bab|\r\n"},
    {"separator of more bytes than are compared at once", "x0123456789y01234567z\r\n",
     "0123456789", "x,y01234567z\r\n"},
    {"longest separator of the block walk", "a" + std::string(63, '|') + "b", std::string(63, '|'),
     "a,b\r\n"},
    {"separator longer than a block", "a" + std::string(64, '|') + "b" + std::string(63, '|'),
     std::string(64, '|'), "a,b" + std::string(63, '|') + "\r\n"},
    {"separator longer than a line", "ab\r\nabcd|\r\n", "abcd|", "ab\r\n\r\n"},
    {"separator is trimmed", "a|b\r\n", " |\xA1\xA1", "a,b\r\n"},
    {"space alone stays a separator", "a b  c\r\n", " ", "a,b,,c\r\n"},
    {"empty separator keeps the line whole", "a,b|c\r\n\r\nd\r\n", "", "\"a,b|c\"\r\n\r\nd\r\n"},
    {"lead byte before CR swallows it", "a\x81\r\nb\r\n", "|", "\"a\x81\r\nb\"\r\n"},
    {"lone lead byte at the end", "a|\x81", "|", "a,\x81\r\n"},
    {"lead byte dropped from the separator by trimming", "a|\x81" "b\r\n", "|\x81",
     "a,\x81" "b\r\n"},
    // A lone lead byte as separator: its fields walk differently from the lines.
    {"lead byte as separator", "a\x81\r\nb\x81\x81" "c\r\n", "\x81", "a,\"\r\nb\",,c\r\n"},
    {"separator made of a line break", "a\r\nb", "\r\n", "a\r\nb\r\n"},
    {"separator holding a line break", "ax\r\nyb\r\n", "x\r\ny", "ax\r\nyb\r\n"},

    // UTF-8: 中 is E4 B8 AD, ， (full-width comma) EF BC 8C, U+3000 E3 80 80.
    {"UTF-8 separator right after a three-byte character", "\xE4\xB8\xAD,a\r\n", ",",
     mark + "\xE4\xB8\xAD,a\r\n", utf8},
    {"GBK reads the same bytes as one field", "\xE4\xB8\xAD,a\r\n", ",", "\"\xE4\xB8\xAD,a\"\r\n"},
    {"UTF-8 full-width comma as separator", "a\xEF\xBC\x8C\xE4\xB8\xAD\xEF\xBC\x8C\r\n",
     "\xEF\xBC\x8C", mark + "a,\xE4\xB8\xAD\r\n", utf8},
    {"UTF-8 mark before a quoted first field", mark + "\"a\"|b\r\n", "|",
     mark + "\"\"\"a\"\"\",b\r\n", utf8},
    {"UTF-8 mark only at the start", mark + mark + "|b", "|", mark + mark + ",b\r\n", utf8},
    {"UTF-8 separator trimmed of U+3000", "a|b\r\n", "\xE3\x80\x80|\xE3\x80\x80 ",
     mark + "a,b\r\n", utf8},
    {"UTF-8 empty input still gets the mark", "", "|", mark, utf8},
    {"UTF-8 input of a mark alone", mark, "|", mark, utf8},
    {"UTF-8 part of a mark is text", "\xEF\xBB", "|", mark + "\xEF\xBB\r\n", utf8},
    {"UTF-8 malformed bytes stand alone", "\xE4\xB8|\xFF\r\n\xE4\r\n", "|",
     mark + "\xE4\xB8,\xFF\r\n\xE4\r\n", utf8},
    {"UTF-8 separator starting inside a character", "\xE4\xB8\xAD\xB8\xAD" "a", "\xB8\xAD",
     mark + "\xE4\xB8\xAD,a\r\n", utf8},
    {"UTF-8 separator holding a line break", "a\xE4\xB8\xAD\r\nb", "\xAD\r\n",
     mark + "a\xE4\xB8\xAD\r\nb\r\n", utf8},

    // Lines end at LF when the text holds no CR LF, at CR when it holds neither.
    {"LF only", "a|b\nc|d\n", "|", "a,b\r\nc,d\r\n"},
    {"CR only", "a|b\rc|d", "|", "a,b\r\nc,d\r\n"},
    {"CR LF with a stray LF in its first field", "x|a\nb\r\ny\r\n", "|",
     "x,\"a\nb\"\r\ny\r\n"},
    {"CR LF with stray CRs and LFs", "a\rb\nc|\n\r\nd\r", "|", "\"a\rb\nc\",\"\n\"\r\n\"d\r\"\r\n"},
    {"LF with a stray CR", "a\rb|c\nd\n", "|", "\"a\rb\",c\r\nd\r\n"},
    {"CR and LF apart are no CR LF", "a\r|\nb", "|", "\"a\r\"\r\nb\r\n"},
    {"LF then CR", "\n\r", "|", "\r\n\"\r\"\r\n"},
    {"LF at the very end gives no extra row", "a\n", "|", "a\r\n"},
    {"empty lines at LF", "a\n\n\nb", "|", "a\r\n\r\n\r\nb\r\n"},
    {"empty lines at CR", "\r\ra", "|", "\r\n\r\na\r\n"},
    {"separator before LF gives no empty field", "a|\nb||\n", "|", "a\r\nb,\r\n"},
    {"LF as a GBK second byte is no line break", "\x81\n|a", "|", "\"\x81\n\",a\r\n"},
    {"LF inside a GBK character and one after it", "\x81\nx\ny", "|",
     "\"\x81\nx\"\r\ny\r\n"},
    {"CR inside a GBK character before LF is no CR LF", "a\x81\r\nb", "|",
     "\"a\x81\r\"\r\nb\r\n"},
    {"UTF-8 at LF", "\xE4\xB8\xAD|a\nb", "|", mark + "\xE4\xB8\xAD,a\r\nb\r\n", utf8},
    {"UTF-8 at CR", mark + "a\rb", "|", mark + "a\r\nb\r\n", utf8},

    // UTF-16: its characters, after the mark and up to U+0000, as UTF-8.
    {"UTF-16LE tab-separated, as Excel writes it", le(u"\uFEFFname\tcity\r\n\x674E\t\x5317\x4EAC\r\n"),
     "\t", mark + "name,city\r\n\xE6\x9D\x8E,\xE5\x8C\x97\xE4\xBA\xAC\r\n", utf16le},
    {"UTF-16BE tab-separated", be(u"\uFEFFa\tb\r\nc\td\r\n"), "\t", mark + "a,b\r\nc,d\r\n",
     utf16be},
    {"UTF-16 full-width comma as separator", le(u"a\xFF0C\x4E2D\xFF0C\"q\""), "\xEF\xBC\x8C",
     mark + "a,\xE4\xB8\xAD,\"\"\"q\"\"\"\r\n", utf16le},
    {"UTF-16 at LF", be(u"a|b\nc"), "|", mark + "a,b\r\nc\r\n", utf16be},
    {"UTF-16 surrogate pair", le(u"x\xD83D\xDE00|y"), "|", mark + "x\xF0\x9F\x98\x80,y\r\n",
     utf16le},
    {"UTF-16 unpaired surrogates", le(u"\xD83D" u"a|\xDE00|\xD83D"), "|",
     mark + "\xEF\xBF\xBD" "a,\xEF\xBF\xBD,\xEF\xBF\xBD\r\n", utf16le},
    {"UTF-16 U+0000 ends the text", le(u"a|b\r\nc\0d\r\n"s), "|", mark + "a,b\r\nc\r\n", utf16le},
    {"UTF-16 mark alone", le(u"\xFEFF"), "|", mark, utf16le},
    {"UTF-16 second mark is text", be(u"\uFEFF\uFEFF|a"), "|", mark + mark + ",a\r\n", utf16be},
    {"UTF-16 half a code unit at the end", le(u"a|b") + "c", "|", mark + "a,b\xEF\xBF\xBD\r\n",
     utf16le},
    {"UTF-16 separator trimmed of U+3000", le(u"a|b"), "\xE3\x80\x80|", mark + "a,b\r\n",
     utf16le},
};

TEST(table, whole_text_rules_give_the_expected_table) {
  for (const table_case& c : table_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table_from_whole_text(c.input, c.separator, c.encoding), c.table);
  }
}

// A kernel's name chooses it where the processor has it; any other name, or
// one the processor lacks, leaves the widest.
TEST(kernels, a_name_chooses_its_kernel_or_the_widest) {
  for (kernel each : available_kernels()) {
    if (each == kernel::byte_walk) continue;
    SCOPED_TRACE(kernel_name(each));
    use_kernel(kernel::byte_walk);
    EXPECT_EQ(use_kernel_named(kernel_name(each)), std::nullopt);
    EXPECT_EQ(kernel_in_use(), each);
  }
  for (const char* name : {"avx9", "", "byte_walk", "SSE2"}) {
    SCOPED_TRACE(name);
    use_kernel(kernel::byte_walk);
    EXPECT_NE(use_kernel_named(name), std::nullopt);
    EXPECT_EQ(kernel_in_use(), widest_kernel());
  }
}

// The streaming tests run on every kernel this processor has: each must
// give exactly what the whole-text rules give.
class table_writer_on : public testing::TestWithParam<kernel> {
 protected:
  void SetUp() override { use_kernel(GetParam()); }
  void TearDown() override { use_kernel(widest_kernel()); }
};

INSTANTIATE_TEST_SUITE_P(kernels, table_writer_on, testing::ValuesIn(available_kernels()),
                         [](const testing::TestParamInfo<kernel>& param) {
                           return std::string(kernel_name(param.param));
                         });

TEST_P(table_writer_on, matches_the_whole_text_at_every_chunk_size) {
  for (const table_case& c : table_cases) {
    for (size_t chunk = 1; chunk <= c.input.size() + 1; ++chunk) {
      SCOPED_TRACE(c.name + ", chunk " + std::to_string(chunk));
      EXPECT_EQ(stream_table(c.input, c.separator, chunk, c.encoding), c.table);
    }
  }
}

// The converter works on blocks of 64 bytes: every case again with its bytes
// moved across block boundaries, fed whole and in pieces that split blocks.
TEST_P(table_writer_on, matches_the_whole_text_across_block_boundaries) {
  for (const table_case& c : table_cases) {
    for (size_t shift = 0; shift <= 130; ++shift) {
      const bool in_utf16 = c.encoding == utf16le || c.encoding == utf16be;
      const std::string input =
          (in_utf16 ? utf16(std::u16string(shift, u'x'), c.encoding) : std::string(shift, 'x')) +
          c.input;
      const std::string expected = table_from_whole_text(input, c.separator, c.encoding);
      for (size_t chunk : {size_t{1}, size_t{63}, size_t{65}, size_t{200}}) {
        SCOPED_TRACE(c.name + ", shift " + std::to_string(shift) + ", chunk " +
                     std::to_string(chunk));
        ASSERT_EQ(stream_table(input, c.separator, chunk, c.encoding), expected);
      }
    }
  }
}

// Code units that matter in UTF-16: ASCII that splits and quotes, 中, ，,
// U+3000, the mark, the two halves of a surrogate pair, U+0000.
const std::u16string random_units = u"ab|,\" \r\n\t\x4E2D\xFF0C\x3000\xFEFF\xD83D\xDE00\0"s;

// GBK's bytes that matter and pieces of UTF-8 sequences (中, ，, U+3000, the mark).
const std::string random_alphabet = "ab|,\" \r\n\x81\xA1\xA3\xAC\0\xE4\xB8\xAD\xEF\xBC\x8C\xE3\x80\xBB\xBF"s;
const std::string random_separators[] = {
    "|",  ",",      "",   " ",    "::",     "\xA3\xAC",     "|\x81",     "\r",
    "\n", "\r\n",   "a|b", "\xA1\xA1", "\x81",   "\"",           "ab\"|",     "\xEF\xBC\x8C",
    "\xB8", "\xE4",  "\xAD|", "\xE3\x80\x80", "\xE4\xB8\xAD\xE4", "|||", "a|a", "ab|ab|ab|a"};

const input_encoding all_encodings[] = {gbk, utf8, utf16le, utf16be};

// Random bytes of the alphabet, or in UTF-16 random code units, now and then
// with half a unit at the end.
std::string random_text(std::mt19937& random, size_t size, input_encoding encoding = gbk) {
  if (encoding == utf16le || encoding == utf16be) {
    std::u16string units(size / 2, u' ');
    for (char16_t& unit : units) unit = random_units[random() % random_units.size()];
    return utf16(units, encoding) + (random() % 8 == 0 ? "x" : "");
  }
  std::string text(size, ' ');
  for (char& byte : text) byte = random_alphabet[random() % random_alphabet.size()];
  return text;
}

const line_end all_line_ends[] = {line_end::crlf, line_end::lf, line_end::cr};

// Random texts over the bytes that matter, random separators and chunk sizes.
// Every line end is tried on every input: the writer cuts where it is told.
TEST_P(table_writer_on, matches_the_whole_text_on_random_inputs) {
  std::mt19937 random(20261211);
  for (int round = 0; round < 6000; ++round) {
    const input_encoding encoding = all_encodings[round % 4];
    const std::string input = random_text(random, random() % 40, encoding);
    const std::string& separator = random_separators[random() % std::size(random_separators)];
    const size_t chunk = 1 + random() % 9;
    const line_end breaks = all_line_ends[random() % 3];
    SCOPED_TRACE(testing::Message() << "round " << round << ", chunk " << chunk);
    ASSERT_EQ(stream_table(input, separator, chunk, encoding, breaks),
              table_from_whole_text(input, separator, encoding, breaks));
  }
}

// Long random texts, each cut into chunks of changing sizes, so that blocks
// are put together from several chunks and fields span many blocks.
TEST_P(table_writer_on, matches_the_whole_text_on_long_random_inputs) {
  std::mt19937 random(1212);
  for (int round = 0; round < 600; ++round) {
    std::string input = random_text(random, random() % 3000);
    if (round % 2) std::erase(input, '\0');
    const std::string& separator = random_separators[random() % std::size(random_separators)];
    const size_t largest_chunk = 1 + random() % 400;
    const input_encoding encoding = round % 4 < 2 ? utf8 : gbk;
    const line_end breaks = all_line_ends[random() % 3];
    SCOPED_TRACE(testing::Message() << "round " << round << ", chunks up to " << largest_chunk);
    std::string table;
    table_writer writer = writer_into(table, separator, encoding, breaks);
    for (size_t at = 0, chunk; at < input.size(); at += chunk) {
      chunk = 1 + random() % largest_chunk;
      ASSERT_TRUE(writer.write(std::string_view(input).substr(at, chunk)));
    }
    ASSERT_TRUE(writer.finish());
    ASSERT_EQ(table, table_from_whole_text(input, separator, encoding, breaks));
  }
}

// A field that starts right after a block (or after the 64 blocks converted
// at a time) is found from the next one. Such a field that runs on over
// plain blocks and only then needs quotes is quoted from its start; one that
// ends at once at a line break takes back the "," before it.
TEST_P(table_writer_on, mends_a_field_that_starts_right_after_a_block) {
  for (size_t block_end : {size_t{64}, size_t{128}, size_t{4096}}) {
    for (const std::string token : {"|", "\r\n"}) {
      for (size_t field_length : {0, 1, 70, 5000}) {
        for (const std::string last : {"", ",", "\""}) {
          for (size_t moved = 0; moved < 3; ++moved) {
            const size_t field_start = block_end + moved - 1;
            const std::string input = std::string(field_start - token.size(), 'a') + token +
                                      std::string(field_length, 'b') + last + "\r\nz";
            SCOPED_TRACE(testing::Message() << "field at " << field_start << ", " << field_length
                                            << " bytes, ending " << last);
            for (size_t chunk : {input.size(), size_t{100}})
              ASSERT_EQ(stream_table(input, "|", chunk), table_from_whole_text(input, "|"));
          }
        }
      }
    }
  }
}

// Told to cut at LF, the writer says whether the text has a CR LF after all.
TEST_P(table_writer_on, tells_when_a_text_cut_at_lf_holds_a_cr_lf) {
  std::mt19937 random(77);
  for (int round = 0; round < 3000; ++round) {
    const input_encoding encoding = all_encodings[round % 4];
    const std::string input = random_text(random, random() % 60, encoding);
    SCOPED_TRACE(testing::Message() << "round " << round);
    std::string table;
    table_writer writer = writer_into(table, "|", encoding, line_end::lf);
    for (size_t at = 0, chunk; at < input.size(); at += chunk) {
      chunk = 1 + random() % 7;
      writer.write(std::string_view(input).substr(at, chunk));
    }
    writer.finish();
    const std::string text = reference::text_of(input, encoding);
    ASSERT_EQ(writer.line_end_disproved(),
              reference::line_breaks_in(text, walk_of(encoding)).crlf);
  }
}

TEST(line_end_detector, decides_as_the_whole_text_at_every_chunk_size) {
  std::mt19937 random(5);
  for (int round = 0; round < 3000; ++round) {
    const input_encoding encoding = round % 2 ? utf8 : gbk;
    const std::string input = random_text(random, random() % 50, encoding);
    const size_t chunk = 1 + random() % 20;
    SCOPED_TRACE(testing::Message() << "round " << round << ", chunk " << chunk);
    line_end_detector detector(walk_of(encoding));
    for (size_t at = 0; at < input.size(); at += chunk)
      detector.feed(std::string_view(input).substr(at, chunk));
    ASSERT_EQ(detector.decision(), decided_line_end(input, encoding));
    ASSERT_EQ(detector.decided(),
              detector.saw_crlf() || input.find('\0') != std::string::npos);
  }
}

TEST(table_writer, stops_when_the_sink_fails) {
  int calls = 0;
  table_writer writer("|", [&](std::string_view) {
    ++calls;
    return false;
  });
  EXPECT_TRUE(writer.write("a|b\r\n"));  // still buffered
  EXPECT_FALSE(writer.finish());
  EXPECT_FALSE(writer.write("c\r\n"));
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(calls, 1);
}

TEST_P(table_writer_on, quotes_a_field_longer_than_its_buffer) {
  // The quote at the end of the field is seen long after its start went by.
  const std::string field = std::string(3 << 20, '\xB0') + "\"";
  const std::string input = "a|" + field + "|b\r\n" + field + "\r\n";
  for (size_t chunk : {size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(stream_table(input, "|", chunk), table_from_whole_text(input, "|"));
  }
}

TEST_P(table_writer_on, keeps_memory_to_the_field_being_read) {
  // A long line of short fields goes out as it streams, before its line ends.
  std::string table;
  table_writer writer = writer_into(table, "|", gbk, line_end::crlf);
  const std::string fields(1 << 20, '|');
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(writer.write(fields));
  EXPECT_GE(table.size(), 3u << 20);
  ASSERT_TRUE(writer.finish());
  EXPECT_EQ(table, std::string((4u << 20) - 1, ',') + "\r\n");
}

}  // namespace
}  // namespace txt2csv

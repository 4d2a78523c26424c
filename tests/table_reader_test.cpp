/*
 * Checks table_reader by writing rows as a table with the reference field writer and reading them
 * back in chunks of many sizes. The reader hands each field to a sink with a flag telling whether
 * it ends its row, and the sink returns whether to go on; read_in_chunks rebuilds the rows from
 * those calls and takes the encoding the reader settled on. Other tests cover the byte-order mark,
 * rows left open at the end, the field length limit and a refusing sink.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convert/table.h"
#include "convert/table_reader.h"
#include "table_reference.h"

namespace txt2csv {
namespace {

using namespace std::string_literals;
using rows = std::vector<std::vector<std::string>>;

const std::string mark = "\xEF\xBB\xBF";

// The table of the rows, by the table's rules.
std::string table_of(const rows& fields) {
  // Every row, the last included, ends in row_break, and no rows give an empty string.
  std::string table;
  for (const auto& row : fields) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) table += field_delimiter;
      reference::append_csv_field(table, row[i]);
    }
    table += row_break;
  }
  return table;
}

struct read_table {
  rows fields;
  std::optional<text_encoding> encoding;
};

// Reads the table in chunks of `chunk` bytes.
read_table read_in_chunks(std::string_view table, size_t chunk, size_t field_limit = 1000,
                          std::optional<text_encoding> known = std::nullopt) {
  read_table result;
  bool row_open = false;
  table_reader reader(
      [&](std::string_view field, bool ends_row) {
        // A new row is opened on the first field and on each field after one that ended its row.
        if (!row_open) result.fields.emplace_back();
        result.fields.back().emplace_back(field);
        row_open = !ends_row;
        return true;
      },
      field_limit, known);
  for (size_t at = 0; at < table.size(); at += chunk)
    EXPECT_TRUE(reader.write(table.substr(at, chunk)));
  EXPECT_TRUE(reader.finish());
  result.encoding = reader.encoding();
  return result;
}

// append_csv_field doubles each quote byte, even one right after a GBK lead byte such as 0x81, so
// the GBK case checks that the reader gives those fields back byte for byte.
const struct {
  const char* name;
  rows fields;
} row_cases[] = {
    {"plain fields", {{"a", "b", "c"}, {"d"}}},
    {"empty fields and rows", {{"", "a", "", ""}, {""}, {""}, {"b", ""}}},
    {"quotes, commas and line breaks inside", {{"say \"hi\"", "x,y", "a\r\nb", "\r", "\n"}}},
    {"quote alone and doubled", {{"\"", "\"\"", "a\""}, {"\"a"}}},
    {"GBK bytes whose second byte is a quote or comma", {{"\x81\"", "\x81,", "\xD6\xD0"}}},
    {"no rows", {}},
};

TEST(table_reader, gives_back_the_rows_at_every_chunk_size) {
  for (const auto& c : row_cases) {
    const std::string table = table_of(c.fields);
    // Going to one past the table's size includes reading it in a single write, and runs once even
    // for the empty table.
    for (size_t chunk = 1; chunk <= table.size() + 1; ++chunk) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      read_table read = read_in_chunks(table, chunk);
      EXPECT_EQ(read.fields, c.fields);
      // Without the mark the reader reports GBK; with it, UTF-8, and the mark is not part of the
      // first field.
      EXPECT_EQ(read.encoding, text_encoding::gbk);
      read = read_in_chunks(mark + table, chunk);
      EXPECT_EQ(read.fields, c.fields);
      EXPECT_EQ(read.encoding, text_encoding::utf8);
    }
  }
}

TEST(table_reader, tells_the_encoding_by_the_mark_unless_told) {
  const struct {
    const char* name;
    std::string table;
    std::optional<text_encoding> known;
    rows fields;
    text_encoding encoding;
  } cases[] = {
      {"mark", mark + "a\r\n", std::nullopt, {{"a"}}, text_encoding::utf8},
      {"mark alone", mark, std::nullopt, {}, text_encoding::utf8},
      {"part of a mark is GBK text", "\xEF\xBB\r\n", std::nullopt, {{"\xEF\xBB"}},
       text_encoding::gbk},
      {"part of a mark at the end", "\xEF", std::nullopt, {{"\xEF"}}, text_encoding::gbk},
      {"a GBK table keeps a mark's bytes", mark + "a\r\n", text_encoding::gbk,
       {{mark + "a"}}, text_encoding::gbk},
      {"a UTF-8 table drops its mark", mark + "a\r\n", text_encoding::utf8, {{"a"}},
       text_encoding::utf8},
      {"the mark only at the start", mark + mark + "\r\n", std::nullopt, {{mark}},
       text_encoding::utf8},
  };
  for (const auto& c : cases) {
    // Chunks of 1 and 2 split the three-byte mark across writes; 100 holds each table whole.
    for (size_t chunk : {1, 2, 100}) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      read_table read = read_in_chunks(c.table, chunk, 1000, c.known);
      EXPECT_EQ(read.fields, c.fields);
      EXPECT_EQ(read.encoding, c.encoding);
    }
  }
}

TEST(table_reader, ends_a_row_the_table_leaves_open) {
  EXPECT_EQ(read_in_chunks("a,b", 1).fields, (rows{{"a", "b"}}));
  EXPECT_EQ(read_in_chunks("a,", 1).fields, (rows{{"a", ""}}));
  EXPECT_EQ(read_in_chunks("\"a\"\"", 2).fields, (rows{{"a\""}}));
  // A lone CR at the end ends the row without joining the field.
  EXPECT_EQ(read_in_chunks("a\r", 1).fields, (rows{{"a"}}));
}

TEST(table_reader, cuts_fields_longer_than_the_limit) {
  const std::string longer(50, 'x');
  const std::string table = table_of({{longer, "ab"}, {"\"" + longer + "\""}});
  for (size_t chunk : {1, 7, 1000}) {
    SCOPED_TRACE(chunk);
    // The limit counts unquoted bytes: the second field is a quote, 50 x's and a quote, 52 bytes,
    // cut to a quote and 9 x's.
    EXPECT_EQ(read_in_chunks(table, chunk, 10).fields,
              (rows{{std::string(10, 'x'), "ab"}, {"\"" + std::string(9, 'x')}}));
  }
}

TEST(table_reader, stops_when_the_sink_refuses) {
  int fields = 0;
  table_reader reader(
      [&](std::string_view, bool) {
        ++fields;
        return false;
      },
      1000);
  EXPECT_FALSE(reader.write("a,b,c\r\n"));
  EXPECT_FALSE(reader.write("d\r\n"));
  EXPECT_FALSE(reader.finish());
  // After the sink's first refusal the reader calls it no more, and every later write and finish
  // fails.
  EXPECT_EQ(fields, 1);
}

// Random rows over the bytes that matter, read back in random chunks.
TEST(table_reader, gives_back_random_rows) {
  // A fixed seed gives the same rows and chunk sizes on every run.
  std::mt19937 random(4242);
  const std::string alphabet = "a,\"\r\n\x81\xEF\xBB\xBF "s;
  for (int round = 0; round < 2000; ++round) {
    rows fields(random() % 5);
    for (auto& row : fields) {
      // Each row gets at least one field, since an empty row's line break reads back as one empty
      // field.
      row.resize(1 + random() % 4);
      for (std::string& field : row) {
        field.resize(random() % 6);
        for (char& byte : field) byte = alphabet[random() % alphabet.size()];
      }
    }
    // The leading mark makes the reader take UTF-8 and drop it, so fields that begin with the
    // mark's own bytes must still come back whole.
    const std::string table = mark + table_of(fields);
    const size_t largest_chunk = 1 + random() % 12;
    SCOPED_TRACE(testing::Message() << "round " << round);
    rows read;
    bool row_open = false;
    table_reader reader(
        [&](std::string_view field, bool ends_row) {
          if (!row_open) read.emplace_back();
          read.back().emplace_back(field);
          row_open = !ends_row;
          return true;
        },
        1000);
    for (size_t at = 0, chunk; at < table.size(); at += chunk) {
      chunk = 1 + random() % largest_chunk;
      ASSERT_TRUE(reader.write(std::string_view(table).substr(at, chunk)));
    }
    ASSERT_TRUE(reader.finish());
    ASSERT_EQ(read, fields);
  }
}

}  // namespace
}  // namespace txt2csv

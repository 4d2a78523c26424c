#include "window/uri_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace txt2csv {
namespace {

using files = std::vector<std::string>;

TEST(files_in_uri_list, decodes_file_uris_of_this_computer_into_their_bytes) {
  const struct {
    std::string list;
    files expected;
  } cases[] = {
      {"file:///tmp/a.txt\r\n", {"/tmp/a.txt"}},
      {"file:///tmp/a.txt\r\nfile:///tmp/b.txt", {"/tmp/a.txt", "/tmp/b.txt"}},
      // FLTK hands over the lines with LF alone.
      {"file:///tmp/a.txt\nfile:///tmp/b.txt\n", {"/tmp/a.txt", "/tmp/b.txt"}},
      {"file:///tmp/a%20b%25.txt", {"/tmp/a b%.txt"}},
      // UTF-8 and GBK names alike: the bytes of the name, whatever they are.
      {"file:///tmp/%E5%AF%B9%E8%B4%A6.txt", {"/tmp/\xE5\xAF\xB9\xE8\xB4\xA6.txt"}},
      {"file:///tmp/%b6%d4.txt", {"/tmp/\xB6\xD4.txt"}},
      {"file:///tmp/%ZZ%4", {"/tmp/%ZZ%4"}},  // no escapes
      {"file://localhost/tmp/a.txt", {"/tmp/a.txt"}},
      {"FILE://LocalHost/tmp/a.txt", {"/tmp/a.txt"}},
      {"file:/tmp/a.txt", {"/tmp/a.txt"}},
      {"file:///tmp/folder/", {"/tmp/folder"}},
      {"file:///", {"/"}},
      // Plain text of a path a line, as some sources offer.
      {"/tmp/a b.txt\n/tmp/c%20.txt", {"/tmp/a b.txt", "/tmp/c%20.txt"}},
      // Comments and empty lines are no items.
      {"# from a file manager\r\n\r\nfile:///tmp/a.txt\r\n\r\n", {"/tmp/a.txt"}},
      {"", {}},
      // What names no file here is kept as written.
      {"https://example.com/a.txt", {"https://example.com/a.txt"}},
      {"file://server/share/a.txt", {"file://server/share/a.txt"}},
      {"file://localhost.example/a.txt", {"file://localhost.example/a.txt"}},
      {"file:///tmp/a%00b.txt", {"file:///tmp/a%00b.txt"}},
      {"file:a.txt", {"file:a.txt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(files_in_uri_list(c.list), c.expected) << c.list;
}

}  // namespace
}  // namespace txt2csv

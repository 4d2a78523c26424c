#include "window/uri_list.h"

#include <algorithm>
#include <optional>

#include "primitives/text.h"

namespace txt2csv {

namespace {

std::optional<int> hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return std::nullopt;
}

// The bytes the escapes stand for; a '%' that starts none stays.
std::string decoded(std::string_view escaped) {
  std::string bytes;
  for (std::size_t at = 0; at < escaped.size(); ++at) {
    if (escaped[at] == '%' && at + 2 < escaped.size()) {
      const std::optional<int> high = hex_value(escaped[at + 1]);
      const std::optional<int> low = hex_value(escaped[at + 2]);
      if (high && low) {
        bytes += static_cast<char>(*high * 16 + *low);
        at += 2;
        continue;
      }
    }
    bytes += escaped[at];
  }
  return bytes;
}

// The path a file URI of this computer names; none for any other item.
std::optional<std::string> local_path(std::string_view item) {
  if (!equal_ignoring_ascii_case(item.substr(0, 5), "file:")) return std::nullopt;
  std::string_view rest = item.substr(5);
  if (rest.starts_with("//")) {
    // file://host/path, the host empty or localhost for this computer.
    rest.remove_prefix(2);
    const std::size_t path_start = std::min(rest.find('/'), rest.size());
    const std::string_view host = rest.substr(0, path_start);
    if (!host.empty() && !equal_ignoring_ascii_case(host, "localhost")) return std::nullopt;
    rest.remove_prefix(path_start);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path = decoded(rest);
  // No name holds a NUL.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // A folder's URI may end in a slash; its name does not.
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

}  // namespace

std::vector<std::string> files_in_uri_list(std::string_view list) {
  std::vector<std::string> files;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find('\n'), list.size());
    std::string_view line = list.substr(0, end);
    list.remove_prefix(std::min(end + 1, list.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('/'))
      files.emplace_back(line);
    else
      files.push_back(local_path(line).value_or(std::string(line)));
  }
  return files;
}

}  // namespace txt2csv

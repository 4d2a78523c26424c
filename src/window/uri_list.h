// The files dropped on a window on X, as the drag's source offers them: a
// URI list (text/uri-list), or plain text of a path a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace txt2csv {

// The items of the list in order, each as a name of the file system. A file
// URI of this computer is the path it names, its escapes (%20) decoded into
// the bytes they stand for; a path is taken as it stands. Anything else (a
// link to a web page, a file of another computer) is kept as it is written,
// which names no file here. Lines end in CR LF or LF; an empty line and a
// comment (#) are no items.
std::vector<std::string> files_in_uri_list(std::string_view list);

}  // namespace txt2csv

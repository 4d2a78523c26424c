// On POSIX systems arguments are bytes: paths are taken exactly as given.
#include <unistd.h>

#include "cli/cli.h"

namespace txt2csv {

path path_from_argument(std::string_view argument) { return path(std::string(argument)); }

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace txt2csv

int main(int argc, char** argv) {
  return txt2csv::run_command_line(std::vector<std::string>(argv + 1, argv + argc));
}

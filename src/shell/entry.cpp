// The program's entry, the same for every toolkit: the shell carries it from
// here to its end.
#include <new>

#include "convert/kernels.h"
#include "shell/shell.h"
#include "window/main_window.h"

namespace txt2csv {

namespace {

// The program keeps nothing that needs releasing at its end.
void program_exit_routine() {}

}  // namespace

void run_program() {
  use_kernel_from_environment();  // a window has no standard error to say it was refused on
  try {
    start_shell();
    register_exit_routine(program_exit_routine);
    load_window(main_window_number);
    end_program(run_message_loop());
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
  }
}

}  // namespace txt2csv

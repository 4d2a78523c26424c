// Where Windows starts the program (entry.cpp holds its steps).
#include <windows.h>

#include "shell/shell.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { txt2csv::run_program(); }

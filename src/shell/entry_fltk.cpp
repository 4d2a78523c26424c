// Where the system starts the program (entry.cpp holds its steps).
#include "shell/shell.h"

int main() { txt2csv::run_program(); }

// Another program for the tests of a conversion ended part-way: waits until a
// temporary file (*.tmp) in FOLDER has grown to SIZE bytes, then ends the
// converting process with TerminateProcess, as the task manager does, and
// waits until it is gone. The process is the one of PID, or one started here
// in FOLDER from the rest of the command line.
// Usage: end_part_way FOLDER SIZE PID
//        end_part_way FOLDER SIZE start PROGRAM [ARGUMENT...]
// It prints "watching" once it watches the folder, so that a test can start
// the conversion only then.
// Exit status: 0 ended part-way (the file's name and size are printed), 1 the
// process ended first or the file did not grow within a minute, 2 a usage error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct temporary_file {
  std::wstring name;
  unsigned long long size = 0;
};

// The largest *.tmp file in the folder, if there is one.
bool largest_temporary(const std::wstring& folder, temporary_file& largest) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  largest = {};
  do {
    unsigned long long size =
        (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (size >= largest.size) largest = {found.cFileName, size};
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

HANDLE start(const std::wstring& folder, int argc, wchar_t** argv) {
  std::wstring command;
  for (int i = 0; i < argc; ++i) command += (i ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &started))
    return nullptr;
  CloseHandle(started.hThread);
  return started.hProcess;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4 || (std::wcscmp(argv[3], L"start") == 0 && argc < 5)) return 2;
  const std::wstring folder = argv[1];
  const unsigned long long wanted = std::wcstoull(argv[2], nullptr, 10);
  HANDLE process = std::wcscmp(argv[3], L"start") == 0
                       ? start(folder, argc - 4, argv + 4)
                       : OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
  if (!process) {
    std::printf("no process to end: error %lu\n", GetLastError());
    return 1;
  }
  std::printf("watching\n");
  std::fflush(stdout);
  temporary_file seen;
  const ULONGLONG until = GetTickCount64() + 60000;
  while (!largest_temporary(folder, seen) || seen.size < wanted) {
    if (WaitForSingleObject(process, 1) == WAIT_OBJECT_0) {
      std::printf("the process ended before a temporary file of %llu bytes was seen\n", wanted);
      return 1;
    }
    if (GetTickCount64() > until) {
      std::printf("no temporary file grew to %llu bytes within a minute\n", wanted);
      return 1;
    }
  }
  TerminateProcess(process, 1);
  WaitForSingleObject(process, 30000);
  std::printf("ended it at %ls, %llu bytes\n", seen.name.c_str(), seen.size);
  return 0;
}

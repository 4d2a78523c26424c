/*
 * Tests the Windows side of the file primitives: existence checked as a directory search matches
 * it, directory checks, case-insensitive name comparison, the UTF-16 name limit, wide names turned
 * into UTF-8, the sharing an input allows, and whole-file replacement. held_file starts
 * hold_file.exe from the test program's directory and talks to it through two named manual-reset
 * events: it waits until the helper signals ready or exits, and on destruction signals release and
 * waits for the helper to end. Cases that read the old file back first drop any holder, because a
 * holder may refuse sharing.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "primitives/code_page.h"
#include "primitives/files.h"
#include "scratch_directory.h"

namespace txt2csv {
namespace {

using namespace std::string_literals;
using testing_support::file_contents;
using testing_support::put_file;
using testing_support::scratch_directory;

// GetModuleFileNameW with no module handle gives this test program's own path, whose directory
// holds the helper.
path beside_this_program(const wchar_t* name) {
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  return path(own).parent_path() / name;
}

// Another process that holds a file open with the given access and sharing
// for as long as this object lives.
class held_file {
 public:
  held_file(const path& name, const wchar_t* access, const wchar_t* share) {
    // The process number separates concurrent test runs, and the serial separates holders within
    // one run, so each holder's events have names of their own.
    static int serial = 0;
    std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(serial++);
    std::wstring ready_name = L"txt2csv-test-ready-" + tag;
    std::wstring release_name = L"txt2csv-test-release-" + tag;
    // TRUE makes the event manual-reset and FALSE leaves it unsignaled; the name lets the helper
    // open the same event.
    ready_ = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    release_ = CreateEventW(nullptr, TRUE, FALSE, release_name.c_str());
    // The program and the file are quoted because they may contain spaces; access, share and the
    // event names are single words.
    std::wstring command = L"\"" + beside_this_program(L"hold_file.exe").wstring() + L"\" \"" +
                           name.wstring() + L"\" " + access + L" " + share + L" " + ready_name +
                           L" " + release_name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Handles are not inherited (FALSE); the helper finds the events by their names instead.
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process_));
    // Only the process handle is used, so the thread handle is closed at once.
    CloseHandle(process_.hThread);
    HANDLE waited[] = {ready_, process_.hProcess};
    // WAIT_OBJECT_0 means ready; the helper exiting first gives WAIT_OBJECT_0 + 1, and 30 seconds
    // without either gives WAIT_TIMEOUT, both of which fail the check.
    EXPECT_EQ(WaitForMultipleObjects(2, waited, FALSE, 30000), WAIT_OBJECT_0)
        << "the holder could not open the file";
  }
  ~held_file() {
    // Release, then wait for the helper to end, so the file is closed before the test goes on.
    SetEvent(release_);
    WaitForSingleObject(process_.hProcess, 30000);
    CloseHandle(process_.hProcess);
    CloseHandle(ready_);
    CloseHandle(release_);
  }

 private:
  HANDLE ready_;
  HANDLE release_;
  PROCESS_INFORMATION process_{};
};

TEST(file_exists, matches_as_the_directory_search_does) {
  scratch_directory dir;
  put_file(dir / "1.txt", "x");
  std::filesystem::create_directory(dir / "sub");
  EXPECT_TRUE(file_exists(dir / "1.txt"));
  EXPECT_TRUE(file_exists(dir / "sub"));
  // ? and * match as in a directory search, so a pattern that matches an existing name counts as
  // existing.
  EXPECT_TRUE(file_exists(dir / "1.t?t"));
  EXPECT_TRUE(file_exists(dir / "*.txt"));
  EXPECT_FALSE(file_exists(dir / "2.txt"));
  EXPECT_FALSE(file_exists(dir / "none" / "1.txt"));
  EXPECT_FALSE(file_exists(""));
}

TEST(names_directory, tells_directories_from_files) {
  scratch_directory dir;
  put_file(dir / "1.txt", "x");
  std::filesystem::create_directory(dir / "sub");
  EXPECT_TRUE(names_directory(dir / "sub"));
  EXPECT_FALSE(names_directory(dir / "1.txt"));
  EXPECT_FALSE(names_directory(dir / "none"));
  EXPECT_FALSE(names_directory(""));
}

TEST(same_file_name, ignores_letter_case_as_the_file_system_does) {
  // The names differ only in letter case, in both the directory and the file name.
  EXPECT_TRUE(same_file_name(L"C:\\d\\Report.csv", L"c:\\D\\report.CSV"));
  EXPECT_TRUE(same_file_name(L"C:\\\x5BF9\x8D26.csv", L"C:\\\x5BF9\x8D26.csv"));  // 对账
  EXPECT_FALSE(same_file_name(L"C:\\d\\report.csv", L"C:\\d\\report2.csv"));
}

// Windows' file systems take names of up to 255 UTF-16 units.
TEST(name_fits, within_the_file_systems_limits) {
  scratch_directory dir;
  EXPECT_TRUE(name_fits(dir.path() / std::wstring(255, L'n')));
  EXPECT_FALSE(name_fits(dir.path() / std::wstring(256, L'n')));
  // 80 CJK characters are 80 UTF-16 units, within 255, though 240 bytes in UTF-8; the limit counts
  // units.
  EXPECT_TRUE(name_fits(dir.path() / std::wstring(80, L'\x4E2D')));  // 中
}

TEST(utf8_from_path, takes_the_wide_name) {
  EXPECT_EQ(utf8_from_path(path(L"\x5BF9\x8D26.txt")), "\xE5\xAF\xB9\xE8\xB4\xA6.txt");  // 对账
  // This Hangul character is missing from GBK; a wide name is turned into UTF-8 directly, with no
  // code page involved.
  EXPECT_EQ(utf8_from_path(path(L"\xD45C.txt")), "\xED\x91\x9C.txt");  // 표
}

TEST(input_file, shares_reading_only) {
  scratch_directory dir;
  const std::string contents = "a|b\0c\r\n\xD6\xD0"s;
  put_file(dir / "1.txt", contents);
  std::filesystem::create_directory(dir / "dir.txt");
  {
    // Another reader that shares reading leaves the file readable.
    held_file reader(dir / "1.txt", L"read", L"read");
    EXPECT_EQ(read_whole_file(dir / "1.txt"), contents);
  }
  {
    // A holder that writes and shares only writing makes the input refused, with a failure text
    // that names the cause.
    held_file writer(dir / "1.txt", L"write", L"write");
    input_file refused(dir / "1.txt");
    EXPECT_EQ(refused.status(), open_status::unreadable);
    EXPECT_EQ(refused.failure(), "another program holds it open");
  }
  EXPECT_EQ(input_file(dir / "dir.txt").status(), open_status::unreadable);
  EXPECT_EQ(input_file(dir / "none.txt").status(), open_status::missing);
  EXPECT_EQ(input_file(dir / "none" / "1.txt").status(), open_status::missing);
  // Once the holders are gone the file reads as before.
  EXPECT_EQ(read_whole_file(dir / "1.txt"), contents);
}

TEST(write_whole_file, replaces_the_old_contents_whole) {
  scratch_directory dir;
  put_file(dir / "1.csv", "an older and much longer table\r\n");
  EXPECT_TRUE(write_whole_file(dir / "1.csv", {"a,b", "", "\r\n"}));
  EXPECT_EQ(file_contents(dir / "1.csv"), "a,b\r\n");
  EXPECT_TRUE(write_whole_file(dir / "1.csv", {"", ""}));
  EXPECT_EQ(file_contents(dir / "1.csv"), "");
  // Only 1.csv remains: no temporary name is left.
  EXPECT_EQ(dir.names(), (std::set<std::string>{"1.csv"}));
}

// Every refusal leaves the old table and no temporary file.
TEST(write_whole_file, refused_replacement_keeps_the_old_file) {
  const struct {
    const char* name;
    const wchar_t* access;  // of the other program; none: no other program
    const wchar_t* share;
    bool read_only;
    const char* target;
  } cases[] = {
      {"held open for reading, sharing reading", L"read", L"read", false, "1.csv"},
      {"held open for reading, sharing everything", L"read", L"write", false, "1.csv"},
      {"held open for writing", L"write", L"none", false, "1.csv"},
      {"read-only", nullptr, nullptr, true, "1.csv"},
      {"a directory of that name", nullptr, nullptr, false, "sub"},
      {"its directory is missing", nullptr, nullptr, false, "none\\1.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    put_file(dir / "1.csv", "old,table\r\n");
    std::filesystem::create_directory(dir / "sub");
    // The read-only attribute is cleared again at the end of each case, before the scratch
    // directory is cleaned up.
    if (c.read_only) SetFileAttributesW((dir / "1.csv").c_str(), FILE_ATTRIBUTE_READONLY);
    // A holder exists only for cases with an access, and it is reset before the old table is read
    // back, since a holder that shares nothing would refuse that read too.
    std::optional<held_file> other;
    if (c.access) other.emplace(dir / "1.csv", c.access, c.share);
    // The names are taken after arranging, so a leftover temporary file would show in the
    // comparison.
    const std::set<std::string> before = dir.names();
    EXPECT_FALSE(write_whole_file(dir / c.target, {"new,table\r\n"}));
    other.reset();
    EXPECT_EQ(file_contents(dir / "1.csv"), "old,table\r\n");
    EXPECT_EQ(dir.names(), before);
    SetFileAttributesW((dir / "1.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(output_file, restart_takes_back_what_was_written) {
  scratch_directory dir;
  put_file(dir / "1.csv", "old");
  output_file output = output_file::replacing(dir / "1.csv");
  // A file output can restart; standard output cannot, as checked at the end.
  ASSERT_TRUE(output.can_restart());
  EXPECT_TRUE(output.write("a first try that turned out wrong"));
  EXPECT_TRUE(output.restart());
  EXPECT_TRUE(output.write("new"));
  EXPECT_TRUE(output.commit());
  EXPECT_EQ(file_contents(dir / "1.csv"), "new");
  EXPECT_FALSE(output_file::standard_output().can_restart());
}

}  // namespace
}  // namespace txt2csv

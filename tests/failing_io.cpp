// A fault injector for the file layer, loaded into a program under test with
// LD_PRELOAD. TXT2CSV_FAULT chooses the faults for the whole run, separated by
// commas, each kind once; they strike regular files only, so pipes and
// terminals work as usual:
//   write:N:ERRNO  writes succeed for N bytes in all, the last of them short,
//                  then fail with ERRNO (a disk that fills up: ENOSPC)
//   read:N:ERRNO   the same for reads
//   fsync:ERRNO    fsync fails
//   close:ERRNO    closing a file opened for writing fails; as on Linux, the
//                  descriptor is released all the same
//   rename:ERRNO   rename fails
//   killed_at_rename  no failure: the process is killed outright (SIGKILL)
//                  just before it renames a file
//   tmpfile:ERRNO  opening an unnamed file (O_TMPFILE) fails, as on a file
//                  system without them (EOPNOTSUPP)
//   link:ERRNO     linkat fails
//   thread:ERRNO   no thread can be started (pthread_create fails)
//   short:N        no failure: every read and write moves at most N bytes
//   interrupt      no failure: every other read and write is interrupted by a
//                  signal (EINTR) before it moves a byte
//   slow_disk:N    no failure: writes go to the system's cache at once, but
//                  waiting for them to reach the disk (fsync, sync_file_range
//                  with SYNC_FILE_RANGE_WAIT_AFTER) takes as long as writing
//                  them at N bytes a second (a USB stick)
// "none" is no fault: without TXT2CSV_FAULT, or with "none" alone, every call
// goes through unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

enum class fault_kind {
  none, write, read, fsync, close, rename, killed_at_rename, tmpfile, link, thread,
  short_transfers, interrupt, slow_disk, count
};

struct fault {
  fault_kind kind = fault_kind::none;
  size_t bytes = 0;
  int error = 0;
};

[[noreturn]] void refuse(const char* setting) {
  std::fprintf(stderr, "failing_io: cannot understand TXT2CSV_FAULT=%s\n", setting);
  std::abort();
}

int error_named(std::string_view name, const char* setting) {
  const struct {
    std::string_view name;
    int error;
  } errors[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},
                {"EACCES", EACCES}, {"EXDEV", EXDEV},   {"EROFS", EROFS},
                {"EAGAIN", EAGAIN}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EISDIR", EISDIR}};
  for (const auto& known : errors)
    if (known.name == name) return known.error;
  refuse(setting);
}

fault parse_one(std::string_view rest, const char* setting) {
  const struct {
    std::string_view name;
    fault_kind kind;
    bool has_bytes;
    bool has_error;
  } kinds[] = {{"write", fault_kind::write, true, true},
               {"read", fault_kind::read, true, true},
               {"fsync", fault_kind::fsync, false, true},
               {"close", fault_kind::close, false, true},
               {"rename", fault_kind::rename, false, true},
               {"killed_at_rename", fault_kind::killed_at_rename, false, false},
               {"tmpfile", fault_kind::tmpfile, false, true},
               {"link", fault_kind::link, false, true},
               {"thread", fault_kind::thread, false, true},
               {"short", fault_kind::short_transfers, true, false},
               {"interrupt", fault_kind::interrupt, false, false},
               {"slow_disk", fault_kind::slow_disk, true, false}};
  auto next_part = [&] {
    std::string_view part = rest.substr(0, rest.find(':'));
    rest.remove_prefix(std::min(rest.size(), part.size() + 1));
    return part;
  };
  std::string_view name = next_part();
  for (const auto& known : kinds) {
    if (known.name != name) continue;
    fault chosen{known.kind, 0, 0};
    if (known.has_bytes) {
      std::string_view count = next_part();
      if (count.empty() || count.find_first_not_of("0123456789") != std::string_view::npos)
        refuse(setting);
      chosen.bytes = std::strtoull(std::string(count).c_str(), nullptr, 10);
    }
    if (known.has_error) chosen.error = error_named(next_part(), setting);
    if (!rest.empty()) refuse(setting);
    return chosen;
  }
  refuse(setting);
}

struct fault_set {
  fault of_kind[static_cast<size_t>(fault_kind::count)];
};

fault_set parse(const char* setting) {
  fault_set chosen{};
  std::string_view rest = setting ? setting : "";
  while (!rest.empty()) {
    std::string_view one = rest.substr(0, rest.find(','));
    rest.remove_prefix(std::min(rest.size(), one.size() + 1));
    if (one == "none") continue;
    fault parsed = parse_one(one, setting);
    fault& slot = chosen.of_kind[static_cast<size_t>(parsed.kind)];
    if (slot.kind != fault_kind::none) refuse(setting);
    slot = parsed;
  }
  return chosen;
}

// The fault of that kind, or one of kind none.
const fault& armed(fault_kind kind) {
  static const fault_set chosen = parse(std::getenv("TXT2CSV_FAULT"));
  return chosen.of_kind[static_cast<size_t>(kind)];
}

template <typename function>
function* next_definition(const char* name) {
  return reinterpret_cast<function*>(::dlsym(RTLD_NEXT, name));
}

bool is_regular_file(int descriptor) {
  struct stat info;
  return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

bool opened_for_writing(int descriptor) {
  int flags = ::fcntl(descriptor, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// How many of `size` bytes a transfer of `kind` may move now: -1 means it
// fails with the fault's error, and errno is set.
ssize_t allowance(fault_kind kind, size_t& moved, size_t size) {
  if (armed(fault_kind::interrupt).kind != fault_kind::none) {
    static bool interrupt_next = true;
    interrupt_next = !interrupt_next;
    if (!interrupt_next) {
      errno = EINTR;
      return -1;
    }
  }
  const fault& shortening = armed(fault_kind::short_transfers);
  if (shortening.kind != fault_kind::none) size = std::min(size, shortening.bytes);
  const fault& chosen = armed(kind);
  if (chosen.kind == fault_kind::none) return static_cast<ssize_t>(size);
  if (moved >= chosen.bytes) {
    errno = chosen.error;
    return -1;
  }
  size = std::min(size, chosen.bytes - moved);
  moved += size;
  return static_cast<ssize_t>(size);
}

}  // namespace

// Bytes written to files and not yet on the slow disk.
std::atomic<std::uint64_t> not_on_disk{0};

// Waits as long as the slow disk takes to write up to `count` of those bytes.
void wait_for_disk(std::uint64_t count) {
  const fault& slow = armed(fault_kind::slow_disk);
  if (slow.kind == fault_kind::none) return;
  const std::uint64_t waiting = std::min<std::uint64_t>(count, not_on_disk.load());
  not_on_disk -= waiting;
  std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(waiting) /
                                                            static_cast<double>(slow.bytes)));
}

extern "C" ssize_t write(int descriptor, const void* data, size_t size) {
  static auto* real = next_definition<decltype(::write)>("write");
  static size_t written = 0;
  if (!is_regular_file(descriptor)) return real(descriptor, data, size);
  ssize_t allowed = allowance(fault_kind::write, written, size);
  const ssize_t result = allowed < 0 ? -1 : real(descriptor, data, static_cast<size_t>(allowed));
  if (result > 0) not_on_disk += static_cast<std::uint64_t>(result);
  return result;
}

extern "C" int sync_file_range(int descriptor, off64_t offset, off64_t count, unsigned flags) {
  static auto* real = next_definition<decltype(::sync_file_range)>("sync_file_range");
  if (flags & SYNC_FILE_RANGE_WAIT_AFTER) wait_for_disk(static_cast<std::uint64_t>(count));
  return real(descriptor, offset, count, flags);
}

extern "C" ssize_t read(int descriptor, void* data, size_t size) {
  static auto* real = next_definition<decltype(::read)>("read");
  static size_t read_so_far = 0;
  if (!is_regular_file(descriptor)) return real(descriptor, data, size);
  ssize_t allowed = allowance(fault_kind::read, read_so_far, size);
  return allowed < 0 ? -1 : real(descriptor, data, static_cast<size_t>(allowed));
}

// Whether the fault of that kind strikes now; when it does, errno is its error.
bool strikes(fault_kind kind) {
  if (armed(kind).kind == fault_kind::none) return false;
  errno = armed(kind).error;
  return true;
}

extern "C" int fsync(int descriptor) {
  static auto* real = next_definition<decltype(::fsync)>("fsync");
  if (!is_regular_file(descriptor)) return real(descriptor);
  wait_for_disk(UINT64_MAX);
  return strikes(fault_kind::fsync) ? -1 : real(descriptor);
}

extern "C" int close(int descriptor) {
  static auto* real = next_definition<decltype(::close)>("close");
  bool strikes_this = is_regular_file(descriptor) && opened_for_writing(descriptor);
  int result = real(descriptor);
  return strikes_this && strikes(fault_kind::close) ? -1 : result;
}

extern "C" int rename(const char* old_name, const char* new_name) noexcept {
  static auto* real = next_definition<decltype(::rename)>("rename");
  if (armed(fault_kind::killed_at_rename).kind != fault_kind::none) ::raise(SIGKILL);
  return strikes(fault_kind::rename) ? -1 : real(old_name, new_name);
}

extern "C" int open(const char* name, int flags, ...) {
  static auto* real = next_definition<decltype(::open)>("open");
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, mode_t);
    va_end(rest);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && strikes(fault_kind::tmpfile)) return -1;
  return real(name, flags, mode);
}

extern "C" int linkat(int old_directory, const char* old_name, int new_directory,
                      const char* new_name, int flags) noexcept {
  static auto* real = next_definition<decltype(::linkat)>("linkat");
  return strikes(fault_kind::link) ? -1
                                   : real(old_directory, old_name, new_directory, new_name, flags);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  static auto* real = next_definition<decltype(::pthread_create)>("pthread_create");
  if (armed(fault_kind::thread).kind == fault_kind::none)
    return real(thread, attributes, start, argument);
  return armed(fault_kind::thread).error;
}

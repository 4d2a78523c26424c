// Files on POSIX systems. Where Windows has sharing modes, advisory locks
// stand in: a reader takes a shared lock, so a program that holds an
// exclusive one (a writer) keeps it out; a replacement needs an exclusive
// lock on the old file, so a program that holds any lock on it keeps its file.
//
// A new table is written into an unnamed file in the target's directory
// (O_TMPFILE) and named only once it is complete, so a process that dies
// while writing it, however it dies, leaves nothing behind. Where the file
// system has no unnamed files, it is written under a temporary name, which
// SIGINT, SIGTERM and SIGHUP remove before the process ends by them.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "primitives/files.h"
#include "primitives/file_handles.h"

namespace txt2csv {

namespace {

std::string describe_errno(int error) { return std::strerror(error); }

// Not retried on EINTR: Linux has released the descriptor by then.
bool close_descriptor(int descriptor) { return ::close(descriptor) == 0; }

path temporary_name_beside(const path& target) {
  static std::atomic<unsigned> serial{0};
  std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                     std::to_string(serial++) + ".tmp";
  return target.parent_path() / name;
}

path directory_of(const path& target) {
  return target.parent_path().empty() ? path(".") : target.parent_path();
}

// The process that made `name` as a temporary name beside `target`, if it is one.
std::optional<pid_t> maker_of_temporary(const path& name, const path& target) {
  const std::string prefix = "." + target.filename().string() + ".";
  const std::string file_name = name.filename().string();
  std::string_view rest = file_name;
  if (!rest.starts_with(prefix) || !rest.ends_with(".tmp")) return std::nullopt;
  rest = rest.substr(prefix.size(), rest.size() - prefix.size() - 4);
  pid_t pid = 0;
  unsigned serial = 0;
  const char* end = rest.data() + rest.size();
  auto [after_pid, pid_error] = std::from_chars(rest.data(), end, pid);
  if (pid_error != std::errc() || pid <= 0 || after_pid == end || *after_pid != '.')
    return std::nullopt;
  auto [after_serial, serial_error] = std::from_chars(after_pid + 1, end, serial);
  if (serial_error != std::errc() || after_serial != end) return std::nullopt;
  return pid;
}

// A process killed outright between giving its finished table a temporary
// name and the rename leaves that name behind, as does one killed outright
// on a file system without unnamed files. The next table for the same
// target removes the names of processes that are gone.
void remove_abandoned_temporaries(const path& target) {
  std::error_code error;
  std::filesystem::directory_iterator entry(directory_of(target), error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::optional<pid_t> maker = maker_of_temporary(entry->path(), target);
    if (!maker || *maker == ::getpid() || ::kill(*maker, 0) == 0 || errno != ESRCH) continue;
    struct stat info;
    if (::lstat(entry->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
      ::unlink(entry->path().c_str());
  }
}

// The names of new files that are not in their place yet, where a signal
// handler can read them: fixed slots, no lock, nothing allocated.
struct pending_name {
  enum { free, filling, kept };
  std::atomic<int> state{free};
  char name[PATH_MAX];
};
pending_name pending_names[16];

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe only. The action is back to the default by now, so the
// signal raised again ends the process as soon as the handler returns, with
// the status that it would have had without the handler.
void remove_pending_and_end(int signal) {
  for (pending_name& pending : pending_names)
    if (pending.state.load() == pending_name::kept) ::unlink(pending.name);
  ::raise(signal);
}

// Only where the signal would end the process anyway: a program that ignores
// one or handles it itself (nohup, a toolkit) keeps its way.
void install_signal_handlers() {
  struct sigaction ours {};
  ours.sa_handler = remove_pending_and_end;
  ours.sa_flags = SA_RESETHAND;
  sigemptyset(&ours.sa_mask);
  for (int signal : ending_signals) sigaddset(&ours.sa_mask, signal);
  for (int signal : ending_signals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL)
      ::sigaction(signal, &ours, nullptr);
  }
}

std::string whole_name(const path& name) {
  std::error_code error;
  path whole = std::filesystem::absolute(name, error);
  return error ? std::string() : whole.string();
}

// Until forget_pending(name), a signal that ends the process removes `name`.
void note_pending(const path& name) {
  static std::once_flag handlers_installed;
  std::call_once(handlers_installed, install_signal_handlers);
  const std::string whole = whole_name(name);
  if (whole.empty() || whole.size() >= sizeof(pending_name::name)) return;  // left unguarded
  for (pending_name& pending : pending_names) {
    int expected = pending_name::free;
    if (!pending.state.compare_exchange_strong(expected, pending_name::filling)) continue;
    std::memcpy(pending.name, whole.c_str(), whole.size() + 1);
    pending.state.store(pending_name::kept);
    return;
  }
}

void forget_pending(const path& name) {
  if (name.empty()) return;
  const std::string whole = whole_name(name);
  for (pending_name& pending : pending_names)
    if (pending.state.load() == pending_name::kept && whole == pending.name)
      pending.state.store(pending_name::free);
}

// Flushes a directory's entries, so that a name given in it survives a crash.
// Not every file system can flush a directory; the name is given all the same.
void flush_directory(const path& directory) {
  int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  close_descriptor(descriptor);
}

// Gives the unnamed file open as `descriptor` the name `name`. Through
// /proc, as linking the descriptor itself (AT_EMPTY_PATH) needs a privilege.
bool link_unnamed(int descriptor, const path& name) {
  const std::string own = "/proc/self/fd/" + std::to_string(descriptor);
  if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  return errno == ENOENT && ::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Makes a new file under a temporary name beside `target` by `make(name)`,
// which fails with EEXIST when the name is taken; on success the name is in
// `made`, guarded against the ending signals.
bool under_temporary_name(const path& target, path& made, auto make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path candidate = temporary_name_beside(target);
    note_pending(candidate);
    if (make(candidate)) {
      made = candidate;
      return true;
    }
    const int error = errno;
    forget_pending(candidate);
    errno = error;
    if (error != EEXIST) return false;
  }
  return false;
}

}  // namespace

std::optional<size_t> read_from(std::intptr_t handle, char* buffer, size_t size,
                                std::string& failure) {
  for (;;) {
    ssize_t count = ::read(static_cast<int>(handle), buffer, size);
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) {
      failure = describe_errno(errno);
      return std::nullopt;
    }
  }
}

bool write_to(std::intptr_t handle, std::string_view bytes, std::string& failure) {
  while (!bytes.empty()) {
    ssize_t count = ::write(static_cast<int>(handle), bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      failure = count < 0 ? describe_errno(errno) : "nothing could be written";
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return true;
}

bool seek_to(std::intptr_t handle, std::int64_t offset, std::string& failure) {
  if (::lseek(static_cast<int>(handle), offset, SEEK_SET) == offset) return true;
  failure = describe_errno(errno);
  return false;
}

bool empty_file(std::intptr_t handle, std::string& failure) {
  if (::ftruncate(static_cast<int>(handle), 0) == 0) return seek_to(handle, 0, failure);
  failure = describe_errno(errno);
  return false;
}

void flush_behind(std::intptr_t handle, std::uint64_t settled, std::uint64_t started,
                  std::uint64_t written) {
  const int descriptor = static_cast<int>(handle);
  if (started > settled)
    ::sync_file_range(descriptor, static_cast<off_t>(settled), static_cast<off_t>(started - settled),
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                          SYNC_FILE_RANGE_WAIT_AFTER);
  ::sync_file_range(descriptor, static_cast<off_t>(started), static_cast<off_t>(written - started),
                    SYNC_FILE_RANGE_WRITE);
}

bool file_exists(const path& name) {
  struct stat info;
  return !name.empty() && ::lstat(name.c_str(), &info) == 0;
}

bool names_directory(const path& name) {
  struct stat status;
  return !name.empty() && stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool same_file_name(const path& one, const path& other) { return one == other; }

bool name_fits(const path& name) {
  const path directory = name.has_parent_path() ? name.parent_path() : path(".");
  // In bytes; a path's length counts its final NUL. No limit when none is told.
  const auto within = [&directory](size_t length, int limit_name) {
    const long limit = pathconf(directory.c_str(), limit_name);
    return limit <= 0 || length <= static_cast<size_t>(limit);
  };
  return within(name.filename().native().size(), _PC_NAME_MAX) &&
         within(name.native().size() + 1, _PC_PATH_MAX);
}

input_file::input_file(const path& name) {
  int descriptor = name.empty() ? -1 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    int error = name.empty() ? ENOENT : errno;
    status_ = (error == ENOENT || error == ENOTDIR) ? open_status::missing : open_status::unreadable;
    failure_ = describe_errno(error);
    return;
  }
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
    failure_ = S_ISDIR(info.st_mode) ? "it is a directory" : describe_errno(errno);
    close_descriptor(descriptor);
    return;
  }
  if (::flock(descriptor, LOCK_SH | LOCK_NB) != 0) {
    failure_ = errno == EWOULDBLOCK ? "another program is writing it" : describe_errno(errno);
    close_descriptor(descriptor);
    return;
  }
  handle_ = descriptor;
  status_ = open_status::opened;
  note_start();
}

input_file input_file::standard_input() {
  input_file input;
  input.handle_ = STDIN_FILENO;
  input.owns_handle_ = false;
  input.status_ = open_status::opened;
  input.note_start();
  return input;
}

void input_file::note_start() {
  struct stat info;
  const int descriptor = static_cast<int>(handle_);
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
    start_offset_ = ::lseek(descriptor, 0, SEEK_CUR);
    if (start_offset_ >= 0) size_ = std::max<std::int64_t>(info.st_size - start_offset_, 0);
  }
}

input_file::~input_file() {
  if (handle_ != -1 && owns_handle_) close_descriptor(static_cast<int>(handle_));
}

output_file output_file::replacing(const path& target) {
  output_file output;
  output.target_ = target;
  if (target.empty() || !target.has_filename()) {
    output.failed_ = true;
    output.failure_ = "no file name";
    return output;
  }
  remove_abandoned_temporaries(target);
  // Unnamed files need the file system's support: without it the open fails
  // with EOPNOTSUPP, or EISDIR on a kernel that does not know O_TMPFILE.
  int descriptor =
      ::open(directory_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    under_temporary_name(target, output.temporary_, [&](const path& candidate) {
      descriptor =
          ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      return descriptor >= 0;
    });
  }
  if (descriptor < 0) {
    output.failed_ = true;
    output.failure_ = describe_errno(errno);
    return output;
  }
  output.handle_ = descriptor;
  output.flushes_behind_ = file_exists(target);
  return output;
}

output_file output_file::standard_output() {
  output_file output;
  output.handle_ = STDOUT_FILENO;
  output.owns_handle_ = false;
  return output;
}

output_file::~output_file() { discard(); }

void output_file::discard() {
  if (handle_ != -1 && owns_handle_) close_descriptor(static_cast<int>(handle_));
  handle_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    forget_pending(temporary_);
  }
  temporary_.clear();
}

bool output_file::commit() {
  if (failed_ || handle_ == -1) {
    discard();
    return false;
  }
  if (!owns_handle_) {
    handle_ = -1;
    return true;
  }
  // A new file that replaces an old one must be on the disk before it takes
  // its place, or a crash could cost both; a write error that the disk
  // reports late shows up here too. With no old file there is nothing to
  // lose, and the flush would cost as much as the whole conversion.
  const int descriptor = static_cast<int>(handle_);
  const bool replaces = file_exists(target_);
  if (replaces && ::fsync(descriptor) != 0) return fail(describe_errno(errno));

  // The old file, if any, must be free and writable; its lock is held over
  // the rename so that no program takes it in between.
  int old_file = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (old_file >= 0) {
    struct stat info;
    const char* refusal = nullptr;
    if (::fstat(old_file, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0)
      refusal = "it is read-only";
    else if (::flock(old_file, LOCK_EX | LOCK_NB) != 0)
      refusal = "another program holds it open";
    if (refusal) {
      close_descriptor(old_file);
      return fail(refusal);
    }
  }
  auto fail_on_the_way = [&](int error) {
    if (old_file >= 0) close_descriptor(old_file);
    return fail(describe_errno(error));
  };

  // Where there is no old file, an unnamed table takes its name in one step
  // and is never seen under another one. Otherwise it needs a temporary name
  // first, as no call puts an unnamed file in place of another.
  const bool unnamed = temporary_.empty();
  const bool in_place = unnamed && !replaces && link_unnamed(descriptor, target_);
  if (unnamed && !replaces && !in_place && errno != EEXIST) return fail_on_the_way(errno);
  if (!in_place && unnamed && !under_temporary_name(target_, temporary_, [&](const path& candidate) {
        return link_unnamed(descriptor, candidate);
      }))
    return fail_on_the_way(errno);
  // The close may still report a failure (a network file system).
  handle_ = -1;
  if (!close_descriptor(descriptor)) {
    const int error = errno;
    if (in_place) ::unlink(target_.c_str());
    return fail_on_the_way(error);
  }
  if (!in_place && ::rename(temporary_.c_str(), target_.c_str()) != 0)
    return fail_on_the_way(errno);
  if (old_file >= 0) close_descriptor(old_file);
  forget_pending(temporary_);
  temporary_.clear();
  // The rename is what makes the new table the table: after a crash the old
  // one must not come back. A brand-new name is left to the system's own
  // flush, as the file itself is.
  if (replaces) flush_directory(directory_of(target_));
  return true;
}

// Unlinked at once: the file goes with its descriptor, however the program ends.
scratch_file::scratch_file() {
  std::error_code error;
  path directory = std::filesystem::temp_directory_path(error);
  std::string name = ((error ? path("/tmp") : directory) / "txt2csv-XXXXXX").string();
  int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) {
    failure_ = describe_errno(errno);
    return;
  }
  ::unlink(name.c_str());
  handle_ = descriptor;
}

scratch_file::~scratch_file() {
  if (handle_ != -1) close_descriptor(static_cast<int>(handle_));
}

}  // namespace txt2csv

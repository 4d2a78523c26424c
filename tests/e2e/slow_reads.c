/* Reads one file as slowly as a USB stick or a network share gives it, for
 * the tests of a window that converts for a long time. Loaded into the
 * program with LD_PRELOAD (Wine's programs too: Wine reads files through the
 * C library). TXT2CSV_SLOW_READS is "BYTES_PER_SECOND:PATH_END": each read of
 * a file whose path ends in PATH_END waits as long as that many bytes take. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static double bytes_per_second;
static const char *path_end;

__attribute__((constructor)) static void read_setting(void) {
  const char *setting = getenv("TXT2CSV_SLOW_READS");
  char *rest = NULL;
  if (setting == NULL) return;
  bytes_per_second = strtod(setting, &rest);
  if (rest == NULL || *rest != ':' || bytes_per_second <= 0) {
    bytes_per_second = 0;
    return;
  }
  path_end = rest + 1;
}

static int is_slowed(int descriptor) {
  char link[64];
  char target[4096];
  if (bytes_per_second <= 0) return 0;
  snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return 0;
  target[length] = '\0';
  const size_t end_length = strlen(path_end);
  return (size_t)length >= end_length && strcmp(target + length - end_length, path_end) == 0;
}

static ssize_t slowed(int descriptor, ssize_t count) {
  if (count > 0 && is_slowed(descriptor)) {
    const double seconds = (double)count / bytes_per_second;
    struct timespec pause = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return count;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t read(int descriptor, void *buffer, size_t size) {
  return slowed(descriptor, REAL(read)(descriptor, buffer, size));
}

ssize_t pread(int descriptor, void *buffer, size_t size, off_t offset) {
  return slowed(descriptor, REAL(pread)(descriptor, buffer, size, offset));
}

ssize_t pread64(int descriptor, void *buffer, size_t size, off64_t offset) {
  return slowed(descriptor, REAL(pread64)(descriptor, buffer, size, offset));
}

ssize_t readv(int descriptor, const struct iovec *vectors, int count) {
  return slowed(descriptor, REAL(readv)(descriptor, vectors, count));
}

ssize_t preadv(int descriptor, const struct iovec *vectors, int count, off_t offset) {
  return slowed(descriptor, REAL(preadv)(descriptor, vectors, count, offset));
}

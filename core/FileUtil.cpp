// Whole-file and file-start readers: fstat on the opened descriptor decides
// the size, so directories and special files never report the huge end
// positions that would break a resize.
#include "core/FileUtil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<uint64_t> g_bytesRead{0};

// The size of the open file `fd` as a read of it finds it: its length for a
// regular file, 0 for anything else (a directory, a device, a pipe).
uint64_t readableSize(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Reads up to `count` bytes from the start of `fd` into `out`, sized to what
// was read: a read that stops early keeps the bytes it got.
void readStart(int fd, std::vector<uint8_t>& out, uint64_t count) {
  out.resize(count);
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, out.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  g_bytesRead += got;
}

}  // namespace

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  // Opened without blocking: a named pipe must not hang the program until
  // some writer appears; like any other special file it reads as empty.
  const int fd = openNow(path, O_RDONLY);
  if (fd < 0) return false;
  const uint64_t size = readableSize(fd);
  if (size > kMaxWholeFileSize) {
    ::close(fd);
    return false;
  }
  readStart(fd, out, size);
  ::close(fd);
  return true;
}

bool readFileStart(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes, uint64_t* size) {
  const int fd = openNow(path, O_RDONLY);
  if (fd < 0) return false;
  const uint64_t whole = readableSize(fd);
  readStart(fd, out, std::min(whole, maxBytes));
  ::close(fd);
  if (size) *size = whole;
  return true;
}

uint64_t fileBytesRead() { return g_bytesRead; }

int openNow(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool heldByAnotherProgram(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

std::string openFailureReason(int error) {
  return heldByAnotherProgram(error) ? kFileInUseError : std::strerror(error);
}

// Whole-file input and output, text storage in the configuration directory
// and the path-string helpers. Independent of SDL.
#include "platform/Platform.h"
#include "platform/SaveCalls.h"

#include "core/Ascii.h"
#include "core/FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::string g_assetDir;
std::string g_configDir;

std::string assetDir() { return g_assetDir; }

bool readFile(const std::string& path, std::vector<uint8_t>& out) { return readWholeFile(path, out); }

bool readFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes, uint64_t* size) {
  return readFileStart(path, out, maxBytes, size);
}

namespace detail {

SaveCalls g_saveCalls = {
    [](const char* path, int flags, mode_t mode) { return openNow(path, flags, mode); },
    [](char* pathTemplate, int flags) { return ::mkostemp(pathTemplate, flags); },
    [](int fd, void* buf, size_t size, off_t at) { return ::pread(fd, buf, size, at); },
    [](int fd, const void* buf, size_t size, off_t at) { return ::pwrite(fd, buf, size, at); },
    [](int fd, const void* buf, size_t size) { return ::write(fd, buf, size); },
    [](int fd, int mode, off_t at, off_t size) { return ::fallocate(fd, mode, at, size); },
    [](int fd, off_t size) { return ::ftruncate(fd, size); },
    [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
    [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    [](int fd) { return ::fsync(fd); },
    [](int fd) { return ::close(fd); },
    [](const char* from, const char* to) { return std::rename(from, to); },
    [](const char* path) {
      const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return -1;
      const int result = ::fsync(fd);
      ::close(fd);
      return result;
    },
};

}  // namespace detail

namespace {

const detail::SaveCalls& sys() { return detail::g_saveCalls; }

// Most symbolic links followed to find the file a save writes: as many as
// the kernel follows on one path.
constexpr int kMaxLinkHops = 40;

// Where the chain of symbolic links at a save's name ends, and what lstat
// saw there: its kind (0: nothing) and its identity.
struct Target {
  std::string path;
  mode_t seen = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// The file a save really writes: where the chain of symbolic links at the
// last component of `path` ends, whether a file exists there yet or not.
// So every link survives the rename, and a link made before its file gets
// the file where it points. A relative link target counts from the
// directory of the link that holds it; links among the directory
// components are left to the kernel. Nothing, with errno set (ELOOP for a
// loop or a chain longer than the kernel would follow), when the chain
// cannot be followed.
std::optional<Target> writeTarget(const std::string& path) {
  std::filesystem::path target = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return Target{target.string()};
    if (!S_ISLNK(st.st_mode)) return Target{target.string(), st.st_mode, st.st_dev, st.st_ino};
    if (hops == kMaxLinkHops) {
      errno = ELOOP;
      return std::nullopt;
    }
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
    if (ec) {
      errno = ec.value();
      return std::nullopt;
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

// The umask as the process started, for a system without /proc. Read while
// static objects are set up, before main and so before any thread exists:
// reading the umask this way sets it for a moment.
const mode_t g_startUmask = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}();

// The process's umask, read without setting it (which would give a file
// another thread creates meanwhile the wrong mode): the kernel shows it in
// /proc/self/status.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return g_startUmask;
}

// Calls `call` again while a signal interrupts it before it does anything.
template <class Call>
auto retryInterrupted(const Call& call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Prefix of the temporary file beside the target. Kept short and apart
// from the target's name, so a name near the length limit still has room.
constexpr char kTempPrefix[] = "/.tilvox-XXXXXX";

std::string directoryOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return target.substr(0, slash);
}

// Writes `size` bytes at offset `at` of a regular file; returns how many
// were written, fewer on an error or a write that makes no progress.
size_t writeAt(int fd, const uint8_t* data, size_t size, off_t at) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n =
        retryInterrupted([&] { return sys().pwrite(fd, data + done, size - done, at + static_cast<off_t>(done)); });
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool readAt(int fd, uint8_t* data, size_t size, off_t at) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n =
        retryInterrupted([&] { return sys().pread(fd, data + done, size - done, at + static_cast<off_t>(done)); });
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// How long a device or pipe may take to accept a whole save. Counted over
// the whole write, not per pause: the save runs on the window's thread, so
// a reader that takes a few bytes now and then must not hold it longer
// than one that has stopped.
constexpr std::chrono::milliseconds kSpecialWriteLimit{1000};

// Writing to a pipe whose reader has gone raises SIGPIPE, which ends the
// program unless handled. While this lives the signal is held for the
// calling thread; one that a write raised meanwhile is taken off again, so
// the write only fails (EPIPE).
class SigpipeHeld {
public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigset_t pending;
    wasPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHeld() {
    const timespec now{};
    if (!wasPending_)
      while (::sigtimedwait(&pipe_, nullptr, &now) > 0) {
      }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
  sigset_t pipe_{}, old_{};
  bool wasPending_ = false;
};

// A device or a named pipe holds no old content to keep: it is written in
// sequence on `fd`, which stays non-blocking. Where it takes no more, the
// save waits for room, but all the bytes must be in within
// kSpecialWriteLimit; a pipe whose reader has stopped fails with
// kStalledWriteError instead of holding the program.
std::string writeSpecial(int fd, const std::vector<uint8_t>& bytes) {
  const SigpipeHeld held;
  const auto deadline = std::chrono::steady_clock::now() + kSpecialWriteLimit;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = retryInterrupted([&] { return sys().write(fd, bytes.data() + done, bytes.size() - done); });
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return kWriteFailedError;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return kStalledWriteError;
    // Whatever poll says (room, an error, a signal), the next write tells.
    pollfd room{fd, POLLOUT, 0};
    ::poll(&room, 1, static_cast<int>(left) + 1);
  }
  return {};
}

// Reasons a directory refuses the temporary file while the file itself may
// still be written where it is: no right to add names to the directory, or
// a path at the length limit. Any other reason (no space or inodes left, a
// quota, a read-only or failing file system) fails the save instead.
bool directoryRefusesNewNames(int error) { return error == EACCES || error == EPERM || error == ENAMETOOLONG; }

// Reservation errors that only say the file system cannot reserve.
bool reservationUnsupported(int error) { return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

// Rewrites the regular file open as `fd` (for reading and writing) where it
// is, so it keeps its inode, its links and its owner; `st` is its fstat. A
// failure leaves the old content as it was:
// 1. The old bytes the new ones will cover are read first, so that they
//    can be written back.
// 2. The space the new content needs is reserved (fallocate keeping the
//    size) before any old byte is touched; a refusal ends the save there.
//    Where the file system cannot reserve, the part past the old end is
//    written first instead: it takes the same new space, touches no old
//    byte, and is cut off again when it does not fit.
// 3. The covered old bytes are overwritten and the data made durable
//    (fsync); on a failure the bytes written so far get their old values
//    back and the file its old size.
// 4. Last the old tail is cut off, which needs no space.
// A file the process may write but not read cannot have its old bytes
// kept and is refused. A write that fails even over blocks the file
// already owns (a failing device, a copy-on-write file system out of
// space) can make the old bytes impossible to put back; that is reported
// like any other failure.
bool rewriteInPlace(int fd, const struct stat& st, const std::vector<uint8_t>& bytes) {
  const off_t oldSize = st.st_size;
  const off_t newSize = static_cast<off_t>(bytes.size());
  const size_t covered = static_cast<size_t>(std::min(oldSize, newSize));
  std::vector<uint8_t> old(covered);
  if (!readAt(fd, old.data(), covered, 0)) return false;
  bool ok = true;
  if (newSize > 0 && retryInterrupted([&] { return sys().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize); }) != 0)
    ok = reservationUnsupported(errno);
  const size_t tail = bytes.size() - covered;
  ok = ok && writeAt(fd, bytes.data() + covered, tail, oldSize) == tail;
  const size_t written = ok ? writeAt(fd, bytes.data(), covered, 0) : 0;  // old bytes overwritten
  ok = ok && written == covered;
  ok = ok && sys().fsync(fd) == 0;
  ok = ok && (newSize >= oldSize || sys().ftruncate(fd, newSize) == 0);
  if (!ok) {
    writeAt(fd, old.data(), written, 0);
    // Also gives back what a reservation or the tail took.
    sys().ftruncate(fd, oldSize);
  }
  return ok;
}

enum class TempResult { Written, Failed, WriteInPlace };

// Writes the bytes to a new file beside the target, gives it the old file's
// mode, owner and group (`old` null: a new file's mode), and renames it over
// the target. WriteInPlace when the directory refuses the temporary file
// for want of rights (not of space), or when the old file's owner or group
// cannot be kept.
TempResult writeReplacing(const std::string& target, const struct stat* old, const std::vector<uint8_t>& bytes) {
  std::string tmpl = directoryOf(target) + kTempPrefix;
  const int fd = sys().mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return directoryRefusesNewNames(errno) ? TempResult::WriteInPlace : TempResult::Failed;
  auto discard = [&](TempResult r) {
    sys().close(fd);
    ::unlink(tmpl.c_str());
    return r;
  };
  mode_t mode;
  if (old) {
    // Owner first: changing it clears the set-id bits that fchmod restores.
    struct stat now {};
    if (::fstat(fd, &now) != 0) return discard(TempResult::Failed);
    if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) && sys().fchown(fd, old->st_uid, old->st_gid) != 0)
      return discard(TempResult::WriteInPlace);
    mode = old->st_mode & 07777;
  } else {
    mode = 0666 & ~currentUmask();
  }
  bool ok = writeAt(fd, bytes.data(), bytes.size(), 0) == bytes.size();
  ok = ok && sys().fchmod(fd, mode) == 0;
  ok = ok && sys().fsync(fd) == 0;
  ok = (sys().close(fd) == 0) && ok;
  ok = ok && sys().rename(tmpl.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return TempResult::Failed;
  }
  // The new name is durable only once the directory is: until then a crash
  // can bring the old file back or lose a new one. A failure here changes
  // nothing in the result: the rename has replaced the old file already, so
  // a failed save could no longer keep it, and some file systems cannot
  // sync a directory at all.
  sys().syncDirectory(directoryOf(target).c_str());
  return TempResult::Written;
}

// The file at a save's target, opened once: what follows is decided from
// its fstat, never from the name again, so a file swapped in meanwhile is
// not mistaken for another kind. Closed when the save ends.
class OpenTarget {
public:
  explicit OpenTarget(int fd, bool readable) : fd_(fd), readable_(readable) {}
  ~OpenTarget() {
    // Stored, put back or replaced already: closing decides nothing.
    if (fd_ >= 0) sys().close(fd_);
  }
  OpenTarget(const OpenTarget&) = delete;
  OpenTarget& operator=(const OpenTarget&) = delete;
  int fd() const { return fd_; }
  bool readable() const { return readable_; }

private:
  int fd_;
  bool readable_;
};

// Opens an existing file to save over, without waiting: a named pipe that
// nobody reads fails (ENXIO), and so does a file under another program's
// lease (EWOULDBLOCK), which a rename over it would not respect. A regular
// file is opened for reading too, for a rewrite in place that keeps its old
// bytes; where it may be written but not read, for writing only. Anything
// else is opened for writing only, as a pipe opened for reading too would
// count as its own reader. The links at the name were followed already,
// so a link found here now was swapped in since: it is not followed
// (ELOOP). -1 with errno set on failure.
int openExisting(const Target& target, bool& readable) {
  const auto open = [&](int flags) {
    return retryInterrupted(
        [&] { return sys().open(target.path.c_str(), flags | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0); });
  };
  readable = S_ISREG(target.seen);
  if (readable) {
    const int fd = open(O_RDWR);
    if (fd >= 0 || errno != EACCES) return fd;
    readable = false;
  }
  return open(O_WRONLY);
}

// Saves over the existing file `file` at `target`, whose fstat is `st`.
std::string writeExisting(const Target& target, const OpenTarget& file, const struct stat& st,
                          const std::vector<uint8_t>& bytes) {
  // A replace would turn a device or pipe into a plain file, or split a
  // file with several links: those are written where they are.
  if (!S_ISREG(st.st_mode)) return writeSpecial(file.fd(), bytes);
  const auto inPlace = [&] {
    return file.readable() && rewriteInPlace(file.fd(), st, bytes) ? "" : kWriteFailedError;
  };
  if (st.st_nlink > 1) return inPlace();
  // An ordinary file is replaced whole, so a failed write keeps the old one.
  switch (writeReplacing(target.path, &st, bytes)) {
    case TempResult::Written: return {};
    case TempResult::Failed: return kWriteFailedError;
    case TempResult::WriteInPlace: break;
  }
  return inPlace();
}

}  // namespace

std::string writeFileError(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Only here is errno read, right after the call that set it: a loop
  // shows in following the links at the name, or in the open when a
  // directory on the path loops.
  const std::optional<Target> target = writeTarget(path);
  if (!target) return errno == ELOOP ? kLinkLoopError : kWriteFailedError;
  bool readable = false;
  const int fd = openExisting(*target, readable);
  if (fd < 0) {
    // A new file: written aside and renamed, so no half file ever shows.
    if (errno == ENOENT)
      return writeReplacing(target->path, nullptr, bytes) == TempResult::Written ? "" : kWriteFailedError;
    if (heldByAnotherProgram(errno)) return kFileInUseError;
    if (errno == ELOOP) {
      // A link at the name now, where lstat saw none: swapped in since.
      struct stat now {};
      return ::lstat(target->path.c_str(), &now) == 0 && S_ISLNK(now.st_mode) ? kSwappedError : kLinkLoopError;
    }
    // A directory (EISDIR), a file the user may not write, a pipe nobody
    // reads: refused, as opening it is.
    return kWriteFailedError;
  }
  const OpenTarget file(fd, readable);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return kWriteFailedError;
  // What was opened must be what lstat saw: another file renamed over the
  // name meanwhile is not written, nor its owner and mode given to ours.
  if (target->seen != 0 && (st.st_dev != target->device || st.st_ino != target->inode)) return kSwappedError;
  return writeExisting(*target, file, st, bytes);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return writeFileError(path, bytes).empty();
}

std::string loadText(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (!readFile(g_configDir + "/" + name, bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

void saveText(const std::string& name, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  writeFile(g_configDir + "/" + name, bytes);
}

namespace {

bool markerExists(const std::string& candidate) {
  std::error_code ec;
  auto st = std::filesystem::status(std::filesystem::path(candidate) / "C64Chars.bin", ec);
  return !ec && std::filesystem::exists(st);
}

}  // namespace

std::string chooseAssetDir(const std::string& basePath, const std::string& buildDir) {
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("TILVOX_ASSETS")) candidates.emplace_back(env);
  if (!basePath.empty()) {
    candidates.push_back(basePath + "assets");
    candidates.push_back(basePath + "../share/tilvox/assets");
  }
  if (!buildDir.empty()) candidates.push_back(buildDir);
  candidates.emplace_back("assets");
  for (const std::string& c : candidates) {
    if (markerExists(c)) return c.empty() ? "assets" : c;
  }
  return "assets";
}

std::string chooseConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/tilvox";
  if (const char* home = std::getenv("HOME")) return std::string(home) + "/.config/tilvox";
  return ".";
}

}  // namespace Platform

namespace FileIO {

std::string g_lastDir;

std::string extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return {};
  const size_t sep = path.find_last_of("/\\");
  if (sep != std::string::npos && sep > dot) return {};
  return toLowerAscii(path.substr(dot + 1));
}

std::string baseName(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string startDir() {
  if (!g_lastDir.empty()) return g_lastDir;
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return "/";
  return cwd.string();
}

}  // namespace FileIO

// Another program holding a lease on a file: a child process that opens the
// file and takes a read or write lease (F_RDLCK, F_WRLCK) on it until the
// holder ends. An open that breaks the lease waits for it up to the
// kernel's lease-break time (tens of seconds) unless it refuses at once.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

class LeaseHolder {
public:
  LeaseHolder(const std::filesystem::path& file, int kind) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;  // out of descriptors: no lease, the test skips
    child_ = ::fork();
    if (child_ == 0) {
      ::signal(SIGIO, SIG_IGN);  // the note that someone wants the file must not end the holder
      ::close(release[1]);       // so that the parent's close ends the wait below
      const int fd = ::open(file.c_str(), O_RDONLY);
      const int error = fd >= 0 && ::fcntl(fd, F_SETLEASE, kind) == 0 ? 0 : errno;
      char c;
      if (::write(ready[1], &error, sizeof error) == sizeof error)
        while (::read(release[0], &c, 1) > 0) {
        }
      ::_exit(0);
    }
    release_ = release[1];
    ::close(release[0]), ::close(ready[1]);
    if (child_ < 0 || ::read(ready[0], &error_, sizeof error_) != sizeof error_) error_ = EIO;
    ::close(ready[0]);
  }
  ~LeaseHolder() { end(); }

  // The first of the temporary directory, /var/tmp and the working
  // directory whose file system grants a lease of `kind` (else the first).
  static std::filesystem::path directory(int kind) {
    namespace fs = std::filesystem;
    for (const fs::path& dir : {fs::temp_directory_path(), fs::path("/var/tmp"), fs::current_path()}) {
      const fs::path probe = dir / ("tilvox_lease_probe_" + std::to_string(::getpid()));
      const bool held = std::ofstream(probe).good() && LeaseHolder(probe, kind).held();
      std::error_code ec;
      if (fs::remove(probe, ec), held) return dir;
    }
    return fs::temp_directory_path();
  }

  bool held() const { return error_ == 0; }
  std::string why() const { return std::string("no lease on this file system: ") + std::strerror(error_); }

  // Ends the lease, and so any wait for it.
  void end() {
    if (release_ >= 0) ::close(release_), release_ = -1;
    if (child_ > 0) ::waitpid(child_, nullptr, 0), child_ = -1;
  }

  // Runs `call` and tells whether it returned within `limit`; one that did
  // not is let go by killing the holder, so that its result still comes.
  template <class Call>
  auto callWithin(std::chrono::seconds limit, Call call) {
    auto result = std::async(std::launch::async, std::move(call));
    const bool inTime = result.wait_for(limit) == std::future_status::ready;
    if (!inTime && child_ > 0) ::kill(child_, SIGKILL);
    return std::make_pair(result.get(), inTime);
  }

private:
  pid_t child_ = -1;
  int release_ = -1, error_ = EIO;
};

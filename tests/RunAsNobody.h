// Runs a piece of a test as an ordinary user: a forked child that drops to
// the unprivileged user nobody (65534) when the tests run as root, so the
// paths that the system's permissions decide (a file that may not be read
// or written) are taken as a user meets them. Without root the child keeps
// the caller's own user.
#pragma once

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// The body's exit status (0 for success), 99 when the user could not be
// changed, -1 when the child did not end normally.
inline int runAsNobody(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

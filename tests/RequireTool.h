// The tests that compare with another program (ImageMagick, cjpeg, cc1541,
// 64tass) skip themselves where it is missing, so that a developer can run
// one test binary on any machine. test.sh sets TILVOX_REQUIRE_TOOLS=1: the
// set-up installs every one of them, and there a missing program fails the
// test and names it, so that no comparison is left out unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace requiretool {

inline bool required() {
  const char* value = std::getenv("TILVOX_REQUIRE_TOOLS");
  return value && std::string(value) == "1";
}

// Whether the program `name` is there to compare with (`present`); when it
// is not and the run requires it, the test fails naming it and goes on
// without the comparison.
inline bool available(bool present, const std::string& name) {
  if (!present && required()) ADD_FAILURE() << name << " is not installed";
  return present;
}

// Whether a shell command that only asks a program its version succeeds.
inline bool answers(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace requiretool

// Ends the test unless `present`: a skip, or where the run requires every
// program, a failure; either way naming the program `name`.
#define TILVOX_REQUIRE_TOOL(present, name)                                        \
  do {                                                                            \
    if (!(present)) {                                                             \
      if (requiretool::required()) FAIL() << (name) << " is not installed";       \
      GTEST_SKIP() << (name) << " is not installed";                              \
    }                                                                             \
  } while (0)

// Whole-file reading shared by the document's asset loading and the host
// layer. Only regular files are sized; anything else that opens (a
// directory, a device) reads as empty, so a stray object never makes the
// program allocate from a bogus size.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Largest file read whole; anything bigger is refused rather than held.
constexpr uint64_t kMaxWholeFileSize = 256ull * 1024 * 1024;

// Reads the file at `path` into `out`. False when it cannot be opened or is
// larger than kMaxWholeFileSize; `out` is then left untouched. A file that
// is not a regular file gives true with an empty `out`.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out);

// Reads the beginning of the file at `path`, at most `maxBytes`, into `out`:
// for a load that can use only so much, a huge file costs no more time or
// memory than that, and its size decides nothing before the read. `size`,
// when given, receives the whole file's size from the opened descriptor (0
// for a file that is not a regular file, which reads as empty). False only
// when it cannot be opened: `out` is then left untouched and errno says why.
bool readFileStart(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes,
                   uint64_t* size = nullptr);

// Bytes the two reads above have taken from files since the program
// started, so a check can see that a load read no more than it uses.
uint64_t fileBytesRead();

// The reason given for a file that another program holds a lease on: opening
// it would wait until the kernel breaks the lease (tens of seconds), so it is
// refused at once instead.
constexpr const char* kFileInUseError = "the file is in use by another program";

// Opens `path` without ever waiting and closed on exec: a named pipe with no
// peer, or a file under another program's lease, fails at once instead of
// holding the calling thread. -1 with errno set on failure, as open(2).
int openNow(const std::string& path, int flags, mode_t mode = 0);
// Whether a failed openNow (its errno) means another program holds the
// file: the one failure a non-blocking open adds to a blocking one.
bool heldByAnotherProgram(int error);
// The reason shown for a failed open with errno `error`: kFileInUseError
// for a file another program holds, the system's own text otherwise.
std::string openFailureReason(int error);

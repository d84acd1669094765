// What the fuzzers share: the test console for the file-format fuzzers (its
// memories and a 16 KB cartridge image behind the bus), input files, and the
// check that stops a run with a message.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/console.h"

// ASan's settings for every fuzzer (ASAN_OPTIONS still overrides them). Its
// quarantine keeps freed memory poisoned until 256 MB more has been freed, so
// every allocation of a fuzzer that frees a few buffers per input landed on
// fresh pages and wrote their shadow: that halved to quartered the rate. A
// 16 MB quarantine still holds all that an input and the few before it freed.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}

namespace fuzzmemory {

// IPS messages are printed whatever Verbose says, and a fuzzer would spend its
// time writing them: standard output goes to /dev/null (libFuzzer reports on
// standard error).
inline const bool QuietOutput = [] {
  int null = open("/dev/null", O_WRONLY);
  return null >= 0 && dup2(null, STDOUT_FILENO) >= 0 && close(null) == 0;
}();

inline void Build() {
  Verbose = 0;
  testconsole::MapConsole(testconsole::PatternImage(0x4000, 13, 1));
}

inline void TearDown() {
  testconsole::ReleaseConsole();
}

// Writes size bytes to path, plain or gzip-compressed at level (0 stores the
// bytes in the stream uncompressed); false when any step fails. The file is cut
// to its new length only after the write: truncating first gave a RAM-backed
// file's pages back and took new ones for every input.
inline bool WriteFile(const char* path, const uint8_t* data, size_t size, bool compressed = false,
                      int level = 1) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok;
  if (compressed) {
    const char mode[] = {'w', 'b', static_cast<char>('0' + level), 0};
    const int stream = dup(fd);
    gzFile f = stream >= 0 ? gzdopen(stream, mode) : nullptr;
    if (!f && stream >= 0) close(stream);
    ok = f && (size == 0 || gzwrite(f, data, static_cast<unsigned>(size)) == static_cast<int>(size));
    ok = f && gzclose(f) == Z_OK && ok;
  } else {
    ok = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  }
  const off_t end = lseek(fd, 0, SEEK_CUR);  // the descriptor shares its offset with the stream's
  ok = ok && end >= 0 && ftruncate(fd, end) == 0;
  return close(fd) == 0 && ok;
}

// A directory in memory when the system has one: writing every input to a disk
// (and the syncs of the save paths) took most of a fuzzer's time.
inline std::string ScratchDir() {
  return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

// A per-process name in the scratch directory, ending in ext.
inline std::string ScratchName(const char* kind, const char* ext = "") {
  return ScratchDir() + "/mirl-fuzz-" + kind + "-" + std::to_string(getpid()) + ext;
}

// Stops the run, naming the fuzzer and what did not hold.
inline void Check(bool holds, const char* fuzzer, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "%s fuzz: %s\n", fuzzer, what);
  std::abort();
}

inline std::vector<std::string>& RunFiles() {
  static std::vector<std::string> names;
  return names;
}

inline void RemoveRunFiles() {
  for (const std::string& name : RunFiles()) unlink(name.c_str());
}

// A scratch file name for the whole run (see ScratchName), removed at exit.
inline std::string RunFile(const char* kind, const char* ext = "") {
  std::vector<std::string>& made = RunFiles();
  if (made.empty()) std::atexit(RemoveRunFiles);
  made.push_back(ScratchName(kind, ext));
  return made.back();
}

// The input as a file, since the readers take file names.
inline std::string InputFile(const char* kind, const uint8_t* data, size_t size) {
  static const std::string name = RunFile(kind);
  if (!WriteFile(name.c_str(), data, size)) abort();
  return name;
}

}  // namespace fuzzmemory

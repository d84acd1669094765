// Small file helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testfiles {

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string RomPath(const std::string& name) { return std::string(MIRL_ROM_DIR) + "/" + name; }

inline uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | uint32_t(bytes[offset + 3]) << 24;
}

// A file through the gzip reader (a plain file reads as it is); empty when it
// cannot be opened.
inline std::vector<uint8_t> Inflate(const std::string& path) {
  std::vector<uint8_t> out;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return out;
  uint8_t piece[0x4000];
  int n;
  while ((n = gzread(file, piece, sizeof piece)) > 0) out.insert(out.end(), piece, piece + n);
  gzclose(file);
  return out;
}

// Scratch files named after the running test, removed when the holder goes
// (a fixture member goes with its test).
class ScratchFiles {
 public:
  ScratchFiles() = default;
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;
  ~ScratchFiles() {
    for (const std::string& name : names_) std::remove(name.c_str());
  }

  // A new name ending in suffix; no file is made.
  std::string Name(const std::string& suffix) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    names_.push_back(::testing::TempDir() + "mirl_" + (test ? test->name() : "test") + "_" +
                     std::to_string(names_.size()) + suffix);
    return names_.back();
  }

  std::string Write(const std::string& suffix, const std::vector<uint8_t>& bytes) {
    const std::string name = Name(suffix);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return name;
  }

  std::string WriteText(const std::string& suffix, const std::string& text) {
    return Write(suffix, std::vector<uint8_t>(text.begin(), text.end()));
  }

 private:
  std::vector<std::string> names_;
};

}  // namespace testfiles

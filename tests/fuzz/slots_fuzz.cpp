// Hostile state slot files: the trailer reader must stay inside its buffers
// and give either a whole picture or none. The input is read as a whole file,
// and once more wrapped in a trailer whose length and CRC are right, so that
// the picture's unpacking is reached as well.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/slots.h"
#include "fuzz_memory.h"

namespace {

void Check(const std::string& name) {
  const SlotInfo info = ReadSlotInfo(name.c_str(), true);
  if (!info.exists || info.hasPicture != (info.picture.size() == kSlotPicturePixels)) abort();
}

void PutWord(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(fuzzmemory::InputFile("slot", data, size));

  static const uint8_t kTag[4] = {'M', 'S', 'L', '1'};
  std::vector<uint8_t> file(kTag, kTag + 4);
  file.insert(file.end(), data, data + size);
  PutWord(file, static_cast<uint32_t>(size));
  PutWord(file, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data, static_cast<uInt>(size))));
  file.insert(file.end(), kTag, kTag + 4);
  Check(fuzzmemory::InputFile("slot", file.data(), file.size()));
  return 0;
}

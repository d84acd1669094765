#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/machine.h"
#include "machine/ports.h"

int32_t UPeriod = 75;
int32_t VideoType = 60;
int32_t UseSound = 22050;
int32_t SRAMBits = 17;
int32_t PROMBits = 6;

uint8_t* DummyRAM = nullptr;
uint8_t* BIOSROM = nullptr;
uint8_t* ExtRAM = nullptr;
uint8_t* IntRAM = nullptr;
uint8_t* IO = nullptr;
uint8_t* PaletteRAM = nullptr;
uint8_t* VRAM = nullptr;
uint8_t* SpriteRAM = nullptr;
uint8_t* SRAMBuf = nullptr;
uint8_t* PROMBuf = nullptr;
uint32_t SRAMSum = 0;
uint32_t PROMSum = 0;
volatile int QuitFlag = 0;

uint32_t BackupSum(const uint8_t* data, uint32_t count) {
  uint32_t sum = 0, i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step, with no multiplication by the index per byte: the
  // sum splits into each byte's offset within its step, weighed in vector
  // lanes, and the step's start, got from running totals of the bytes
  // (the autosave sums a whole chip every few frames).
  constexpr uint32_t kStep = 16;
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowOffsets = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i highOffsets = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
  __m128i within = zero;  // sum of offset * byte, four 32-bit lanes
  __m128i total = zero;   // bytes of the steps so far, two 64-bit lanes
  __m128i before = zero;  // over the steps, the bytes of the steps before each
  uint32_t steps = 0;
  for (; i + kStep <= count; i += kStep, ++steps) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    before = _mm_add_epi64(before, total);
    total = _mm_add_epi64(total, _mm_sad_epu8(v, zero));
    within = _mm_add_epi32(within, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), lowOffsets));
    within = _mm_add_epi32(within, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), highOffsets));
  }
  uint32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), within);
  uint64_t wide[2], earlier[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(wide), total);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(earlier), before);
  // With S_j the bytes of step j, the starts add 16 * sum(j * S_j); "before"
  // holds sum((steps - 1 - j) * S_j), so sum(j * S_j) = (steps - 1) * sum(S_j) - before.
  const uint32_t bytes = static_cast<uint32_t>(wide[0] + wide[1]);
  const uint32_t later = static_cast<uint32_t>(earlier[0] + earlier[1]);
  sum = kStep * ((steps - 1) * bytes - later) + lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
  for (; i < count; ++i) sum += i * data[i];
  return sum;
}

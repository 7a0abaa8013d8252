/*
 * Moves samples between the engine's interleaved float pairs and driver memory holding one channel
 * per buffer. A table answers questions about size and name, while the write and read functions
 * branch on the type code. Integer writes share one scale lookup and do no limiting, so the caller
 * has to clip the pairs first. Nothing is kept between calls.
 */
#include "engine/ASIOConvert.h"

#include <cmath>
#include <cstring>

#include "platform/MultiChannelDriver.h"

namespace kw {

namespace {

struct TTypeRow {
  int32_t Code;
  int32_t Bytes;
  const char* Name;
};

// Bytes is the size of the container, not the number of significant bits: Int32LSB18 takes 4 bytes
// although its values are scaled to 131071. Being listed here doesn't mean a type is streamed;
// OutputTypeSupported decides that.
constexpr TTypeRow kTypes[] = {
    {stInt16MSB, 2, "Int16MSB"},       {stInt24MSB, 3, "Int24MSB"},       {stInt32MSB, 4, "Int32MSB"},
    {stFloat32MSB, 4, "Float32MSB"},   {stFloat64MSB, 8, "Float64MSB"},   {stInt32MSB16, 4, "Int32MSB16"},
    {stInt32MSB18, 4, "Int32MSB18"},   {stInt32MSB20, 4, "Int32MSB20"},   {stInt32MSB24, 4, "Int32MSB24"},
    {stInt16LSB, 2, "Int16LSB"},       {stInt24LSB, 3, "Int24LSB"},       {stInt32LSB, 4, "Int32LSB"},
    {stFloat32LSB, 4, "Float32LSB"},   {stFloat64LSB, 8, "Float64LSB"},   {stInt32LSB16, 4, "Int32LSB16"},
    {stInt32LSB18, 4, "Int32LSB18"},   {stInt32LSB20, 4, "Int32LSB20"},   {stInt32LSB24, 4, "Int32LSB24"},
};

const TTypeRow* FindType(int32_t type) {
  for (const TTypeRow& r : kTypes)
    if (r.Code == type) return &r;
  return nullptr;
}

// The integer full scale a type's output is written with (0: not an integer output).
double OutputScale(int32_t type) {
  switch (type) {
    case stInt16LSB:
    case stInt32LSB16:
      return 32767;
    case stInt24MSB:
    case stInt24LSB:
    case stInt32LSB24:
      return 8388607;
    case stInt32LSB:
      return 2147483547;  // the scale the stored output has always used, 100 below full scale
    case stInt32LSB18:
      return 131071;
    case stInt32LSB20:
      return 524287;
    default:
      return 0;
  }
}

// The bytes argument is the stride in each destination. With 3 bytes, frame 2 takes source[4] to
// left + 6 and source[5] to right + 6.
template <class F>
void EachSide(const float* source, void* left, void* right, int32_t frames, int32_t bytes, F&& put) {
  auto* l = static_cast<uint8_t*>(left);
  auto* r = static_cast<uint8_t*>(right);
  for (int32_t i = 0; i < frames; ++i) {
    put(source[2 * i], l + static_cast<ptrdiff_t>(i) * bytes);
    put(source[2 * i + 1], r + static_cast<ptrdiff_t>(i) * bytes);
  }
}

}  // namespace

int32_t SampleTypeBytes(int32_t type) {
  const TTypeRow* r = FindType(type);
  return r ? r->Bytes : 0;
}

std::string SampleTypeName(int32_t type) {
  const TTypeRow* r = FindType(type);
  return r ? r->Name : "";
}

// Tests by exclusion, so a code that is missing from the table counts as an integer too.
bool SampleTypeIsInteger(int32_t type) {
  return type != stFloat32MSB && type != stFloat64MSB && type != stFloat32LSB && type != stFloat64LSB;
}

bool OutputTypeSupported(int32_t type) {
  switch (type) {
    case stInt24MSB:
    case stInt16LSB:
    case stInt24LSB:
    case stInt32LSB:
    case stFloat32LSB:
    case stFloat64LSB:
    case stInt32LSB16:
    case stInt32LSB18:
    case stInt32LSB20:
    case stInt32LSB24:
      return true;
    default:
      return false;
  }
}

// Int24MSB can be written but has no branch in ReadSampleType, which would return silence for it.
bool InputTypeSupported(int32_t type) { return type != stInt24MSB && OutputTypeSupported(type); }

int32_t ClipInterleaved(float* samples, int32_t frames) {
  int32_t flags = 0;
  for (int32_t i = 0; i < 2 * frames; ++i) {
    const float v = samples[i];
    if (std::fabs(v) <= 1.0f) continue;  // false for NaN too
    samples[i] = std::signbit(v) ? -1.0f : 1.0f;
    // i & 1 is 0 for a left sample and 1 for a right one: the pair 0.5, -1.2 becomes 0.5, -1.0 and
    // returns 2.
    flags |= 1 << (i & 1);
  }
  return flags;
}

void WriteSampleType(const float* source, void* left, void* right, int32_t frames, int32_t type) {
  const double scale = OutputScale(type);
  switch (type) {
    case stFloat32LSB:
      EachSide(source, left, right, frames, 4, [](float v, uint8_t* d) { std::memcpy(d, &v, 4); });
      return;
    case stFloat64LSB:
      EachSide(source, left, right, frames, 8, [](float v, uint8_t* d) {
        const double w = v;
        std::memcpy(d, &w, 8);
      });
      return;
    case stInt16LSB:
      EachSide(source, left, right, frames, 2, [scale](float v, uint8_t* d) {
        const auto s = static_cast<int16_t>(std::lrint(v * scale));
        std::memcpy(d, &s, 2);
      });
      return;
    case stInt24LSB:
    case stInt24MSB: {
      const bool msb = type == stInt24MSB;
      EachSide(source, left, right, frames, 3, [scale, msb](float v, uint8_t* d) {
        const auto s = static_cast<uint32_t>(static_cast<int32_t>(std::lrint(v * scale)));
        // b counts from the low byte. A sample of 1.0 gives 0x7FFFFF, stored as FF FF 7F in LSB
        // order and 7F FF FF in MSB order.
        for (int b = 0; b < 3; ++b) d[msb ? 2 - b : b] = static_cast<uint8_t>(s >> (8 * b));
      });
      return;
    }
    default:
      // The integer types in 4-byte containers meet here, their values right-aligned: 1.0 as
      // Int32LSB16 is stored as 32767. A scale of 0 leaves both buffers untouched.
      if (scale == 0) return;
      EachSide(source, left, right, frames, 4, [scale](float v, uint8_t* d) {
        const auto s = static_cast<int32_t>(std::lrint(v * scale));
        std::memcpy(d, &s, 4);
      });
  }
}

void ReadSampleType(const void* source, float* dest, int32_t frames, int32_t type) {
  const auto* s = static_cast<const uint8_t*>(source);
  // The factors are powers of two, unlike the output scales: -32768 reads as exactly -1.0, and
  // 32767 as just under 1.0.
  auto scaled = [&](int32_t bytes, double factor) {
    for (int32_t i = 0; i < frames; ++i) {
      int32_t v = 0;
      if (bytes == 2) {
        int16_t w;
        std::memcpy(&w, s + 2 * i, 2);
        v = w;
      } else if (bytes == 3) {
        const uint8_t* p = s + 3 * i;
        // The three bytes go to the top of the word so that the signed shift extends the sign: FF
        // FF FF becomes 0xFFFFFF00 and then -1, not 16777215.
        v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                 (static_cast<uint32_t>(p[2]) << 24)) >> 8;
      } else {
        std::memcpy(&v, s + 4 * i, 4);
      }
      dest[i] = static_cast<float>(v * factor);
    }
  };
  switch (type) {
    case stInt16LSB:
    case stInt32LSB16:
      return type == stInt16LSB ? scaled(2, 1.0 / 32768) : scaled(4, 1.0 / 32768);
    case stInt24LSB:
      return scaled(3, 1.0 / 8388608);
    case stInt32LSB:
      return scaled(4, 1.0 / 2147483648.0);
    case stInt32LSB18:
      return scaled(4, 1.0 / 131072);
    case stInt32LSB20:
      return scaled(4, 1.0 / 524288);
    case stInt32LSB24:
      return scaled(4, 1.0 / 8388608);
    case stFloat32LSB:
      std::memcpy(dest, source, static_cast<size_t>(frames) * 4);
      return;
    case stFloat64LSB:
      for (int32_t i = 0; i < frames; ++i) {
        double w;
        std::memcpy(&w, s + 8 * i, 8);
        dest[i] = static_cast<float>(w);
      }
      return;
    default:
      // Types without a reader give silence, so the caller doesn't pick up old contents of dest.
      std::memset(dest, 0, static_cast<size_t>(frames) * 4);
  }
}

}  // namespace kw

// The multi-channel driver's sample types: sizes, names, and the conversions between the
// engine's interleaved float pairs and one driver buffer per channel.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Bytes of one sample of the type; 0 for a code the engine does not know.
int32_t SampleTypeBytes(int32_t type);
// The type's name as the user sees it; empty for other codes.
std::string SampleTypeName(int32_t type);
// False for the float types.
bool SampleTypeIsInteger(int32_t type);
// Output pairs and inputs the engine streams.
bool OutputTypeSupported(int32_t type);
bool InputTypeSupported(int32_t type);

// Every sample whose magnitude exceeds 1.0 (and NaN) becomes 1.0 with its sign; the flags
// say which side was clipped (bit 0 left, bit 1 right).
int32_t ClipInterleaved(float* samples, int32_t frames);
// Frames of interleaved pairs into the left and right buffers of the type, integers
// rounded to nearest. Nothing for types that are never offered.
void WriteSampleType(const float* source, void* left, void* right, int32_t frames, int32_t type);
// Frames of one input channel of the type as floats.
void ReadSampleType(const void* source, float* dest, int32_t frames, int32_t type);

}  // namespace kw

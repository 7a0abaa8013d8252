// The real FFT behind the library's FFT entries. A backend (a transform library) makes plans and
// runs transforms of N reals to N/2 + 1 complex values and back; this layer checks arguments,
// converts between that output and the Pack, Perm and CCS layouts, and scales.
//
// Plans are made once per size and kept: the backends guard their planners with a lock, and
// transforms with an existing plan run on any thread at once.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/shared/dsp_ipp/DspIppTypes.h"

namespace kwfft {

constexpr int kMaxOrder = 27;
// Arrays handed to a backend are aligned to this many bytes.
constexpr int kAlign = 64;

struct TRealFFTBackend {
  const char* Name;
  bool HasDouble;
  // The plan for 2^order points (order 1..kMaxOrder); effort 0 plans quickly, 1 measures the
  // candidates. A plan made with more effort serves a request for less. Null when the library
  // cannot make one.
  const void* (*GetPlan)(int order, bool isDouble, int effort);
  // in: N reals, left unchanged; out: N/2 + 1 complex values.
  void (*ForwardFloat)(const void* plan, const float* in, float* out);
  // in: N/2 + 1 complex values, overwritten; out: N reals, not scaled.
  void (*InverseFloat)(const void* plan, float* in, float* out);
  void (*ForwardDouble)(const void* plan, const double* in, double* out);
  void (*InverseDouble)(const void* plan, double* in, double* out);
};

// The backend the library is built with (chosen by the FFT benchmark), and the FFTW backend.
const TRealFFTBackend& LibraryBackend();
const TRealFFTBackend& FFTWBackend();

enum TSpectrumLayout { slPack, slPerm, slCCS };

// What the opaque specifications of the entries hold.
struct TRealFFTSpec {
  uint32_t Magic = 0;  // kSpecMagic while the specification is valid
  int32_t Order = 0;
  int32_t Flag = 0;
  bool IsDouble = false;
  bool Owned = false;  // made by InitAlloc, freed by Free
  const TRealFFTBackend* Backend = nullptr;
  const void* Plan = nullptr;  // none for order 0
};
constexpr uint32_t kSpecMagic = 0x5446464B;

}  // namespace kwfft

// The opaque types of the entries are the specification above.
struct IppsFFTSpec_R_32f : kwfft::TRealFFTSpec {};
struct IppsFFTSpec_R_64f : kwfft::TRealFFTSpec {};

namespace kwfft {

template <class T>
using SpecOf = std::conditional_t<std::is_same_v<T, float>, IppsFFTSpec_R_32f, IppsFFTSpec_R_64f>;

// T is float or double.
template <class T>
IppStatus GetSize(int order, int flag, int* specSize, int* specBufferSize, int* bufferSize);
// Builds a specification in `memory` (GetSize's spec size bytes) or, with memory null, in
// memory of its own that Free releases.
template <class T>
IppStatus Init(SpecOf<T>** spec, int order, int flag, int hint, uint8_t* memory,
               const TRealFFTBackend& backend);
template <class T>
IppStatus Free(SpecOf<T>* spec);
template <class T>
IppStatus GetBufSize(const SpecOf<T>* spec, int* size);
// A null buffer makes the transform allocate its own.
template <class T>
IppStatus Forward(const T* src, T* dst, const SpecOf<T>* spec, uint8_t* buffer, TSpectrumLayout layout);
template <class T>
IppStatus Inverse(const T* src, T* dst, const SpecOf<T>* spec, uint8_t* buffer, TSpectrumLayout layout);

}  // namespace kwfft

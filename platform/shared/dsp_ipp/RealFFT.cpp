/*
 * Runs power-of-two real FFTs through a backend given as a table of functions, adding checks,
 * aligned scratch memory, spectrum layouts and scaling. Init records the order, flag, backend and
 * plan in a specification, which the transforms then read, so it has to succeed first. Forward
 * goes from the input to a half spectrum in the work area and from there into the layout; Inverse
 * takes the opposite path. Transforms leave the specification unchanged, so calls can share it,
 * but calls that overlap in time need separate work buffers.
 */
#include "platform/shared/dsp_ipp/RealFFT.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace kwfft {

namespace {

template <class T>
constexpr bool kIsDouble = std::is_same_v<T, double>;

bool ValidFlag(int flag) {
  return flag == IPP_FFT_DIV_FWD_BY_N || flag == IPP_FFT_DIV_INV_BY_N || flag == IPP_FFT_DIV_BY_SQRTN ||
         flag == IPP_FFT_NODIV_BY_ANY;
}

// Work area: room for the aligned input or output (N + 2 values) and the complex half
// spectrum (N + 2 values), plus the alignment slack.
// Values of one aligned area.
template <class T>
size_t AreaValues(int order) {
  // Rounding up to whole kAlign blocks keeps the second area aligned when it starts right after
  // the first. For order 3 in float, 10 values take 40 bytes, rounded to 64, so an area is 16
  // values long.
  const size_t bytes = ((size_t(1) << order) + 2) * sizeof(T);
  return (bytes + kAlign - 1) / kAlign * kAlign / sizeof(T);
}

template <class T>
int BufferBytes(int order) {
  // The extra kAlign bytes cover what AlignUp may skip at the start of a caller's buffer. Order 3
  // in float gives 2 * 64 + 64 = 192 bytes.
  return int(2 * AreaValues<T>(order) * sizeof(T)) + kAlign;
}

template <class T>
T* AlignUp(void* p) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  // The mask works only because kAlign is a power of two. Address 100 becomes 163 & ~63 = 128, and
  // an aligned address stays as it is.
  return reinterpret_cast<T*>((a + kAlign - 1) & ~uintptr_t(kAlign - 1));
}

bool IsAligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & (kAlign - 1)) == 0; }

// The hint picks the planning effort: "fast" measures the candidate algorithms once per size
// for the quickest transforms; the others take the planner's estimate (every plan is equally
// accurate).
int PlanEffort(int hint) { return hint == ippAlgHintFast ? 1 : 0; }

template <class T>
bool ValidSpec(const SpecOf<T>* spec) {
  return spec->Magic == kSpecMagic && spec->IsDouble == kIsDouble<T>;
}

template <class T>
void RunForward(const TRealFFTSpec& spec, const T* in, T* out) {
  if constexpr (kIsDouble<T>)
    spec.Backend->ForwardDouble(spec.Plan, in, out);
  else
    spec.Backend->ForwardFloat(spec.Plan, in, out);
}

template <class T>
void RunInverse(const TRealFFTSpec& spec, T* in, T* out) {
  if constexpr (kIsDouble<T>)
    spec.Backend->InverseDouble(spec.Plan, in, out);
  else
    spec.Backend->InverseFloat(spec.Plan, in, out);
}

// The factor of one direction: 1/N with its own division flag, 1/sqrt(N) with the shared one.
template <class T>
T Scale(const TRealFFTSpec& spec, int divideFlag) {
  // For order 3, N is 8: the direction's own flag gives 0.125 and the shared flag about 0.354 in
  // both directions, whose product is again 1/8. Any other flag leaves the values unscaled.
  const double n = double(int64_t(1) << spec.Order);
  if (spec.Flag == divideFlag) return T(1 / n);
  if (spec.Flag == IPP_FFT_DIV_BY_SQRTN) return T(1 / std::sqrt(n));
  return T(1);
}

// The half spectrum h (N/2 + 1 complex values) into the layout, scaled.
template <class T>
void ToLayout(const T* h, T* dst, size_t n, T s, TSpectrumLayout layout) {
  // For N = 8, with r and i as the parts of a bin, Pack stores r0 r1 i1 r2 i2 r3 i3 r4, and Perm
  // stores r0 r4 r1 i1 r2 i2 r3 i3. Both fit N values by dropping the zero imaginary parts of bins
  // 0 and N/2; CCS keeps them and writes N + 2.
  switch (layout) {
    case slPack:
      dst[0] = h[0] * s;
      for (size_t k = 1; k + 1 < n; ++k) dst[k] = h[k + 1] * s;
      dst[n - 1] = h[n] * s;
      break;
    case slPerm:
      dst[0] = h[0] * s;
      dst[1] = h[n] * s;
      for (size_t k = 2; k < n; ++k) dst[k] = h[k] * s;
      break;
    case slCCS:
      for (size_t k = 0; k < n + 2; ++k) dst[k] = h[k] * s;
      dst[1] = 0;
      dst[n + 1] = 0;
      break;
  }
}

// The layout into the half spectrum h; the imaginary parts of bins 0 and N/2 are 0.
template <class T>
void FromLayout(const T* src, T* h, size_t n, TSpectrumLayout layout) {
  switch (layout) {
    case slPack:
      h[0] = src[0];
      for (size_t k = 1; k + 1 < n; ++k) h[k + 1] = src[k];
      h[n] = src[n - 1];
      break;
    case slPerm:
      h[0] = src[0];
      h[n] = src[1];
      for (size_t k = 2; k < n; ++k) h[k] = src[k];
      break;
    case slCCS:
      std::memcpy(h, src, (n + 2) * sizeof(T));
      break;
  }
  // Pack and Perm have no slot for these two, so the work area would still hold old data there;
  // for CCS this overrides whatever the caller stored.
  h[1] = 0;
  h[n + 1] = 0;
}

// The aligned work area in the caller's buffer, or in `own` without one.
template <class T>
T* WorkArea(uint8_t* buffer, std::vector<uint8_t>& own, int order) {
  // The returned pointer may point into `own`, so the caller's vector must live until the
  // transform is done.
  if (!buffer) {
    own.resize(BufferBytes<T>(order));
    buffer = own.data();
  }
  return AlignUp<T>(buffer);
}

template <class T>
IppStatus CheckTransform(const T* src, const T* dst, const SpecOf<T>* spec) {
  if (!src || !dst || !spec) return ippStsNullPtrErr;
  if (!ValidSpec<T>(spec)) return ippStsContextMatchErr;
  return ippStsNoErr;
}

}  // namespace

template <class T>
IppStatus GetSize(int order, int flag, int* specSize, int* specBufferSize, int* bufferSize) {
  if (!specSize || !specBufferSize || !bufferSize) return ippStsNullPtrErr;
  if (order < 0 || order > kMaxOrder) return ippStsFftOrderErr;
  if (!ValidFlag(flag)) return ippStsFftFlagErr;
  *specSize = int(sizeof(SpecOf<T>));
  *specBufferSize = 0;
  *bufferSize = BufferBytes<T>(order);
  return ippStsNoErr;
}

template <class T>
IppStatus Init(SpecOf<T>** spec, int order, int flag, int hint, uint8_t* memory,
               const TRealFFTBackend& backend) {
  if (!spec) return ippStsNullPtrErr;
  *spec = nullptr;
  if (order < 0 || order > kMaxOrder) return ippStsFftOrderErr;
  if (!ValidFlag(flag)) return ippStsFftFlagErr;
  const void* plan = nullptr;
  // One point needs no transform, so order 0 has no plan and works with any backend.
  if (order > 0) {
    if (kIsDouble<T> && !backend.HasDouble) return ippStsMemAllocErr;
    plan = backend.GetPlan(order, kIsDouble<T>, PlanEffort(hint));
    if (!plan) return ippStsMemAllocErr;
  }
  // The plan is fetched before this, and it belongs to the backend, so a failed allocation leaves
  // nothing to release.
  SpecOf<T>* s = memory ? new (memory) SpecOf<T>() : new (std::nothrow) SpecOf<T>();
  if (!s) return ippStsMemAllocErr;
  s->Magic = kSpecMagic;
  s->Order = order;
  s->Flag = flag;
  s->IsDouble = kIsDouble<T>;
  s->Owned = memory == nullptr;
  s->Backend = &backend;
  s->Plan = plan;
  *spec = s;
  return ippStsNoErr;
}

template <class T>
IppStatus Free(SpecOf<T>* spec) {
  if (!spec) return ippStsNullPtrErr;
  if (!ValidSpec<T>(spec)) return ippStsContextMatchErr;
  // In caller-supplied memory the cleared mark makes later calls return ippStsContextMatchErr.
  spec->Magic = 0;  // the plan itself stays with the backend for the next user of this size
  if (spec->Owned) delete spec;
  return ippStsNoErr;
}

template <class T>
IppStatus GetBufSize(const SpecOf<T>* spec, int* size) {
  if (!spec || !size) return ippStsNullPtrErr;
  if (!ValidSpec<T>(spec)) return ippStsContextMatchErr;
  *size = BufferBytes<T>(spec->Order);
  return ippStsNoErr;
}

template <class T>
IppStatus Forward(const T* src, T* dst, const SpecOf<T>* spec, uint8_t* buffer, TSpectrumLayout layout) {
  if (IppStatus status = CheckTransform<T>(src, dst, spec)) return status;
  const T s = Scale<T>(*spec, IPP_FFT_DIV_FWD_BY_N);
  if (spec->Order == 0) {
    dst[0] = src[0] * s;
    if (layout == slCCS) dst[1] = 0;
    return ippStsNoErr;
  }
  std::vector<uint8_t> own;
  const size_t n = size_t(1) << spec->Order;
  T* work = WorkArea<T>(buffer, own, spec->Order);
  T* half = work + AreaValues<T>(spec->Order);
  const T* in = src;
  // Plans are made on aligned arrays, so an unaligned source is first copied into the first area;
  // the result goes to the second.
  if (!IsAligned(src)) {
    std::memcpy(work, src, n * sizeof(T));
    in = work;
  }
  RunForward<T>(*spec, in, half);
  ToLayout(half, dst, n, s, layout);
  return ippStsNoErr;
}

template <class T>
IppStatus Inverse(const T* src, T* dst, const SpecOf<T>* spec, uint8_t* buffer, TSpectrumLayout layout) {
  if (IppStatus status = CheckTransform<T>(src, dst, spec)) return status;
  const T s = Scale<T>(*spec, IPP_FFT_DIV_INV_BY_N);
  if (spec->Order == 0) {
    dst[0] = src[0] * s;
    return ippStsNoErr;
  }
  std::vector<uint8_t> own;
  const size_t n = size_t(1) << spec->Order;
  T* work = WorkArea<T>(buffer, own, spec->Order);
  T* half = work + AreaValues<T>(spec->Order);
  // The backend overwrites its input, so it gets this copy and src stays intact. It also means src
  // may equal dst.
  FromLayout(src, half, n, layout);
  T* out = IsAligned(dst) ? dst : work;
  RunInverse<T>(*spec, half, out);
  // With an aligned dst and a factor of exactly 1 the result is already in place and the pass is
  // skipped.
  if (out != dst || s != T(1))
    for (size_t k = 0; k < n; ++k) dst[k] = out[k] * s;
  return ippStsNoErr;
}

#define KW_REALFFT_INSTANCES(T)                                                                         \
  template IppStatus GetSize<T>(int, int, int*, int*, int*);                                            \
  template IppStatus Init<T>(SpecOf<T>**, int, int, int, uint8_t*, const TRealFFTBackend&);             \
  template IppStatus Free<T>(SpecOf<T>*);                                                               \
  template IppStatus GetBufSize<T>(const SpecOf<T>*, int*);                                             \
  template IppStatus Forward<T>(const T*, T*, const SpecOf<T>*, uint8_t*, TSpectrumLayout);             \
  template IppStatus Inverse<T>(const T*, T*, const SpecOf<T>*, uint8_t*, TSpectrumLayout);
// The header only declares these templates, so the other sources link against the instances made
// here.
KW_REALFFT_INSTANCES(float)
KW_REALFFT_INSTANCES(double)
#undef KW_REALFFT_INSTANCES

}  // namespace kwfft

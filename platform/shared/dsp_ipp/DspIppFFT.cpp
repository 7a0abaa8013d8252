// The library's real-FFT entries over the backend it is built with.
#include "platform/shared/dsp_ipp/DspIppTypes.h"
#include "platform/shared/dsp_ipp/RealFFT.h"

// Turns each KW_IPP_ENTRY line of the entries header into a prototype with C linkage and default
// visibility. The macro has to be defined before the include, and it is undefined right after so
// that the name is free again. With the prototypes in sight, a definition below whose return type
// or parameters differ from the listed entry of the same name does not compile, because two
// functions with C linkage cannot share a name.
#define KW_IPP_ENTRY(name, ret, params) extern "C" __attribute__((visibility("default"))) ret name params;
#include "platform/shared/dsp_ipp/DspIppEntries.h"
#undef KW_IPP_ENTRY

// C linkage keeps the names unmangled, so a caller can look them up as plain strings, and default
// visibility exports them even when the rest is built with hidden symbols. LibraryBackend does not
// carry this mark.
#define KW_EXPORT extern "C" __attribute__((visibility("default")))

namespace kwfft {
// FFTW won the FFT benchmark (bench/SampleDSPBench) and is the one backend with double
// precision.
const TRealFFTBackend& LibraryBackend() { return FFTWBackend(); }
}  // namespace kwfft

using namespace kwfft;

// One transform entry and its in-place form.
#define KW_FFT_TRANSFORM(name, T, spec, fn, layout)                                                   \
  KW_EXPORT IppStatus name(const T* src, T* dst, const spec* s, uint8_t* buffer) {                     \
    return fn<T>(src, dst, s, buffer, layout);                                                         \
  }                                                                                                    \
  KW_EXPORT IppStatus name##_I(T* srcDst, const spec* s, uint8_t* buffer) {                            \
    return fn<T>(srcDst, srcDst, s, buffer, layout);                                                   \
  }

// Every entry of one precision: t is the name's type suffix, T the value type.
#define KW_FFT_ENTRIES(t, T)                                                                           \
  KW_EXPORT IppStatus ippsFFTGetSize_R_##t(int order, int flag, IppHintAlgorithm, int* specSize,      \
                                           int* specBufferSize, int* bufferSize) {                     \
    return GetSize<T>(order, flag, specSize, specBufferSize, bufferSize);                              \
  }                                                                                                    \
  KW_EXPORT IppStatus ippsFFTInit_R_##t(IppsFFTSpec_R_##t** spec, int order, int flag,                 \
                                        IppHintAlgorithm hint, uint8_t* pSpec, uint8_t*) {             \
    if (!pSpec) return ippStsNullPtrErr;                                                               \
    return Init<T>(spec, order, flag, hint, pSpec, LibraryBackend());                                  \
  }                                                                                                    \
  KW_EXPORT IppStatus ippsFFTInitAlloc_R_##t(IppsFFTSpec_R_##t** spec, int order, int flag,            \
                                             IppHintAlgorithm hint) {                                  \
    return Init<T>(spec, order, flag, hint, nullptr, LibraryBackend());                                \
  }                                                                                                    \
  KW_EXPORT IppStatus ippsFFTFree_R_##t(IppsFFTSpec_R_##t* spec) { return Free<T>(spec); }             \
  KW_EXPORT IppStatus ippsFFTGetBufSize_R_##t(const IppsFFTSpec_R_##t* spec, int* size) {              \
    return GetBufSize<T>(spec, size);                                                                  \
  }                                                                                                    \
  KW_FFT_TRANSFORM(ippsFFTFwd_RToPerm_##t, T, IppsFFTSpec_R_##t, Forward, slPerm)                      \
  KW_FFT_TRANSFORM(ippsFFTFwd_RToPack_##t, T, IppsFFTSpec_R_##t, Forward, slPack)                      \
  KW_FFT_TRANSFORM(ippsFFTFwd_RToCCS_##t, T, IppsFFTSpec_R_##t, Forward, slCCS)                        \
  KW_FFT_TRANSFORM(ippsFFTInv_PermToR_##t, T, IppsFFTSpec_R_##t, Inverse, slPerm)                      \
  KW_FFT_TRANSFORM(ippsFFTInv_PackToR_##t, T, IppsFFTSpec_R_##t, Inverse, slPack)                      \
  KW_FFT_TRANSFORM(ippsFFTInv_CCSToR_##t, T, IppsFFTSpec_R_##t, Inverse, slCCS)

// Each line defines 17 entries: five that manage specifications and six transforms in two forms,
// for example ippsFFTFwd_RToPerm_32f and ippsFFTFwd_RToPerm_32f_I. The in-place form passes one
// pointer as source and destination, which works because the spectrum always passes through the
// work area. With the CCS layout that array must hold N + 2 values, not N. ippsFFTInit refuses
// null memory itself, since Init would take null as a request to allocate.
KW_FFT_ENTRIES(32f, float)
KW_FFT_ENTRIES(64f, double)

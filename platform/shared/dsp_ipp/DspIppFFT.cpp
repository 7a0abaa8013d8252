// The library's real-FFT entries over the backend it is built with.
#include "platform/shared/dsp_ipp/DspIppTypes.h"
#include "platform/shared/dsp_ipp/RealFFT.h"

#define KW_IPP_ENTRY(name, ret, params) extern "C" __attribute__((visibility("default"))) ret name params;
#include "platform/shared/dsp_ipp/DspIppEntries.h"
#undef KW_IPP_ENTRY

#define KW_EXPORT extern "C" __attribute__((visibility("default")))

namespace kwfft {
// FFTW won the FFT benchmark (bench/FFTBench) and is the one backend with double precision.
const TRealFFTBackend& LibraryBackend() { return FFTWBackend(); }
}  // namespace kwfft

using namespace kwfft;


KW_EXPORT IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm, int* specSize, int* specBufferSize,
                                        int* bufferSize) {
  return GetSize<float>(order, flag, specSize, specBufferSize, bufferSize);
}
KW_EXPORT IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** spec, int order, int flag, IppHintAlgorithm hint, uint8_t* pSpec,
                                     uint8_t*) {
  if (!pSpec) return ippStsNullPtrErr;
  return Init<float>(spec, order, flag, hint, pSpec, LibraryBackend());
}
KW_EXPORT IppStatus ippsFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** spec, int order, int flag, IppHintAlgorithm hint) {
  return Init<float>(spec, order, flag, hint, nullptr, LibraryBackend());
}
KW_EXPORT IppStatus ippsFFTFree_R_32f(IppsFFTSpec_R_32f* spec) { return Free<float>(spec); }
KW_EXPORT IppStatus ippsFFTGetBufSize_R_32f(const IppsFFTSpec_R_32f* spec, int* size) { return GetBufSize<float>(spec, size); }
KW_EXPORT IppStatus ippsFFTFwd_RToPerm_32f(const float* src, float* dst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Forward<float>(src, dst, spec, buffer, slPerm);
}
KW_EXPORT IppStatus ippsFFTFwd_RToPerm_32f_I(float* srcDst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Forward<float>(srcDst, srcDst, spec, buffer, slPerm);
}
KW_EXPORT IppStatus ippsFFTFwd_RToPack_32f(const float* src, float* dst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Forward<float>(src, dst, spec, buffer, slPack);
}
KW_EXPORT IppStatus ippsFFTFwd_RToPack_32f_I(float* srcDst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Forward<float>(srcDst, srcDst, spec, buffer, slPack);
}
KW_EXPORT IppStatus ippsFFTFwd_RToCCS_32f(const float* src, float* dst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Forward<float>(src, dst, spec, buffer, slCCS);
}
KW_EXPORT IppStatus ippsFFTFwd_RToCCS_32f_I(float* srcDst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Forward<float>(srcDst, srcDst, spec, buffer, slCCS);
}
KW_EXPORT IppStatus ippsFFTInv_PermToR_32f(const float* src, float* dst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Inverse<float>(src, dst, spec, buffer, slPerm);
}
KW_EXPORT IppStatus ippsFFTInv_PermToR_32f_I(float* srcDst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Inverse<float>(srcDst, srcDst, spec, buffer, slPerm);
}
KW_EXPORT IppStatus ippsFFTInv_PackToR_32f(const float* src, float* dst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Inverse<float>(src, dst, spec, buffer, slPack);
}
KW_EXPORT IppStatus ippsFFTInv_PackToR_32f_I(float* srcDst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Inverse<float>(srcDst, srcDst, spec, buffer, slPack);
}
KW_EXPORT IppStatus ippsFFTInv_CCSToR_32f(const float* src, float* dst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Inverse<float>(src, dst, spec, buffer, slCCS);
}
KW_EXPORT IppStatus ippsFFTInv_CCSToR_32f_I(float* srcDst, const IppsFFTSpec_R_32f* spec, uint8_t* buffer) {
  return Inverse<float>(srcDst, srcDst, spec, buffer, slCCS);
}

KW_EXPORT IppStatus ippsFFTGetSize_R_64f(int order, int flag, IppHintAlgorithm, int* specSize, int* specBufferSize,
                                        int* bufferSize) {
  return GetSize<double>(order, flag, specSize, specBufferSize, bufferSize);
}
KW_EXPORT IppStatus ippsFFTInit_R_64f(IppsFFTSpec_R_64f** spec, int order, int flag, IppHintAlgorithm hint, uint8_t* pSpec,
                                     uint8_t*) {
  if (!pSpec) return ippStsNullPtrErr;
  return Init<double>(spec, order, flag, hint, pSpec, LibraryBackend());
}
KW_EXPORT IppStatus ippsFFTInitAlloc_R_64f(IppsFFTSpec_R_64f** spec, int order, int flag, IppHintAlgorithm hint) {
  return Init<double>(spec, order, flag, hint, nullptr, LibraryBackend());
}
KW_EXPORT IppStatus ippsFFTFree_R_64f(IppsFFTSpec_R_64f* spec) { return Free<double>(spec); }
KW_EXPORT IppStatus ippsFFTGetBufSize_R_64f(const IppsFFTSpec_R_64f* spec, int* size) { return GetBufSize<double>(spec, size); }
KW_EXPORT IppStatus ippsFFTFwd_RToPerm_64f(const double* src, double* dst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Forward<double>(src, dst, spec, buffer, slPerm);
}
KW_EXPORT IppStatus ippsFFTFwd_RToPerm_64f_I(double* srcDst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Forward<double>(srcDst, srcDst, spec, buffer, slPerm);
}
KW_EXPORT IppStatus ippsFFTFwd_RToPack_64f(const double* src, double* dst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Forward<double>(src, dst, spec, buffer, slPack);
}
KW_EXPORT IppStatus ippsFFTFwd_RToPack_64f_I(double* srcDst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Forward<double>(srcDst, srcDst, spec, buffer, slPack);
}
KW_EXPORT IppStatus ippsFFTFwd_RToCCS_64f(const double* src, double* dst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Forward<double>(src, dst, spec, buffer, slCCS);
}
KW_EXPORT IppStatus ippsFFTFwd_RToCCS_64f_I(double* srcDst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Forward<double>(srcDst, srcDst, spec, buffer, slCCS);
}
KW_EXPORT IppStatus ippsFFTInv_PermToR_64f(const double* src, double* dst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Inverse<double>(src, dst, spec, buffer, slPerm);
}
KW_EXPORT IppStatus ippsFFTInv_PermToR_64f_I(double* srcDst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Inverse<double>(srcDst, srcDst, spec, buffer, slPerm);
}
KW_EXPORT IppStatus ippsFFTInv_PackToR_64f(const double* src, double* dst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Inverse<double>(src, dst, spec, buffer, slPack);
}
KW_EXPORT IppStatus ippsFFTInv_PackToR_64f_I(double* srcDst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Inverse<double>(srcDst, srcDst, spec, buffer, slPack);
}
KW_EXPORT IppStatus ippsFFTInv_CCSToR_64f(const double* src, double* dst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Inverse<double>(src, dst, spec, buffer, slCCS);
}
KW_EXPORT IppStatus ippsFFTInv_CCSToR_64f_I(double* srcDst, const IppsFFTSpec_R_64f* spec, uint8_t* buffer) {
  return Inverse<double>(srcDst, srcDst, spec, buffer, slCCS);
}

// Data types of the vector DSP library dsp_ipp.so, shared by the library and its binding.
// Layouts are plain C: complex values are {re, im} pairs, image sizes are {width, height}.
#pragma once

#include <cstdint>


typedef int IppStatus;
enum : int {
  ippStsNoErr = 0,
  ippStsBadArgErr = -5,
  ippStsSizeErr = -6,
  ippStsNullPtrErr = -8,
  ippStsMemAllocErr = -9,
  ippStsStepErr = -14,
  ippStsScaleRangeErr = -13,
  ippStsFftOrderErr = -15,
  ippStsFftFlagErr = -16,
  ippStsContextMatchErr = -17,
};

// Real-FFT specifications: opaque to the callers, made by ippsFFTInit or ippsFFTInitAlloc.
struct IppsFFTSpec_R_32f;
struct IppsFFTSpec_R_64f;

// Scaling flags of the FFT.
enum : int {
  IPP_FFT_DIV_FWD_BY_N = 1,
  IPP_FFT_DIV_INV_BY_N = 2,
  IPP_FFT_DIV_BY_SQRTN = 4,
  IPP_FFT_NODIV_BY_ANY = 8,
};

struct Ipp16sc { int16_t re, im; };
struct Ipp32sc { int32_t re, im; };
struct Ipp64sc { int64_t re, im; };
struct Ipp32fc { float re, im; };
struct Ipp64fc { double re, im; };

// Rounding of the float-to-integer conversions.
enum IppRoundMode : int {
  ippRndZero = 0,       // toward zero
  ippRndNear = 1,       // to nearest, ties to even
  ippRndFinancial = 2,  // to nearest, ties away from zero
};

// Accuracy hint of the sums: Accurate accumulates in double precision.
enum IppHintAlgorithm : int { ippAlgHintNone = 0, ippAlgHintFast = 1, ippAlgHintAccurate = 2 };

struct IppiSize { int width, height; };
struct IppiPoint { int x, y; };

// Composition operations of the constant-alpha image composition; the Premul forms first
// multiply each source's colours by its alpha.
enum IppiAlphaType : int {
  ippAlphaOver = 0, ippAlphaIn, ippAlphaOut, ippAlphaATop, ippAlphaXor, ippAlphaPlus,
  ippAlphaOverPremul, ippAlphaInPremul, ippAlphaOutPremul, ippAlphaATopPremul,
  ippAlphaXorPremul, ippAlphaPlusPremul,
};

struct IppLibraryVersion {
  int major, minor, majorBuild, build;
  char targetCpu[4];
  const char* Name;
  const char* Version;
  const char* BuildDate;
};

// Processor features, the floating-point state and the rounding routines that depend on it.
//
// Signal processing expects one floating-point state everywhere: exceptions masked, round to
// nearest, denormal results flushed to zero. Outside code (plugins, codecs, drivers) may leave
// another state behind, so threads restore it at their start and after such calls
// (ResetFPU, then SetSSEFlushToZero). On x86-64 the SSE control register carries the state
// the compiled code uses; the x87 control word is kept in step for the few x87 operations.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Bit numbers of CPUFeatures.
enum TCPUFeature : int {
  cfFPU = 0,
  cfTSC = 1,
  cfCX8 = 2,
  cfSEP = 3,
  cfCMOV = 4,
  cfMMX = 5,
  cfFXSR = 6,
  cfSSE = 7,
  cfSSE2 = 8,
  cfSSE3 = 9,
  cfMONITOR = 10,
  cfCX16 = 11,
  cfX64 = 12,
  cfExMMX = 13,
  cfEx3DNow = 14,
  cf3DNow = 15,
  cfDAZ = 16,
  cfAVX = 17,
  cfSSSE3 = 18,
  // AVX-512 foundation with its byte/word, doubleword/quadword and vector-length forms, and the
  // system saving the mask and 512-bit register state.
  cfAVX512 = 19,
};
constexpr int kCPUFeatureCount = 20;

// The feature set, detected once at library load (DetectCPUFeatures) and read-only afterwards.
extern uint32_t CPUFeatures;

inline bool HasCPUFeature(TCPUFeature f) { return (CPUFeatures >> f) & 1u; }
// Code built for AVX2 with FMA may run: the processor has both and (features, the bits of
// CPUFeatures or a narrower set chosen for a test) SSE2 and the system's AVX state.
bool AVX2FMAUsable(uint32_t features);
// Code built for AVX-512 (F, BW, DQ, VL) may run: AVX2FMAUsable and (features) the AVX512 bit.
bool AVX512Usable(uint32_t features);
// Display name of a feature bit ("SSE2", "3DNow!"...); empty for an unknown bit.
const char* CPUFeatureName(int bit);

// What detection found besides the feature bits, for the Settings dialog's debug page.
struct TCPUInfo {
  std::string Vendor;       // the 12-character vendor text, empty without CPUID
  uint32_t Signature = 0;   // CPUID leaf 1 EAX
  int Family = 0;           // with the extended family added for family 15
  int Model = 0;            // with the extended model added for family 15
  int Stepping = 0;
  int L1DataKB = 0;         // cache sizes in KB, 0 when unknown
  int L1CodeKB = 0;
  int L2KB = 0;
  int L3KB = 0;
};
extern TCPUInfo CPUInfo;

// Fills CPUFeatures and CPUInfo (load-time row 1).
void DetectCPUFeatures();
// Chooses and loads the SSE word and reads the clock frequency (load-time row 2).
void InitSysTools();

// x87 control words.
constexpr uint16_t kFPUDefaultWord = 0x033F;    // exceptions masked, 64-bit, to nearest
constexpr uint16_t kFPURoundDownWord = 0x073F;  // toward minus infinity
constexpr uint16_t kFPURoundUpWord = 0x0B3F;    // toward plus infinity
constexpr uint16_t kFPUChopWord = 0x0F3F;       // toward zero
// SSE control words.
constexpr int32_t kSSEDefaultWord = 0x9F80;     // exceptions masked, flush to zero, to nearest
constexpr int32_t kSSEDefaultDAZWord = 0x9FC0;  // plus denormals-are-zero
constexpr int32_t kSSENone = -1;                // no SSE: the SSE word is never loaded

// The x87 default word (a variable; SetFPUControlWord replaces it) and the SSE word fixed at load.
uint16_t FPUDefaultControlWord();
int32_t SSEDefaultControlWord();
// The words currently loaded on the calling thread (for checks and the debug page).
uint16_t CurrentFPUControlWord();
int32_t CurrentSSEControlWord();  // kSSENone without SSE

// Stores w as the x87 default word and loads it.
void SetFPUControlWord(uint16_t w);
// Clears pending x87 exceptions, then loads the default x87 word.
void ResetFPU();
// Clears the exception flags, x87 and SSE (as feclearexcept(FE_ALL_EXCEPT), without saving
// and reloading the whole x87 environment), and changes nothing else.
void ClearFloatExceptions();
// Loads the default words (x87, and the SSE rounding back to nearest).
void RestoreFPUControlWord();
// Switches to rounding toward minus infinity (x87 0x073F and the SSE rounding bits); the caller
// returns with RestoreFPUControlWord.
void SetFPURoundDown();
// Loads the stored SSE word unless it is kSSENone.
void SetSSEFlushToZero();
// The program's whole state again after outside code ran: ResetFPU, then SetSSEFlushToZero.
inline void RestoreFloatState() {
  ResetFPU();
  SetSSEFlushToZero();
}

// Conversions to 32-bit integers. A value outside the 32-bit range (or NaN) gives the
// integer-indefinite value 0x80000000. Every routine except TruncSingle leaves the default
// state loaded afterwards, not the state the caller had before.
int32_t TruncSingle(float x);  // toward zero, touching no state
int32_t TruncDouble(double x);
int32_t FloorSingle(float x);
int32_t FloorDouble(double x);
int32_t CeilSingle(float x);
int32_t CeilDouble(double x);
// x minus x rounded toward zero; the sign follows x (exact in double).
double FracSingle(float x);
double FracDouble(double x);
// 64-bit integer under the rounding currently loaded (ties to even under the default state);
// out of range gives 0x8000000000000000.
int64_t RoundInt64(double x);

// Seconds of a steady high-resolution clock since an arbitrary start; 0 when it cannot be read.
double PreciseSeconds();
// Milliseconds of a steady clock since an arbitrary start, wrapping at 2^32.
uint32_t TimeGetTime();

}  // namespace kw

/*
 * Detects processor features, keeps the default floating-point control words and converts floats
 * to integers under a chosen rounding. DetectCPUFeatures must run before InitSysTools, which picks
 * the SSE word from the feature bits; later resets, restores and conversions load the stored words
 * again. On x86-64 the registers belong to each thread while the stored words are shared, so a
 * thread gets the defaults only when it loads them itself. Elsewhere the C rounding modes take the
 * place of the registers.
 */
#include "core/SysTools.h"

#include <chrono>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#define KW_X86_64 1
#else
#include <cfenv>
#endif

namespace kw {

uint32_t CPUFeatures = 0;
TCPUInfo CPUInfo;

namespace {

uint16_t gFPUDefaultWord = kFPUDefaultWord;
// Stays kSSENone until InitSysTools runs, and loads of the SSE word are skipped while it does.
int32_t gSSEWord = kSSENone;
double gClockFrequency = 0;  // ticks per second of the clock behind PreciseSeconds

// The order must follow the bit numbers of TCPUFeature, since CPUFeatureName indexes by bit.
const char* const kFeatureNames[kCPUFeatureCount] = {
    "FPU",  "TSC",  "CX8",   "SEP",   "CMOV", "MMX",     "FXSR",   "SSE", "SSE2", "SSE3",
    "MONITOR", "CX16", "X64", "ExMMX", "Ex3DNow", "3DNow!", "DAZ", "AVX", "SSSE3", "AVX512"};

#if KW_X86_64

constexpr uint32_t kMXCSRRoundMask = 0x6000;
constexpr uint32_t kMXCSRRoundDown = 0x2000;
constexpr uint32_t kMXCSRRoundUp = 0x4000;
constexpr uint32_t kMXCSRChop = 0x6000;

inline void LoadX87(uint16_t w) { asm volatile("fldcw %0" : : "m"(w)); }
inline void LoadMXCSR(uint32_t w) { asm volatile("ldmxcsr %0" : : "m"(w)); }

// The SSE word every switch returns to. Without a stored word (no SSE) the register keeps
// the hardware default, which only matters for the conversions here.
inline uint32_t SSEBase() { return gSSEWord == kSSENone ? 0x1F80u : uint32_t(gSSEWord); }

// One conversion under a chosen rounding, then the default state again. The switch, the
// conversion and the switch back are one asm block so the compiler cannot move the
// conversion outside the window.
inline int32_t ConvertUnder(double x, uint32_t rounding) {
  // Replaces just the rounding field: 0x9F80 with round-down becomes 0xBF80.
  uint32_t mode = (SSEBase() & ~kMXCSRRoundMask) | rounding;
  uint32_t back = SSEBase();
  int32_t r;
  // The early-clobber mark keeps r out of the register that may address back, which is read after
  // r is written.
  asm volatile("ldmxcsr %1\n\tcvtsd2si %2, %0\n\tldmxcsr %3"
               : "=&r"(r)
               : "m"(mode), "x"(x), "m"(back));
  // The x87 word is reloaded too, so a conversion made after SetFPURoundDown ends that mode for
  // both units.
  LoadX87(gFPUDefaultWord);
  return r;
}

void Cpuid(uint32_t leaf, uint32_t sub, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
  __cpuid_count(leaf, sub, a, b, c, d);
}

// The MXCSR mask FXSAVE stores; bit 6 set means the processor accepts denormals-are-zero.
uint32_t FxsaveMXCSRMask() {
  // FXSAVE writes 512 bytes and faults unless the area is 16-byte aligned.
  alignas(16) uint8_t area[512];
  std::memset(area, 0, sizeof(area));
  asm volatile("fxsave %0" : "=m"(area));
  uint32_t mask;
  std::memcpy(&mask, area + 28, 4);
  return mask;
}

void DetectCaches(uint32_t maxLeaf, uint32_t maxExt) {
  uint32_t a, b, c, d;
  if (CPUInfo.Vendor == "GenuineIntel" && maxLeaf >= 4) {
    // Deterministic cache parameters: one sub-leaf per cache until type 0.
    for (uint32_t i = 0; i < 16; ++i) {
      Cpuid(4, i, a, b, c, d);
      uint32_t type = a & 0x1F;
      if (type == 0) break;
      uint32_t level = (a >> 5) & 7;
      // The fields hold ways, partitions, line size and sets, each less one. 8 ways, 1 partition,
      // 64-byte lines and 64 sets give 32768 bytes, or 32 KB.
      uint64_t bytes = uint64_t((b >> 22) + 1) * (((b >> 12) & 0x3FF) + 1) * ((b & 0xFFF) + 1) * (uint64_t(c) + 1);
      int kb = int(bytes / 1024);
      if (level == 1 && type == 1) CPUInfo.L1DataKB = kb;
      else if (level == 1 && type == 2) CPUInfo.L1CodeKB = kb;
      else if (level == 2) CPUInfo.L2KB = kb;
      else if (level == 3) CPUInfo.L3KB = kb;
    }
    return;
  }
  if (maxExt >= 0x80000005) {
    Cpuid(0x80000005, 0, a, b, c, d);
    CPUInfo.L1DataKB = int(c >> 24);
    CPUInfo.L1CodeKB = int(d >> 24);
  }
  if (maxExt >= 0x80000006) {
    Cpuid(0x80000006, 0, a, b, c, d);
    CPUInfo.L2KB = int(c >> 16);
    // The L3 field counts units of 512 KB, so 64 means 32768 KB.
    CPUInfo.L3KB = int((d >> 18) * 512);
  }
}

#endif  // KW_X86_64

}  // namespace

const char* CPUFeatureName(int bit) {
  return bit >= 0 && bit < kCPUFeatureCount ? kFeatureNames[bit] : "";
}

bool AVX2FMAUsable(uint32_t features) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool cpu = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  constexpr bool cpu = false;
#endif
  // The features argument can only narrow the answer: the processor check must pass as well, and
  // it is made once, on the first call.
  return cpu && (features & (1u << cfAVX)) && (features & (1u << cfSSE2));
}

bool AVX512Usable(uint32_t features) {
#if defined(__x86_64__) || defined(__i386__)
  // The compiler's own check as well, so that a feature set made up by a caller never reaches
  // instructions this processor lacks.
  static const bool cpu = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
  constexpr bool cpu = false;
#endif
  return cpu && AVX2FMAUsable(features) && (features & (1u << cfAVX512));
}

void DetectCPUFeatures() {
  CPUFeatures = 0;
  CPUInfo = TCPUInfo();
#if KW_X86_64
  uint32_t maxLeaf = __get_cpuid_max(0, nullptr);
  uint32_t a, b, c, d;
  Cpuid(0, 0, a, b, c, d);
  char vendor[13];
  // The vendor text is spread over EBX, EDX and ECX in that order, not in register order.
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  vendor[12] = 0;
  CPUInfo.Vendor = vendor;
  const bool intel = CPUInfo.Vendor == "GenuineIntel";

  uint32_t f = 0;
  if (maxLeaf >= 1) {
    Cpuid(1, 0, a, b, c, d);
    CPUInfo.Signature = a;
    CPUInfo.Family = (a >> 8) & 0xF;
    CPUInfo.Model = (a >> 4) & 0xF;
    CPUInfo.Stepping = a & 0xF;
    // Signature 0x00870F10 has base family 15 and model 1; the extended fields 8 and 7 make it
    // family 23, model 113, stepping 0.
    if (CPUInfo.Family == 15) {
      CPUInfo.Family += (a >> 20) & 0xFF;
      CPUInfo.Model += ((a >> 16) & 0xF) << 4;
    }
    auto take = [&f](uint32_t reg, int regBit, int feature) {
      if ((reg >> regBit) & 1) f |= 1u << feature;
    };
    take(d, 0, cfFPU);
    take(d, 4, cfTSC);
    take(d, 8, cfCX8);
    take(d, 11, cfSEP);
    // Early processors report SEP without supporting it properly.
    if (intel && (a & 0x0FFF3FFF) < 0x633) f &= ~(1u << cfSEP);
    take(d, 15, cfCMOV);
    take(d, 23, cfMMX);
    take(d, 24, cfFXSR);
    take(d, 25, cfSSE);
    take(d, 26, cfSSE2);
    take(c, 0, cfSSE3);
    if (intel) take(c, 3, cfMONITOR);
    take(c, 13, cfCX16);
    take(c, 9, cfSSSE3);
    // Bit 27 says the system has enabled XGETBV, which would fault otherwise, so it must be tested
    // before the instruction. Bit 28 is AVX itself.
    if (((c >> 27) & 1) && ((c >> 28) & 1)) {
      uint32_t lo, hi;
      asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
      // Bits 1 and 2 mean the system saves the SSE and AVX registers on a thread switch; without
      // them the upper halves could be lost.
      if ((lo & 6) == 6) f |= 1u << cfAVX;
      // Leaf 7: F (EBX bit 16), DQ (17), BW (30), VL (31); the system must save the mask
      // registers and both halves of the 512-bit state (XCR0 bits 5, 6, 7) besides AVX's.
      constexpr uint32_t kAVX512Bits = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);
      if (maxLeaf >= 7 && (lo & 0xE6) == 0xE6) {
        uint32_t a7, b7, c7, d7;
        Cpuid(7, 0, a7, b7, c7, d7);
        if ((b7 & kAVX512Bits) == kAVX512Bits) f |= 1u << cfAVX512;
      }
    }
    if ((f >> cfFXSR) & 1) {
      // FXSAVE itself needs the FXSR feature, hence the enclosing test.
      if (FxsaveMXCSRMask() & 0x40) f |= 1u << cfDAZ;
    }
  }
  uint32_t maxExt = __get_cpuid_max(0x80000000, nullptr);
  if (maxExt > 0x80000000) {
    Cpuid(0x80000001, 0, a, b, c, d);
    if ((d >> 29) & 1) f |= 1u << cfX64;
    if ((d >> 22) & 1) f |= 1u << cfExMMX;
    if ((d >> 30) & 1) f |= 1u << cfEx3DNow;
    if ((d >> 31) & 1) f |= 1u << cf3DNow;
  }
  CPUFeatures = f;
  // Runs last because it chooses its method by CPUInfo.Vendor, filled in above.
  DetectCaches(maxLeaf, maxExt);
#endif
}

void InitSysTools() {
  // The denormals-are-zero bit is chosen only when detection found it, because loading an
  // unsupported MXCSR bit faults.
  if (HasCPUFeature(cfSSE))
    gSSEWord = HasCPUFeature(cfDAZ) ? kSSEDefaultDAZWord : kSSEDefaultWord;
  else
    gSSEWord = kSSENone;
  // Loads the word on the calling thread only.
  SetSSEFlushToZero();
  using Clock = std::chrono::steady_clock;
  // PreciseSeconds uses this only as a sign that setup has run, and returns 0 until it is
  // positive.
  gClockFrequency = double(Clock::period::den) / double(Clock::period::num);
  // Heap blocks are already 16-byte aligned and the allocator's contention handling is its
  // own, so the remaining load-time steps have nothing to do here.
}

uint16_t FPUDefaultControlWord() { return gFPUDefaultWord; }
int32_t SSEDefaultControlWord() { return gSSEWord; }

#if KW_X86_64

uint16_t CurrentFPUControlWord() {
  uint16_t w;
  asm volatile("fnstcw %0" : "=m"(w));
  return w;
}

int32_t CurrentSSEControlWord() {
  if (!HasCPUFeature(cfSSE)) return kSSENone;
  uint32_t w;
  asm volatile("stmxcsr %0" : "=m"(w));
  return int32_t(w);
}

void SetFPUControlWord(uint16_t w) {
  gFPUDefaultWord = w;
  LoadX87(w);
}

void ResetFPU() {
  // Flags are cleared before the load, since a word that unmasks a pending exception would make a
  // following x87 instruction raise it.
  asm volatile("fnclex");
  LoadX87(gFPUDefaultWord);
}

void ClearFloatExceptions() {
  asm volatile("fnclex");
  if (gSSEWord == kSSENone) return;
  // Edits the word now loaded instead of the stored one, so a rounding mode in force survives.
  uint32_t w;
  asm volatile("stmxcsr %0" : "=m"(w));
  LoadMXCSR(w & ~0x3Fu);  // the six sticky exception flags
}

void RestoreFPUControlWord() {
  LoadX87(gFPUDefaultWord);
  if (gSSEWord != kSSENone) LoadMXCSR(uint32_t(gSSEWord));
}

void SetFPURoundDown() {
  // The x87 side gets a fixed word, whatever SetFPUControlWord stored, while the SSE side changes
  // only the rounding bits of its stored word.
  LoadX87(kFPURoundDownWord);
  if (gSSEWord != kSSENone) LoadMXCSR((uint32_t(gSSEWord) & ~kMXCSRRoundMask) | kMXCSRRoundDown);
}

void SetSSEFlushToZero() {
  if (gSSEWord != kSSENone) LoadMXCSR(uint32_t(gSSEWord));
}

int32_t TruncSingle(float x) {
  int32_t r;
  // This instruction truncates whatever rounding is loaded, so no switch is needed.
  asm("cvttss2si %1, %0" : "=r"(r) : "x"(x));
  return r;
}

int32_t TruncDouble(double x) { return ConvertUnder(x, kMXCSRChop); }
// Widening float to double is exact, so both types can share one conversion. For -2.5, floor gives
// -3 and ceiling gives -2.
int32_t FloorSingle(float x) { return ConvertUnder(x, kMXCSRRoundDown); }
int32_t FloorDouble(double x) { return ConvertUnder(x, kMXCSRRoundDown); }
int32_t CeilSingle(float x) { return ConvertUnder(x, kMXCSRRoundUp); }
int32_t CeilDouble(double x) { return ConvertUnder(x, kMXCSRRoundUp); }

double FracDouble(double x) {
  double r = x - std::trunc(x);
  // Has the same side effect as the conversions: the default state is loaded on return. An x of
  // -2.75 gives -0.75.
  RestoreFPUControlWord();
  return r;
}

double FracSingle(float x) { return FracDouble(x); }

int64_t RoundInt64(double x) {
  int64_t r;
  // Uses the loaded rounding: 2.5 gives 2 and 3.5 gives 4 by default, but 3.5 gives 3 after
  // SetFPURoundDown.
  asm volatile("cvtsd2si %1, %0" : "=r"(r) : "x"(x));
  return r;
}

#else  // portable form: the C rounding modes stand for the control words

namespace {
int32_t ToInt32(double r) {
  // The negated test also catches NaN, which fails both comparisons. It must come before the cast,
  // which is undefined for values that do not fit.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
  return int32_t(r);
}
int32_t ConvertUnderMode(double x, int mode) {
  std::fesetround(mode);
  double r = std::nearbyint(x);
  // Goes back to nearest, not to the mode the caller had.
  std::fesetround(FE_TONEAREST);
  return ToInt32(r);
}
}  // namespace

uint16_t CurrentFPUControlWord() { return gFPUDefaultWord; }
int32_t CurrentSSEControlWord() { return kSSENone; }
// Only stores the value for FPUDefaultControlWord and CurrentFPUControlWord to return; rounding
// here does not depend on it.
void SetFPUControlWord(uint16_t w) { gFPUDefaultWord = w; }
void ResetFPU() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
}
void ClearFloatExceptions() { std::feclearexcept(FE_ALL_EXCEPT); }
void RestoreFPUControlWord() { std::fesetround(FE_TONEAREST); }
void SetFPURoundDown() { std::fesetround(FE_DOWNWARD); }
void SetSSEFlushToZero() {}
int32_t TruncSingle(float x) { return ToInt32(std::trunc(double(x))); }
int32_t TruncDouble(double x) { return ToInt32(std::trunc(x)); }
int32_t FloorSingle(float x) { return ConvertUnderMode(x, FE_DOWNWARD); }
int32_t FloorDouble(double x) { return ConvertUnderMode(x, FE_DOWNWARD); }
int32_t CeilSingle(float x) { return ConvertUnderMode(x, FE_UPWARD); }
int32_t CeilDouble(double x) { return ConvertUnderMode(x, FE_UPWARD); }
double FracDouble(double x) { return x - std::trunc(x); }
double FracSingle(float x) { return FracDouble(x); }
int64_t RoundInt64(double x) {
  double r = std::nearbyint(x);
  // The upper bound is strict because 2^63 is a double but does not fit in int64_t.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return INT64_MIN;
  return int64_t(r);
}

#endif

double PreciseSeconds() {
  if (gClockFrequency <= 0) return 0;
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double>(t).count();
}

uint32_t TimeGetTime() {
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits. Unsigned subtraction still gives the elapsed time across one
  // wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
  return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

}  // namespace kw

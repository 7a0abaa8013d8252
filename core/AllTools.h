// General utilities every subsystem calls: small text and "key=value" parsing, padded number
// texts, clamps and multiply-divide helpers, memory moves, scratch buffers, the per-thread
// progress report, natural-order and similarity comparison, note names, time texts, locked
// counters and the multi-reader lock. Texts are UTF-8; letter case is folded for ASCII
// letters only. Everything here is safe on any thread unless its comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace kw {

// ---- Globals ------------------------------------------------------------------------------

// The separator SplitToken cuts at.
extern char TokenSeparator;
// Set by every GetKeyValue call: true when its key matched. Not for concurrent use.
extern bool KeyValueFound;
// Note names in key order from C, upper case, sharps only (index = key mod 12).
extern const char* const NoteNames[12];
// Indexed by a boolean: [0] "off" / "no", [1] "on" / "yes".
extern const char* const OffOnText[2];
extern const char* const NoYesText[2];

// Set by InitAllTools at library load.
extern double InvSqrt2;        // 1/sqrt(2)
extern double InvSqrt3;        // 1/sqrt(3)
extern double InvTwoSqrtHalf;  // 1/(2 sqrt(0.5))
extern double SqrtHalf;        // sqrt(0.5)
// ByteClampTable[v + 256] is v clamped to 0..255, for v in -256..512.
extern uint8_t ByteClampTable[769];

// Load-time set-up of this module (the load-time sequence calls it). There is no unload: the
// per-thread progress record frees itself when its thread ends, and at program end the main
// thread's copy is gone before the units finalise, so finalisation must not touch it.
void InitAllTools();

// ---- Text and parsing ---------------------------------------------------------------------

std::string UpperCaseAscii(const std::string& s);
std::string LowerCaseAscii(const std::string& s);
// Code points of a UTF-8 text; a byte that does not start a valid sequence stands for itself
// (mapped above the Unicode range so it never equals a real character).
std::u32string CodePointsKeepingBytes(const std::string& s);
// Appends a code point as UTF-8; an undecodable byte kept by CodePointsKeepingBytes goes back as it was.
void AppendCodePoint(std::string& out, char32_t cp);
// Decimal integer text (optional sign, digits, within 32 bits) or the default.
int32_t StrToIntDef(const std::string& s, int32_t def);

// Opens name for line reading, clearing any earlier error state; closed again on failure.
bool OpenTextFileRead(std::ifstream& file, const std::string& name);
// The next line of a file opened by OpenTextFileRead, without its CR LF or LF ending; false at
// the end of the file.
bool ReadTextLine(std::ifstream& file, std::string& line);
// True when a process parameter (the program path excluded) equals text, case folded.
bool HasCmdLineSwitch(const std::string& text);
// "key=value" lines; "'" starts a comment line. The key is compared case-folded, untrimmed.
void GetKeyValue(const std::string& line, const std::string& key, std::string& value);
void SplitKeyValue(const std::string& line, std::string& key, std::string& value);
// Cuts the text up to the first TokenSeparator (the separator too) into token.
void SplitToken(std::string& text, std::string& token);
// Fill characters before the digits up to width; a minus sign does not count in width.
std::string IntToStrPad(int32_t value, int32_t width, char fill);
// As IntToStrPad but the sign counts, and longer texts keep only their rightmost width chars.
std::string IntToStrFixed(int32_t value, int32_t width, char fill);
// Copies text (already in the field's byte encoding) into field[0..high], blank-padded,
// with no terminating zero.
void StrToCharField(const std::string& text, char* field, int32_t high);
int32_t IndexOfStr(const std::string& text, const std::vector<std::string>& list);
// The text before the first " #".
std::string StripComment(const std::string& text);
// The first count bytes, ending early at a zero byte.
std::string BufToStr(const void* buffer, int32_t count);
std::string ExtractFileTitle(const std::string& path);
std::string ExtractFileNameLower(const std::string& path);
// "a.b.c" -> a * 1000000 + b * 1000 + c; fewer parts shift toward the last one.
int32_t VersionStrToInt(const std::string& text);
// "A - B", or just B when A is empty or one blank.
std::string JoinDash(const std::string& a, const std::string& b);
// The text without the blanks and tabs at its ends.
std::string TrimSpacesAndTabs(const std::string& text);
// The text without blanks and control characters (code 32 and below) at its ends.
std::string TrimBlanksAndControls(const std::string& text);
// Replaces the occurrences of ch alternately by opening and closing, from the left.
void ReplaceCharPairs(std::string& text, char32_t opening, char32_t closing, char32_t ch);
// "s:mmm" below a minute, else "m:ss:mmm"; "-" in front unless seconds >= 0.
std::string FormatSecondsMS(double seconds);
// Rounded to decimals places (when > 0), then in general format with 18 significant digits.
std::string FloatToStrDecimals(long double value, int32_t decimals);
// Natural order: digit runs compare by value, other runs case-folded; only the sign counts.
int32_t NaturalCompareText(const std::string& a, const std::string& b);
// Number of matching characters by the longest-common-run recursion (similarity ratios).
int32_t MatchingCharCount(const std::string& a, const std::string& b);
// Key number of a note name such as "C#4"; -2 for "FREE", -1 for "LOCK" or no key.
int32_t NoteNameToKey(const std::string& text);
bool IsBlackKey(int32_t key);

// ---- Numbers ------------------------------------------------------------------------------

inline int32_t MinOfInt(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t MaxOfInt(int32_t a, int32_t b) { return a > b ? a : b; }
// Raised to min first, then lowered to max: max wins when min > max.
inline int32_t ClampInt(int32_t value, int32_t min, int32_t max) {
  if (value < min) value = min;
  if (value > max) value = max;
  return value;
}
inline bool IsInRange(int32_t value, int32_t min, int32_t max) { return min <= value && value <= max; }
// Between a and b inclusive, whichever is larger.
inline bool IsBetween(int32_t value, int32_t a, int32_t b) {
  return a <= b ? (a <= value && value <= b) : (b <= value && value <= a);
}
int32_t DistanceToRange(int32_t value, int32_t min, int32_t max);
// a * b / c with a 64-bit product, truncated toward zero.
int32_t MulDivTrunc(int32_t a, int32_t b, int32_t c);
// (a * b + c / 2) / c with a 64-bit product; for positive c.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);
uint32_t UDiv64By32(uint32_t low, uint32_t high, uint32_t divisor);
uint32_t DivModU(uint32_t a, uint32_t b, uint32_t& remainder);
inline int32_t SarInt(int32_t value, int32_t count) { return value >> (count & 31); }
// 2^32 div d, for d >= 2.
inline uint32_t TwoPow32Div(uint32_t d) { return static_cast<uint32_t>((uint64_t(1) << 32) / d); }
inline uint64_t UMul64(uint32_t a, uint32_t b) { return uint64_t(a) * b; }
// The smallest value >= a with the parity of b.
int32_t MatchParity(int32_t a, int32_t b);
inline float ClampSingle(float value, float min, float max) {
  return value < min ? min : (value > max ? max : value);
}
inline float MinSingle(float a, float b) { return b < a ? b : a; }
float Min3Single(float a, float b, float c);
float Max3Single(float a, float b, float c);
// 0 when the upper 32 bits without the sign are zero, else -1 or 1 by the sign bit.
int32_t SignOfDouble(double x);
// -1 when the sign bit is set (-0.0 included), else 1.
int32_t SignNonZero(double x);
// Rounded to nearest (ties to even) and held to the integer's range; NaN gives 0.
int32_t RoundClampInt32(double x);
int64_t RoundClampInt64(double x);
inline int32_t ClampToInt32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}
// A fixed hash of v mapped to 0..1 (visual jitter).
double HashToUnit(uint32_t v);
// Numerical Recipes' pseudo-DES hash of w1 with partner w2, as a single in [0, 1).
float PsdesRandom(uint32_t w1, uint32_t w2);
// The process-wide generator: seed := seed x 134775813 + 1 (mod 2^32), value seed / 2^32 in
// [0, 1). Seeded from the high-resolution counter on first use.
extern uint32_t RandSeed;
double NextRandom();
void SetRandSeed(uint32_t seed);
// Seeds the generator from the low 32 bits of the high-resolution counter.
void RandomizeSeed();

// ---- Memory, buffers, atomics -------------------------------------------------------------

// Byte move that allows overlapping ranges.
void MoveMem(const void* source, void* dest, size_t count);
void ZeroMem(void* dest, size_t count);
void SwapMem(void* a, void* b, size_t count);

// A reusable raw block that grows with headroom and never shrinks.
struct TScratchBuffer {
  void* Data = nullptr;
  int32_t Capacity = 0;  // bytes
};
void FreeBuffer(TScratchBuffer& buffer);
// At least size bytes; a bigger block (size + 512) replaces a smaller one, content not kept.
void* EnsureBuffer(TScratchBuffer& buffer, int32_t size);

// Locked read-modify-write with full ordering. Incr/Decr give the new value, FetchAdd the old.
int32_t InterlockedIncr(int32_t& counter);
int32_t InterlockedDecr(int32_t& counter);
int32_t InterlockedFetchAdd(int32_t& counter, int32_t n);

// Copies an 8-byte value with one load and one store, so a reader on another thread never
// sees half of an update. Both must be 8-byte aligned.
template <class T>
inline void AtomicCopy64(const T& source, T& dest) {
  static_assert(sizeof(T) == 8, "AtomicCopy64 copies 8-byte values");
  T v;
  __atomic_load(&source, &v, __ATOMIC_ACQUIRE);
  __atomic_store(&dest, &v, __ATOMIC_RELEASE);
}

// Several readers or one writer.
struct TMultiReadLock {
  std::shared_mutex Lock;
};
void ReadLockInit(TMultiReadLock& lock);
void ReadLockBegin(TMultiReadLock& lock);
void ReadLockEnd(TMultiReadLock& lock);
void WriteLockBegin(TMultiReadLock& lock);
void WriteLockEnd(TMultiReadLock& lock);
void ReadLockDone(TMultiReadLock& lock);

// ---- Progress of long operations ----------------------------------------------------------

// Sender, position, total (total 0: no bar).
using TThreadProgressEvent = std::function<void(void* sender, int32_t position, int32_t total)>;

// Per-thread: the thread that starts a long operation assigns OnProgress; the code doing the
// work reports through DoProgress / DoProgressText without knowing who listens.
struct TThreadProgress {
  TThreadProgressEvent OnProgress;
  std::string Caption;
};
extern thread_local TThreadProgress ThreadProgress;

void DoProgress(void* sender, int32_t position, int32_t total);
// Stores caption only when the thread has a listener, then reports as DoProgress.
void DoProgressText(void* sender, const std::string& caption, int32_t position, int32_t total);

}  // namespace kw

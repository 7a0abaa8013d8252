// dsp_ipp.so: the engine's vector routines, exported under the names the engine binds.
//
// Each routine is a plain loop the compiler vectorises; argument checks answer with the
// library's status codes (null pointer, size) before anything is written. Integer results of
// scaled ("Sfs") routines are value x 2^-scaleFactor rounded to nearest (ties to even) and
// saturated to the destination type.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/shared/dsp_ipp/DspIppTypes.h"

// Expands the entry list into prototypes ahead of the definitions. Because they have C linkage, a
// definition below whose parameters or return type differ from its entry fails to compile instead
// of silently exporting a different signature.
#define KW_IPP_ENTRY(name, ret, params) extern "C" __attribute__((visibility("default"))) ret name params;
#include "platform/shared/dsp_ipp/DspIppEntries.h"
#undef KW_IPP_ENTRY

// C linkage keeps the plain name the engine binds, and default visibility keeps the symbol
// exported even when the library is built with hidden symbols.
#define KW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ---- argument checks -------------------------------------------------------------------

template <class... P>
inline bool AnyNull(const P*... p) {
  // Folds the null test over pointers of mixed types, so one call can check sources, destinations
  // and result pointers together.
  return ((p == nullptr) || ...);
}

// Returns from the enclosing function, so it fits only functions that return IppStatus. Pointers
// are tested before the length: a null pointer together with length 0 is reported as a null
// pointer, not as a size error. The do/while wrapper makes the macro one statement, usable after
// an if.
#define KW_CHECK(len, ...)                              \
  do {                                                  \
    if (AnyNull(__VA_ARGS__)) return ippStsNullPtrErr;  \
    if ((len) < 1) return ippStsSizeErr;                \
  } while (0)

// ---- rounding and saturation -------------------------------------------------------------

template <class T>
inline T Saturate(double v) {
  // Converting a NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0
  // and both limits are handled before the cast. The cast itself truncates, so callers that want
  // rounding round first: 300 gives 255 for a byte, -3 gives 0, and 99.7 gives 99.
  if (std::isnan(v)) return T(0);
  if (v <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return T(v);
}

// A power of two only moves the exponent, so scaling by it adds no rounding error of its own in
// the normal range. Routines pass -scale: a scale of 15 multiplies by 1/32768.
inline double Pow2(int e) { return std::ldexp(1.0, e); }

// To nearest with ties to even, independent of the caller's rounding state.
inline double RoundEven(double v) {
  // std::round takes halves away from zero, which is right except for exact ties. A tie is halved,
  // rounded and doubled, which lands on the even neighbour: 2.5 becomes 2 x round(1.25) = 2, and
  // 3.5 becomes 2 x round(1.75) = 4. For an infinity the difference is NaN, the tie test fails and
  // the infinity is returned, to be saturated later.
  double r = std::round(v);
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return r;
}

// The modes differ as follows: 2.5 gives 2 towards zero, 3 in the financial mode (halves away from
// zero) and 2 to the nearest even. A mode that is neither of the two named cases is treated as
// nearest even.
inline double RoundBy(double v, IppRoundMode mode) {
  switch (mode) {
    case ippRndZero: return std::trunc(v);
    case ippRndFinancial: return std::round(v);
    default: return RoundEven(v);
  }
}

inline int32_t Read24(const uint8_t* p) {
  // Assembles the low byte first, then moves the sign from bit 23 to the whole integer: bytes FF
  // FF FF make 0xFFFFFF, the exclusive-or gives 0x7FFFFF, and subtracting 0x800000 leaves -1.
  int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v ^ 0x800000) - 0x800000;  // sign-extend
}

inline void Write24(uint8_t* p, double v) {
  // Clamping while still a double keeps the cast in range. The clamp lets a NaN through, so a
  // caller whose input can be NaN must replace it first, as ippsConvert_32f24s_Sfs does. The cast
  // drops any fraction, so the value is expected to be rounded already.
  int32_t i = int32_t(std::clamp(v, -8388608.0, 8388607.0));
  p[0] = uint8_t(i);
  p[1] = uint8_t(i >> 8);
  p[2] = uint8_t(i >> 16);
}

// ---- generic loops -------------------------------------------------------------------------

template <class T>
IppStatus CopyT(const T* s, T* d, int n) {
  // memcpy requires that source and destination do not overlap; overlapping buffers belong to
  // MoveT. The length is widened to size_t before the multiplication, since n x 8 bytes can exceed
  // an int.
  KW_CHECK(n, s, d);
  std::memcpy(d, s, size_t(n) * sizeof(T));
  return ippStsNoErr;
}
template <class T>
IppStatus MoveT(const T* s, T* d, int n) {
  // memmove gives the result of copying through a temporary, so a block may be shifted within its
  // own buffer in either direction.
  KW_CHECK(n, s, d);
  std::memmove(d, s, size_t(n) * sizeof(T));
  return ippStsNoErr;
}
template <class T>
IppStatus ZeroT(T* d, int n) {
  // Clearing bytes works for the floating types as well, because an IEEE zero has no bits set.
  KW_CHECK(n, d);
  std::memset(d, 0, size_t(n) * sizeof(T));
  return ippStsNoErr;
}
template <class T>
IppStatus SetT(T v, T* d, int n) {
  // Assigns element by element rather than with memset, because the value can be a wide integer, a
  // float or a complex pair.
  KW_CHECK(n, d);
  for (int i = 0; i < n; ++i) d[i] = v;
  return ippStsNoErr;
}

// d[i] = f(s[i])
template <class S, class D, class F>
IppStatus Map(const S* s, D* d, int n, F f) {
  // Element i is read before element i is written, and no other element is touched in between.
  // Passing the same buffer as s and d is therefore allowed, and the in-place two-sided thresholds
  // depend on it. Any change that writes ahead of the reads would break them.
  KW_CHECK(n, s, d);
  for (int i = 0; i < n; ++i) d[i] = f(s[i]);
  return ippStsNoErr;
}
// x[i] = f(x[i])
template <class T, class F>
IppStatus MapI(T* x, int n, F f) {
  // The single-buffer counterpart of Map, used by the exported names ending in _I that need no
  // second vector.
  KW_CHECK(n, x);
  for (int i = 0; i < n; ++i) x[i] = f(x[i]);
  return ippStsNoErr;
}
// d[i] = f(a[i], b[i])
template <class A, class B, class D, class F>
IppStatus Map2(const A* a, const B* b, D* d, int n, F f) {
  // Both operands are read before the result is stored, so d may be the same buffer as a or b. The
  // in-place arithmetic built by KW_BIN2 passes its destination as b and as d at once.
  KW_CHECK(n, a, b, d);
  for (int i = 0; i < n; ++i) d[i] = f(a[i], b[i]);
  return ippStsNoErr;
}

template <class C>
inline C CMul(C a, C b) {
  // The operands are copies, so the result may be assigned over either of them without the real
  // part spoiling the imaginary part. Example: (1 + 2i)(3 + 4i) gives re = 3 - 8 = -5 and im = 4 +
  // 6 = 10.
  return C{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <class C>
inline C CAdd(C a, C b) {
  return C{a.re + b.re, a.im + b.im};
}

template <class T>
IppStatus FlipI(T* x, int n) {
  // Reverses whole elements, so a complex value keeps its real part ahead of its imaginary part.
  // With an odd length the middle element stays where it is.
  KW_CHECK(n, x);
  std::reverse(x, x + n);
  return ippStsNoErr;
}

// Product of two spectra in the packed layout: R0, R1, I1, R2, I2, ..., and R(n/2) last when
// n is even.
template <class T>
IppStatus MulPackT(const T* a, const T* b, T* d, int n) {
  KW_CHECK(n, a, b, d);
  // The first entry is purely real and has no imaginary partner, so it is a plain product.
  d[0] = a[0] * b[0];
  // For n = 8 last is 6, giving the pairs (1,2), (3,4) and (5,6), with entry 7 left over as a real
  // value. For n = 7 last is also 6, with the same pairs and nothing left over. For n = 1 or 2 the
  // loop does not run.
  const int last = (n % 2 == 0) ? n - 2 : n - 1;  // last index of the complex pairs
  for (int k = 1; k + 1 <= last; k += 2) {
    // Both parts are computed before either is stored, because the in-place forms pass the
    // destination as b. Writing d[k] straight away would corrupt the b[k] that the imaginary part
    // still needs.
    T re = a[k] * b[k] - a[k + 1] * b[k + 1];
    T im = a[k] * b[k + 1] + a[k + 1] * b[k];
    d[k] = re;
    d[k + 1] = im;
  }
  // The last entry of an even length is real again. For n = 2 this is d[1], right after the d[0]
  // product.
  if (n % 2 == 0 && n > 1) d[n - 1] = a[n - 1] * b[n - 1];
  return ippStsNoErr;
}

template <class T>
IppStatus MaxT(const T* s, int n, T* r) {
  KW_CHECK(n, s, r);
  // Starts from the first element rather than from zero, so a vector of negative values gives its
  // true maximum; KW_CHECK has made sure that s[0] exists. A floating-point NaN after the first
  // element is passed over, because comparing with it is false.
  T m = s[0];
  for (int i = 1; i < n; ++i) m = s[i] > m ? s[i] : m;
  *r = m;
  return ippStsNoErr;
}
template <class T>
IppStatus MinT(const T* s, int n, T* r) {
  KW_CHECK(n, s, r);
  // Mirrors MaxT: seeded with the first element, and replaced only by a strictly smaller one.
  T m = s[0];
  for (int i = 1; i < n; ++i) m = s[i] < m ? s[i] : m;
  *r = m;
  return ippStsNoErr;
}
template <class T>
IppStatus MinMaxT(const T* s, int n, T* mn, T* mx) {
  KW_CHECK(n, s, mn, mx);
  // Both extremes are found in one pass. They are kept in locals and stored at the end, so the
  // result pointers are not touched while the source is still being read.
  T a = s[0], b = s[0];
  for (int i = 1; i < n; ++i) {
    a = s[i] < a ? s[i] : a;
    b = s[i] > b ? s[i] : b;
  }
  *mn = a;
  *mx = b;
  return ippStsNoErr;
}
// Magnitudes as 64-bit values, saturated to the type when stored (|-32768| gives 32767).
template <class T>
IppStatus MaxAbsT(const T* s, int n, T* r) {
  KW_CHECK(n, s, r);
  // Zero is a valid start, since no magnitude is below it. The 64-bit type matters for the most
  // negative input: the magnitude of -2147483648 does not fit in 32 bits.
  int64_t m = 0;
  for (int i = 0; i < n; ++i) m = std::max<int64_t>(m, std::llabs(int64_t(s[i])));
  *r = Saturate<T>(double(m));
  return ippStsNoErr;
}
template <class T>
IppStatus MinAbsT(const T* s, int n, T* r) {
  KW_CHECK(n, s, r);
  // Unlike the maximum, this must start from a real element: starting at zero would make the
  // answer zero for any input.
  int64_t m = std::llabs(int64_t(s[0]));
  for (int i = 1; i < n; ++i) m = std::min<int64_t>(m, std::llabs(int64_t(s[i])));
  *r = Saturate<T>(double(m));
  return ippStsNoErr;
}

// Modified Bessel function of order zero by its power series. Each term is the previous one times
// (x^2 / 4) / k^2, which avoids computing factorials. For x = 2 the factor q is 1 and the terms
// run 1, 1, 0.25, 0.0278, ..., adding up to about 2.2796.
double BesselI0(double x) {
  double sum = 1, term = 1, q = x * x / 4;
  for (int k = 1; k < 200; ++k) {
    term *= q / (double(k) * k);
    sum += term;
    // All terms are positive, so once one is too small to change the sum in double precision the
    // rest can be dropped. The loop limit bounds the work for large arguments.
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Multiplies by the Kaiser window w(n) = I0(alpha sqrt(h^2 - (n - h)^2)) / I0(alpha h),
// h = (len - 1) / 2.
template <class T>
IppStatus WinKaiserT(T* x, int n, float alpha) {
  KW_CHECK(n, x);
  // A negative alpha is refused before the buffer is changed.
  if (alpha < 0) return ippStsBadArgErr;
  // A single sample sits at the centre of the window, where the weight is 1, so it is left as it
  // is.
  if (n == 1) return ippStsNoErr;
  // The denominator is the window's value before division at its centre, which makes the centre
  // weight 1. With n = 5, h is 2: sample 2 has weight 1 and samples 0 and 4 have weight 1 / I0(2
  // alpha). An even n has no sample exactly on the centre.
  double h = (n - 1) / 2.0, den = BesselI0(alpha * h);
  for (int i = 0; i < n; ++i) {
    double d = i - h;
    // At both ends |d| equals h, so the difference is zero there; the max keeps rounding from
    // handing the square root a negative number. Note that alpha is per sample: it is multiplied
    // by the half length inside the square root expression, not beforehand.
    x[i] = T(x[i] * (BesselI0(alpha * std::sqrt(std::max(0.0, h * h - d * d))) / den));
  }
  return ippStsNoErr;
}

template <class T>
IppStatus ConvT(const T* a, int na, const T* b, int nb, T* d) {
  // KW_CHECK takes one length, so the two lengths are tested by hand, in the same order: pointers
  // first, then sizes.
  if (AnyNull(a, b, d)) return ippStsNullPtrErr;
  if (na < 1 || nb < 1) return ippStsSizeErr;
  // Full linear convolution: d must have room for na + nb - 1 samples. It must also be separate
  // from a and b, because later outputs read input samples again that lie at or before the current
  // output index.
  for (int k = 0; k < na + nb - 1; ++k) {
    double acc = 0;
    // Keeps both i and k - i inside their vectors. With na = 3, nb = 2 and k = 2, i runs from 1 to
    // 2 and the sum is a[1] b[1] + a[2] b[0]. The accumulator is double for float input as well,
    // and is narrowed once per output.
    int i0 = std::max(0, k - nb + 1), i1 = std::min(k, na - 1);
    for (int i = i0; i <= i1; ++i) acc += double(a[i]) * double(b[k - i]);
    d[k] = T(acc);
  }
  return ippStsNoErr;
}

// ---- images --------------------------------------------------------------------------------

inline bool BadRoi(IppiSize r) { return r.width < 1 || r.height < 1; }

// The image counterpart of KW_CHECK, with the same order of tests and the same early return from
// the enclosing function.
#define KW_CHECK_IMG(roi, ...)                          \
  do {                                                  \
    if (AnyNull(__VA_ARGS__)) return ippStsNullPtrErr;  \
    if (BadRoi(roi)) return ippStsSizeErr;              \
  } while (0)

// Calls f(srcPixel, dstPixel) for every pixel; sc and dc are the bytes per pixel.
template <class F>
void ForPixels(const uint8_t* s, int ss, int sc, uint8_t* d, int ds, int dc, IppiSize roi, F f) {
  // Row steps are in bytes and are multiplied as ptrdiff_t, so large images do not overflow an int
  // and a negative step walks upwards. A source step and pixel size of zero keep sp on the same
  // pixel throughout, which is how the ippiSet routines fill a region from one value.
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* sp = s + std::ptrdiff_t(y) * ss;
    uint8_t* dp = d + std::ptrdiff_t(y) * ds;
    for (int x = 0; x < roi.width; ++x) f(sp + x * sc, dp + x * dc);
  }
}

// value x 2^-scale, to nearest with ties to even, saturated to a byte.
inline uint8_t ScaleToByte(int v, int scale) {
  // With scale 0 the integer is already exact and rounding is skipped. Otherwise 600 at scale 2
  // gives 150, 5 at scale 1 gives 2.5 and so 2, and a negative scale multiplies. Values outside 0
  // to 255 are then cut to the nearer end.
  double r = scale == 0 ? double(v) : RoundEven(v * Pow2(-scale));
  return Saturate<uint8_t>(r);
}

enum class TByteOp { Add, Sub, Mul };

// Works in int, where results from two bytes range from -255 (a difference) to 65025 (a product),
// so nothing is lost before ScaleToByte saturates.
inline int ApplyOp(TByteOp op, int a, int b) {
  return op == TByteOp::Add ? a + b : op == TByteOp::Sub ? a - b : a * b;
}

// Operation with a constant on the first `channels` bytes of each pixel of `stride` bytes;
// bytes beyond them (the alpha of AC4 forms) keep the destination's value.
IppStatus ConstOp(TByteOp op, const uint8_t* s, int ss, const uint8_t* value, int channels,
                  int stride, uint8_t* d, int ds, IppiSize roi, int scale) {
  // `value` must hold `channels` bytes, which can be fewer than the pixel stride. Each result byte
  // depends on the source byte at the same place alone, so the in-place forms pass the same image
  // and step for source and destination.
  KW_CHECK_IMG(roi, s, d, value);
  ForPixels(s, ss, stride, d, ds, stride, roi, [&](const uint8_t* sp, uint8_t* dp) {
    for (int c = 0; c < channels; ++c) dp[c] = ScaleToByte(ApplyOp(op, sp[c], value[c]), scale);
  });
  return ippStsNoErr;
}

IppStatus CopyPixels(const uint8_t* s, int ss, int sc, uint8_t* d, int ds, int dc, int n,
                     IppiSize roi) {
  // Copies the first n bytes of each pixel while source and destination advance by their own pixel
  // sizes, so n must not exceed the destination's pixel size. Destination bytes past n keep their
  // values.
  KW_CHECK_IMG(roi, s, d);
  ForPixels(s, ss, sc, d, ds, dc, roi, [n](const uint8_t* sp, uint8_t* dp) {
    for (int c = 0; c < n; ++c) dp[c] = sp[c];
  });
  return ippStsNoErr;
}

IppStatus CopyRows(const uint8_t* s, int ss, uint8_t* d, int ds, int rowBytes, int rows) {
  // Does no checking, so callers run KW_CHECK_IMG first. memmove tolerates overlap inside one row,
  // but rows are handled from top to bottom: an image must not be moved down over its own rows
  // that are still to be read.
  for (int y = 0; y < rows; ++y) std::memmove(d + std::ptrdiff_t(y) * ds, s + std::ptrdiff_t(y) * ss, size_t(rowBytes));
  return ippStsNoErr;
}

// Constant-alpha composition of two images, channel by channel.
IppStatus AlphaCompC(const uint8_t* s1, int s1s, uint8_t alpha1, const uint8_t* s2, int s2s,
                     uint8_t alpha2, uint8_t* d, int ds, IppiSize roi, IppiAlphaType type,
                     int channels, int stride) {
  KW_CHECK_IMG(roi, s1, s2, d);
  // Rejecting values outside the enum's range first lets the remainder below map each
  // premultiplied form onto its plain twin.
  if (type < ippAlphaOver || type > ippAlphaPlusPremul) return ippStsBadArgErr;
  // With constant alphas the premultiplying forms are the same products.
  int op = type % 6;
  const double a1 = alpha1 / 255.0, a2 = alpha2 / 255.0;
  double k1, k2;  // result = c1 k1 + c2 k2
  // Each operation reduces to two weights, fixed for the whole image. For Over with alphas 128 and
  // 255, k1 is about 0.502 and k2 about 0.498, so bytes 200 and 100 give 100.39 + 49.80, stored as
  // 150.
  switch (op) {
    case ippAlphaOver: k1 = a1; k2 = a2 * (1 - a1); break;
    case ippAlphaIn: k1 = a1 * a2; k2 = 0; break;
    case ippAlphaOut: k1 = a1 * (1 - a2); k2 = 0; break;
    case ippAlphaATop: k1 = a1 * a2; k2 = a2 * (1 - a1); break;
    case ippAlphaXor: k1 = a1 * (1 - a2); k2 = a2 * (1 - a1); break;
    default: k1 = a1; k2 = a2; break;  // plus
  }
  for (int y = 0; y < roi.height; ++y) {
    const uint8_t* p1 = s1 + std::ptrdiff_t(y) * s1s;
    const uint8_t* p2 = s2 + std::ptrdiff_t(y) * s2s;
    uint8_t* pd = d + std::ptrdiff_t(y) * ds;
    for (int x = 0; x < roi.width; ++x)
      for (int c = 0; c < channels; ++c) {
        int i = x * stride + c;
        // Plus can pass 255 (two opaque images of 200 give 400), hence the saturation. Only the
        // first `channels` bytes of each pixel are written, and both sources are read at the same
        // offset before the write.
        pd[i] = Saturate<uint8_t>(std::round(p1[i] * k1 + p2[i] * k2));
      }
  }
  return ippStsNoErr;
}

IppStatus AlphaPremul(const uint8_t* s, int ss, uint8_t* d, int ds, IppiSize roi) {
  // The same image may be both source and destination, since each pixel is finished before the
  // next one is read.
  KW_CHECK_IMG(roi, s, d);
  ForPixels(s, ss, 4, d, ds, 4, roi, [](const uint8_t* sp, uint8_t* dp) {
    int a = sp[3];
    // Adds half the divisor before dividing, in doubled units so the half of 255 stays whole: c =
    // 200 and a = 128 give (51200 + 255) / 510 = 100. An alpha of 255 leaves colours unchanged and
    // an alpha of 0 clears them. The alpha byte itself is passed on unscaled.
    for (int c = 0; c < 3; ++c) dp[c] = uint8_t((sp[c] * a * 2 + 255) / 510);  // rounded c a / 255
    dp[3] = uint8_t(a);
  });
  return ippStsNoErr;
}

// In-place box filter: each pixel of the region becomes the rounded mean of the mask placed
// with its anchor on the pixel. The pixels around the region are read, so the caller keeps
// the mask inside the image.
IppStatus FilterBoxI(uint8_t* p, int step, IppiSize roi, IppiSize mask, IppiPoint anchor,
                     int channels) {
  KW_CHECK_IMG(roi, p);
  if (mask.width < 1 || mask.height < 1) return ippStsSizeErr;
  // The anchor is a position inside the mask, counted from its top left pixel, so it has to be
  // smaller than the mask in both directions.
  if (anchor.x < 0 || anchor.x >= mask.width || anchor.y < 0 || anchor.y >= mask.height)
    return ippStsBadArgErr;
  // Size of the area the mask touches as it slides over the region: a 10 x 10 region with a 3 x 3
  // mask reads 12 x 12 pixels.
  const int w = roi.width + mask.width - 1, h = roi.height + mask.height - 1;
  const int rowBytes = w * channels;
  // The sums must see the original pixels. Results go back into the same image, so without this
  // copy a filtered pixel would feed into the means of its right and lower neighbours.
  std::vector<uint8_t> src(size_t(w) * h * channels);
  // The first pixel under the mask when the anchor rests on the region's top left pixel. With
  // anchor (1, 1) that is one row up and one pixel to the left of p, so the caller's image has to
  // extend that far.
  const uint8_t* origin = p - std::ptrdiff_t(anchor.y) * step - anchor.x * channels;
  for (int y = 0; y < h; ++y)
    std::memcpy(src.data() + size_t(y) * rowBytes, origin + std::ptrdiff_t(y) * step, size_t(rowBytes));
  const int area = mask.width * mask.height;
  for (int y = 0; y < roi.height; ++y)
    for (int x = 0; x < roi.width; ++x)
      for (int c = 0; c < channels; ++c) {
        // The mask is summed anew for each pixel and channel, so the time grows with the mask's
        // area. In the copy, pixel (x, y) is the mask's top left corner and not its anchor, which
        // is why no anchor appears here.
        int sum = 0;
        for (int j = 0; j < mask.height; ++j) {
          const uint8_t* row = src.data() + size_t(y + j) * rowBytes;
          for (int i = 0; i < mask.width; ++i) sum += row[(x + i) * channels + c];
        }
        // Integer rounding with halves upwards: a sum of 7 over an area of 2 gives (14 + 2) / 4 =
        // 4, and a sum of 1000 over 9 gives 2009 / 18 = 111.
        p[std::ptrdiff_t(y) * step + x * channels + c] = uint8_t((2 * sum + area) / (2 * area));
      }
  return ippStsNoErr;
}

// Copies the source into the destination at (left, top); every other destination pixel takes
// `border` (a constant) or, when border is null, the nearest edge pixel of the source.
IppStatus CopyWithBorder(const uint8_t* s, int ss, IppiSize sr, uint8_t* d, int ds, IppiSize dr,
                         int top, int left, const uint8_t* border, int channels) {
  // `border` is left out of the null test because null is meaningful here: it selects edge
  // replication.
  if (AnyNull(s, d)) return ippStsNullPtrErr;
  if (BadRoi(sr) || BadRoi(dr)) return ippStsSizeErr;
  // Only the top and left margins are given; the right and bottom ones are whatever remains in the
  // destination. A destination too small for the margin plus the source is refused before any
  // pixel is written.
  if (top < 0 || left < 0 || dr.width < sr.width + left || dr.height < sr.height + top)
    return ippStsSizeErr;
  for (int y = 0; y < dr.height; ++y) {
    uint8_t* row = d + std::ptrdiff_t(y) * ds;
    int sy = y - top;
    bool inRows = sy >= 0 && sy < sr.height;
    // Clamping gives the nearest source row for destination rows above or below the image, and
    // keeps srow a valid pointer even when a constant border is used and the row is not read.
    const uint8_t* srow = s + std::ptrdiff_t(std::clamp(sy, 0, sr.height - 1)) * ss;
    for (int x = 0; x < dr.width; ++x) {
      int sx = x - left;
      bool inside = inRows && sx >= 0 && sx < sr.width;
      // Inside the image the clamp changes nothing. Outside it picks the edge pixel: with a source
      // 4 wide and left = 2, column 0 maps to sx = -2 and takes pixel 0, and column 7 maps to sx =
      // 5 and takes pixel 3. Corners get the source's corner pixel because the row was clamped as
      // well.
      const uint8_t* from =
          inside || !border ? srow + std::clamp(sx, 0, sr.width - 1) * channels : border;
      std::memcpy(row + x * channels, from, size_t(channels));
    }
  }
  return ippStsNoErr;
}

// Tells whether the processor supports the denormals-are-zero bit. Loading MXCSR with an
// unsupported bit set raises a fault, so this has to be asked before the bit is switched on.
inline bool HasDAZ() {
#if defined(__x86_64__)
  // fxsave needs a 512-byte area aligned to 16 bytes. The mask of supported MXCSR bits lies at
  // byte 28, and bit 6 (0x40) of it stands for denormals-are-zero. A mask of zero, as older
  // processors report, correctly counts as unsupported.
  alignas(16) uint8_t area[512] = {};
  asm volatile("fxsave %0" : "=m"(area));
  uint32_t mask;
  std::memcpy(&mask, area + 28, 4);
  return mask & 0x40;
#else
  return false;
#endif
}

// Reads the register, changes the given bit and writes it back, so the rounding mode and exception
// masks the caller set are kept. The register belongs to the calling thread. On other
// architectures this does nothing.
inline void SetMXCSRBit(uint32_t bit, bool on) {
#if defined(__x86_64__)
  uint32_t w;
  asm volatile("stmxcsr %0" : "=m"(w));
  w = on ? (w | bit) : (w & ~bit);
  asm volatile("ldmxcsr %0" : : "m"(w));
#endif
}

}  // namespace

// ============================================================================ library control

KW_EXPORT void* ippMalloc(int length) {
  // Zero and negative lengths give null. aligned_alloc wants a size that is a multiple of the
  // alignment, so the length is rounded up to 64: 100 becomes 128, and 64 stays 64.
  if (length <= 0) return nullptr;
  size_t n = (size_t(length) + 63) & ~size_t(63);
  return std::aligned_alloc(64, n);
}
// Takes back memory from ippMalloc; plain free matches aligned_alloc, and null is accepted.
KW_EXPORT void ippFree(void* ptr) { std::free(ptr); }

// Flush-to-zero and denormals-are-zero of the calling thread.
KW_EXPORT IppStatus ippSetFlushToZero(int value, unsigned int* pUMask) {
  // Bit 15 of MXCSR flushes denormal results to zero. The mask pointer is optional, and when given
  // it receives 0.
  SetMXCSRBit(0x8000, value != 0);
  if (pUMask) *pUMask = 0;
  return ippStsNoErr;
}
KW_EXPORT IppStatus ippSetDenormAreZeros(int value) {
  // On a processor without the feature a request to switch it on succeeds without effect, because
  // setting the bit would fault. Switching off needs no test, since clearing the bit is allowed
  // anywhere.
  if (value && !HasDAZ()) return ippStsNoErr;
  SetMXCSRBit(0x40, value != 0);
  return ippStsNoErr;
}
// The routines run on the caller's thread only.
KW_EXPORT IppStatus ippSetNumThreads(int numThr) { return numThr < 1 ? ippStsSizeErr : ippStsNoErr; }
// Reports one thread whatever was passed to ippSetNumThreads, which checks its argument and stores
// nothing.
KW_EXPORT IppStatus ippGetNumThreads(int* pNumThr) {
  if (!pNumThr) return ippStsNullPtrErr;
  *pNumThr = 1;
  return ippStsNoErr;
}
KW_EXPORT const IppLibraryVersion* ippGetLibVersion(void) {
  // Static storage keeps the returned pointer valid after the call; the caller must not free it.
  static const IppLibraryVersion version = {12, 0, 0, 0, {'p', 'x', 0, 0}, "dsp_ipp", "12.0.0", ""};
  return &version;
}

// ============================================================================ copy, move, fill

#define KW_CMZ(t, T)                                                                          \
  KW_EXPORT IppStatus ippsCopy_##t(const T* s, T* d, int n) { return CopyT(s, d, n); }       \
  KW_EXPORT IppStatus ippsMove_##t(const T* s, T* d, int n) { return MoveT(s, d, n); }       \
  KW_EXPORT IppStatus ippsZero_##t(T* d, int n) { return ZeroT(d, n); }
// One line per element type yields the copy, move and zero entries. As with the templates beneath
// them, the copy form needs separate buffers and the move form accepts overlapping ones.
KW_CMZ(8u, uint8_t)
KW_CMZ(16s, int16_t)
KW_CMZ(32f, float)
KW_CMZ(64f, double)
KW_CMZ(32s, int32_t)
KW_CMZ(64s, int64_t)

#define KW_SET(t, T) \
  KW_EXPORT IppStatus ippsSet_##t(T v, T* d, int n) { return SetT(v, d, n); }
KW_SET(8u, uint8_t)
KW_SET(16s, int16_t)
KW_SET(16sc, Ipp16sc)
KW_SET(32s, int32_t)
KW_SET(32sc, Ipp32sc)
KW_SET(32f, float)
KW_SET(32fc, Ipp32fc)
KW_SET(64s, int64_t)
KW_SET(64sc, Ipp64sc)
KW_SET(64f, double)
KW_SET(64fc, Ipp64fc)

#define KW_INTERLEAVE(t, T)                                                                   \
  KW_EXPORT IppStatus ippsInterleave_##t(const T* const* s, int ch, int n, T* d) {          \
    KW_CHECK(n, s, d);                                                                        \
    if (ch < 1) return ippStsSizeErr;                                                         \
    for (int c = 0; c < ch; ++c) {                                                            \
      if (!s[c]) return ippStsNullPtrErr;                                                     \
    }                                                                                         \
    for (int c = 0; c < ch; ++c)                                                              \
      for (int i = 0; i < n; ++i) d[size_t(i) * ch + c] = s[c][i];                            \
    return ippStsNoErr;                                                                       \
  }                                                                                           \
  KW_EXPORT IppStatus ippsDeinterleave_##t(const T* s, int ch, int n, T** d) {              \
    KW_CHECK(n, s, d);                                                                        \
    if (ch < 1) return ippStsSizeErr;                                                         \
    for (int c = 0; c < ch; ++c) {                                                            \
      if (!d[c]) return ippStsNullPtrErr;                                                     \
    }                                                                                         \
    for (int c = 0; c < ch; ++c)                                                              \
      for (int i = 0; i < n; ++i) d[c][i] = s[size_t(i) * ch + c];                            \
    return ippStsNoErr;                                                                       \
  }
KW_INTERLEAVE(16s, int16_t)
KW_INTERLEAVE(32f, float)

// ============================================================================ conversions

KW_EXPORT IppStatus ippsConvert_16s32f(const int16_t* s, float* d, int n) {
  // Exact, as a float holds 24 significant bits. No scaling is applied: -32768 becomes -32768.0,
  // not -1.0.
  return Map(s, d, n, [](int16_t v) { return float(v); });
}
KW_EXPORT IppStatus ippsConvert_32s64f(const int32_t* s, double* d, int n) {
  return Map(s, d, n, [](int32_t v) { return double(v); });
}
KW_EXPORT IppStatus ippsConvert_32s32f(const int32_t* s, float* d, int n) {
  // A float has 24 significant bits, so larger integers can be rounded: 16777217 becomes 16777216.
  // The 64f form keeps each value exactly.
  return Map(s, d, n, [](int32_t v) { return float(v); });
}
KW_EXPORT IppStatus ippsConvert_32f64f(const float* s, double* d, int n) {
  return Map(s, d, n, [](float v) { return double(v); });
}
KW_EXPORT IppStatus ippsConvert_64f32f(const double* s, float* d, int n) {
  // Narrowing loses precision: each value is rounded to one a float can hold.
  return Map(s, d, n, [](double v) { return float(v); });
}
KW_EXPORT IppStatus ippsConvert_16s32s(const int16_t* s, int32_t* d, int n) {
  return Map(s, d, n, [](int16_t v) { return int32_t(v); });
}

// The order is scale, round, saturate. Rounding before saturating keeps a value such as 254.6 at
// 255 and lets 255.4 end on the limit too. With scale 1 an input of 5 becomes 2.5, stored as 2 or
// 3 depending on the mode.
#define KW_CONVERT_ROUNDED(name, S, D)                                                          \
  KW_EXPORT IppStatus name(const S* s, D* d, int n, IppRoundMode mode, int scale) {            \
    const double f = Pow2(-scale);                                                              \
    return Map(s, d, n, [=](S v) { return Saturate<D>(RoundBy(double(v) * f, mode)); });      \
  }
// Each line names source and destination types; the factor is computed once per call, outside the
// loop.
KW_CONVERT_ROUNDED(ippsConvert_32f8u_Sfs, float, uint8_t)
KW_CONVERT_ROUNDED(ippsConvert_32f16s_Sfs, float, int16_t)
KW_CONVERT_ROUNDED(ippsConvert_64f32s_Sfs, double, int32_t)
KW_CONVERT_ROUNDED(ippsConvert_32f32s_Sfs, float, int32_t)

#define KW_CONVERT_SCALED_FLOAT(name, S, D)                                                     \
  KW_EXPORT IppStatus name(const S* s, D* d, int n, int scale) {                               \
    const double f = Pow2(-scale);                                                              \
    return Map(s, d, n, [=](S v) { return D(double(v) * f); });                                \
  }
KW_CONVERT_SCALED_FLOAT(ippsConvert_16s32f_Sfs, int16_t, float)
KW_CONVERT_SCALED_FLOAT(ippsConvert_16s64f_Sfs, int16_t, double)
KW_CONVERT_SCALED_FLOAT(ippsConvert_32s32f_Sfs, int32_t, float)
KW_CONVERT_SCALED_FLOAT(ippsConvert_32s64f_Sfs, int32_t, double)

KW_EXPORT IppStatus ippsConvert_32s16s_Sfs(const int32_t* s, int16_t* d, int n, int scale) {
  // The product is formed in double, where a 32-bit integer is exact. At scale 16, 98304 gives 1.5
  // and is stored as 2, while 2147483647 comes to just under 32768, rounds up to it and is
  // saturated to 32767.
  const double f = Pow2(-scale);
  return Map(s, d, n, [=](int32_t v) { return Saturate<int16_t>(RoundEven(v * f)); });
}

// 24-bit values: three bytes each, little-endian, signed.
KW_EXPORT IppStatus ippsConvert_24s32s(const uint8_t* s, int32_t* d, int n) {
  KW_CHECK(n, s, d);
  // The source holds 3 n bytes for n samples. The index is widened before the multiplication,
  // since 3 i can exceed an int for long buffers.
  for (int i = 0; i < n; ++i) d[i] = Read24(s + 3 * size_t(i));
  return ippStsNoErr;
}
KW_EXPORT IppStatus ippsConvert_24s32f(const uint8_t* s, float* d, int n) {
  KW_CHECK(n, s, d);
  // Every 24-bit integer fits a float exactly, so nothing is rounded here. The value keeps its
  // integer size and is not brought to the range -1 to 1.
  for (int i = 0; i < n; ++i) d[i] = float(Read24(s + 3 * size_t(i)));
  return ippStsNoErr;
}
KW_EXPORT IppStatus ippsConvert_32s24s_Sfs(const int32_t* s, uint8_t* d, int n, int scale) {
  KW_CHECK(n, s, d);
  const double f = Pow2(-scale);
  // Write24 saturates: at scale 8 the input 2147483647 gives 8388607.996, rounds to 8388608 and is
  // stored as 8388607. The destination must hold 3 n bytes.
  for (int i = 0; i < n; ++i) Write24(d + 3 * size_t(i), RoundEven(s[i] * f));
  return ippStsNoErr;
}
KW_EXPORT IppStatus ippsConvert_32f24s_Sfs(const float* s, uint8_t* d, int n, int scale) {
  KW_CHECK(n, s, d);
  const double f = Pow2(-scale);
  for (int i = 0; i < n; ++i) {
    // A NaN passes through both the rounding and the clamp inside Write24, so it is turned into
    // silence here before the integer cast. Infinities need no such care, as the clamp brings them
    // to the limits.
    double v = RoundEven(double(s[i]) * f);
    Write24(d + 3 * size_t(i), std::isnan(v) ? 0.0 : v);
  }
  return ippStsNoErr;
}

// ============================================================================ byte order, order

KW_EXPORT IppStatus ippsSwapBytes_16u_I(uint16_t* x, int n) {
  // The shifts are done in int, so the cast is what drops the bits pushed above the 16th.
  return MapI(x, n, [](uint16_t v) { return uint16_t((v >> 8) | (v << 8)); });
}
KW_EXPORT IppStatus ippsSwapBytes_32u_I(uint32_t* x, int n) {
  return MapI(x, n, [](uint32_t v) { return __builtin_bswap32(v); });
}
KW_EXPORT IppStatus ippsSwapBytes_16u(const uint16_t* s, uint16_t* d, int n) {
  return Map(s, d, n, [](uint16_t v) { return uint16_t((v >> 8) | (v << 8)); });
}
KW_EXPORT IppStatus ippsSwapBytes_32u(const uint32_t* s, uint32_t* d, int n) {
  return Map(s, d, n, [](uint32_t v) { return __builtin_bswap32(v); });
}
KW_EXPORT IppStatus ippsSwapBytes_24u(const uint8_t* s, uint8_t* d, int n) {
  KW_CHECK(n, s, d);
  // Counts bytes in size_t, since three times n can exceed an int. The three bytes are read before
  // the first one is written, which lets the in-place form pass one buffer as both source and
  // destination. The middle byte keeps its place.
  for (size_t i = 0; i < size_t(n) * 3; i += 3) {
    uint8_t a = s[i], b = s[i + 1], c = s[i + 2];
    d[i] = c;
    d[i + 1] = b;
    d[i + 2] = a;
  }
  return ippStsNoErr;
}
KW_EXPORT IppStatus ippsSwapBytes_24u_I(uint8_t* x, int n) { return ippsSwapBytes_24u(x, x, n); }

KW_EXPORT IppStatus ippsFlip_32f(const float* s, float* d, int n) {
  KW_CHECK(n, s, d);
  // Copying backwards within one buffer would read elements of the first half after they had been
  // overwritten, so the same pointer is handed to the swapping version. Other overlaps are not
  // detected: the buffers have to be identical or separate.
  if (s == d) return FlipI(d, n);
  for (int i = 0; i < n; ++i) d[i] = s[n - 1 - i];
  return ippStsNoErr;
}
KW_EXPORT IppStatus ippsFlip_32f_I(float* x, int n) { return FlipI(x, n); }
KW_EXPORT IppStatus ippsFlip_32fc_I(Ipp32fc* x, int n) { return FlipI(x, n); }
// Reverses the order of the samples; the two bytes inside each one stay in place, unlike in
// ippsSwapBytes_16u_I.
KW_EXPORT IppStatus ippsFlip_16u_I(uint16_t* x, int n) { return FlipI(x, n); }
KW_EXPORT IppStatus ippsFlip_64f_I(double* x, int n) { return FlipI(x, n); }

// ============================================================================ complex parts

#define KW_CPLX_PARTS(c, C, R)                                                                   \
  KW_EXPORT IppStatus ippsReal_##c(const C* s, R* re, int n) {                                   \
    return Map(s, re, n, [](C v) { return v.re; });                                               \
  }                                                                                               \
  KW_EXPORT IppStatus ippsImag_##c(const C* s, R* im, int n) {                                   \
    return Map(s, im, n, [](C v) { return v.im; });                                               \
  }                                                                                               \
  KW_EXPORT IppStatus ippsCplxToReal_##c(const C* s, R* re, R* im, int n) {                      \
    KW_CHECK(n, s, re, im);                                                                       \
    for (int i = 0; i < n; ++i) {                                                                 \
      re[i] = s[i].re;                                                                            \
      im[i] = s[i].im;                                                                            \
    }                                                                                             \
    return ippStsNoErr;                                                                           \
  }
// Yields the real, imaginary and splitting entries for both complex types. The split reads from s
// after writing re and im, so these two must not overlap the source.
KW_CPLX_PARTS(64fc, Ipp64fc, double)
KW_CPLX_PARTS(32fc, Ipp32fc, float)

// A null real or imaginary source stands for zeros; both null is an error.
#define KW_REAL_TO_CPLX(r, R, C)                                                                 \
  KW_EXPORT IppStatus ippsRealToCplx_##r(const R* re, const R* im, C* d, int n) {                \
    if (!d || (!re && !im)) return ippStsNullPtrErr;                                              \
    if (n < 1) return ippStsSizeErr;                                                              \
    for (int i = 0; i < n; ++i) d[i] = C{re ? re[i] : R(0), im ? im[i] : R(0)};                   \
    return ippStsNoErr;                                                                           \
  }
KW_REAL_TO_CPLX(64f, double, Ipp64fc)
KW_REAL_TO_CPLX(32f, float, Ipp32fc)

KW_EXPORT IppStatus ippsVectorSlope_32s(int32_t* d, int n, double offset, double slope) {
  KW_CHECK(n, d);
  // Each value is computed from its index instead of by repeated addition, so rounding errors do
  // not build up along the vector. Ties go to even: offset 0.5 and slope 1 give 0, 2, 2, 4. A ramp
  // that leaves the 32-bit range stays at the limit.
  for (int i = 0; i < n; ++i) d[i] = Saturate<int32_t>(RoundEven(offset + slope * i));
  return ippStsNoErr;
}
KW_EXPORT IppStatus ippsVectorSlope_32f(float* d, int n, float offset, float slope) {
  KW_CHECK(n, d);
  // Evaluated in double and narrowed once, so long ramps do not suffer from the index losing
  // precision as a float, which begins above 16777216.
  for (int i = 0; i < n; ++i) d[i] = float(double(offset) + double(slope) * i);
  return ippStsNoErr;
}
KW_EXPORT IppStatus ippsVectorSlope_64f(double* d, int n, double offset, double slope) {
  KW_CHECK(n, d);
  // Same per-index evaluation, with no rounding step beyond double arithmetic.
  for (int i = 0; i < n; ++i) d[i] = offset + slope * i;
  return ippStsNoErr;
}

// ============================================================================ arithmetic

// Element-wise forms: name(a, b, d) d = a op b; name_I(s, x) x = x op s.
#define KW_BIN3(name, T, expr)                                                                  \
  KW_EXPORT IppStatus name(const T* s1, const T* s2, T* d, int n) {                             \
    return Map2(s1, s2, d, n, [](T a, T b) { return expr; });                                    \
  }
// The lambda's parameter names are swapped on purpose: Map2 passes the source first, so here `a`
// is the old value of x and `b` the source element. An expression a - b therefore means x - s. In
// KW_BIN3 `a` is the first source, which is why the two subtraction forms are written with
// opposite expressions.
#define KW_BIN2(name, T, expr)                                                                  \
  KW_EXPORT IppStatus name(const T* s, T* x, int n) {                                           \
    return Map2(s, x, x, n, [](T b, T a) { return expr; });                                      \
  }
// Constant forms: name(s, v, d) d = f(s, v); name_I(v, x) x = f(x, v).
#define KW_C3(name, T, expr)                                                                    \
  KW_EXPORT IppStatus name(const T* s, T v, T* d, int n) {                                      \
    return Map(s, d, n, [v](T a) { return expr; });                                              \
  }
// The constant comes first in the argument list but is `v` in the expression, with `a` the element
// being replaced: v - a is constant minus element.
#define KW_C2(name, T, expr)                                                                    \
  KW_EXPORT IppStatus name(T v, T* x, int n) {                                                  \
    return MapI(x, n, [v](T a) { return expr; });                                                \
  }

// The expression alone decides the operation; the checks and the loop come from Map and Map2.
// Complex types have no operators here and go through CAdd and CMul, whose commas are shielded
// from the macro by their own parentheses.
KW_BIN3(ippsAdd_32f, float, a + b)
KW_BIN2(ippsAdd_32f_I, float, a + b)
KW_BIN2(ippsAdd_64f_I, double, a + b)
KW_BIN2(ippsAdd_64fc_I, Ipp64fc, CAdd(a, b))
KW_BIN3(ippsAdd_64f, double, a + b)
KW_BIN3(ippsAdd_64fc, Ipp64fc, CAdd(a, b))
KW_C3(ippsAddC_32f, float, a + v)
KW_C3(ippsAddC_32fc, Ipp32fc, CAdd(a, v))
KW_C2(ippsAddC_32f_I, float, a + v)
KW_C3(ippsAddC_64f, double, a + v)
KW_C2(ippsAddC_64f_I, double, a + v)
// Subtraction takes the first operand from the second: d = s2 - s1, x = x - s.
KW_BIN3(ippsSub_32f, float, b - a)
KW_BIN2(ippsSub_32f_I, float, a - b)
KW_BIN3(ippsSub_64f, double, b - a)
KW_BIN2(ippsSub_64f_I, double, a - b)
KW_C3(ippsSubCRev_32f, float, v - a)
KW_C2(ippsSubCRev_32f_I, float, v - a)
KW_C2(ippsSubCRev_64f_I, double, v - a)
KW_BIN3(ippsMul_32f, float, a * b)
KW_BIN2(ippsMul_32f_I, float, a * b)
KW_BIN2(ippsMul_32fc_I, Ipp32fc, CMul(a, b))
KW_BIN3(ippsMul_32fc, Ipp32fc, CMul(a, b))
KW_BIN3(ippsMul_64f, double, a * b)
KW_BIN3(ippsMul_64fc, Ipp64fc, CMul(a, b))
KW_BIN2(ippsMul_64f_I, double, a * b)
KW_BIN2(ippsMul_64fc_I, Ipp64fc, CMul(a, b))
KW_EXPORT IppStatus ippsMul_32f32fc_I(const float* s, Ipp32fc* x, int n) {
  // A real factor scales both parts alike, changing the magnitude and, for a positive factor,
  // keeping the phase. It takes two multiplications where CMul needs four.
  return Map2(s, x, x, n, [](float r, Ipp32fc c) { return Ipp32fc{c.re * r, c.im * r}; });
}
KW_EXPORT IppStatus ippsMul_32f32fc(const float* s1, const Ipp32fc* s2, Ipp32fc* d, int n) {
  return Map2(s1, s2, d, n, [](float r, Ipp32fc c) { return Ipp32fc{c.re * r, c.im * r}; });
}
// The constant products, followed by the divisions. A zero divisor is not reported: IEEE
// arithmetic puts an infinity or a NaN in the result and the status stays ippStsNoErr. The
// accuracy suffixes share one exact-type division.
KW_C3(ippsMulC_32f, float, a * v)
KW_C2(ippsMulC_32f_I, float, a * v)
KW_C2(ippsMulC_64f_I, double, a * v)
KW_C2(ippsMulC_64fc_I, Ipp64fc, CMul(a, v))
KW_C3(ippsMulC_64f, double, a * v)
KW_C3(ippsMulC_64fc, Ipp64fc, CMul(a, v))
KW_BIN3(ippsDiv_32f_A11, float, a / b)
KW_BIN3(ippsDiv_32f_A21, float, a / b)
KW_BIN3(ippsDiv_32f_A24, float, a / b)
KW_BIN3(ippsDiv_64f_A53, double, a / b)
KW_C2(ippsDivCRev_32f_I, float, v / a)

#define KW_ADD_PRODUCT(t, T, expr)                                                              \
  KW_EXPORT IppStatus ippsAddProduct_##t(const T* s1, const T* s2, T* x, int n) {               \
    KW_CHECK(n, s1, s2, x);                                                                      \
    for (int i = 0; i < n; ++i) {                                                                \
      T a = s1[i], b = s2[i], c = x[i];                                                          \
      x[i] = expr;                                                                               \
    }                                                                                            \
    return ippStsNoErr;                                                                          \
  }
KW_ADD_PRODUCT(32f, float, c + a * b)
KW_ADD_PRODUCT(64f, double, c + a * b)
KW_ADD_PRODUCT(32fc, Ipp32fc, CAdd(c, CMul(a, b)))
KW_ADD_PRODUCT(64fc, Ipp64fc, CAdd(c, CMul(a, b)))
KW_EXPORT IppStatus ippsAddProductC_32f(const float* s, float v, float* x, int n) {
  // x serves as second operand and destination, so c is the old value and the scaled source is
  // added to it.
  return Map2(s, x, x, n, [v](float a, float c) { return c + a * v; });
}

// The destination is the second operand as well, which MulPackT allows by computing each pair
// before storing it.
KW_EXPORT IppStatus ippsMulPack_32f_I(const float* s, float* x, int n) { return MulPackT(s, x, x, n); }
KW_EXPORT IppStatus ippsMulPack_64f_I(const double* s, double* x, int n) { return MulPackT(s, x, x, n); }
KW_EXPORT IppStatus ippsMulPack_32f(const float* a, const float* b, float* d, int n) { return MulPackT(a, b, d, n); }
KW_EXPORT IppStatus ippsMulPack_64f(const double* a, const double* b, double* d, int n) { return MulPackT(a, b, d, n); }

// One-operand forms: name(s, d) and name_I(x).
#define KW_UN(name, T, expr)                                                                    \
  KW_EXPORT IppStatus name(const T* s, T* d, int n) {                                           \
    return Map(s, d, n, [](T a) { return T(expr); });                                            \
  }
// The cast T(expr) brings results computed in double back to the element type, so the same macro
// serves the float logarithm and exponential below.
#define KW_UNI(name, T, expr)                                                                   \
  KW_EXPORT IppStatus name(T* x, int n) {                                                       \
    return MapI(x, n, [](T a) { return T(expr); });                                              \
  }

// Domain errors are not reported by the status: the square root of a negative number is NaN and
// the inverse of zero an infinity. The accuracy variants of the square root use the same
// expression as the plain ones.
KW_UNI(ippsSqr_32f_I, float, a * a)
KW_UNI(ippsSqr_64f_I, double, a * a)
KW_UN(ippsSqr_32f, float, a * a)
KW_UN(ippsSqr_64f, double, a * a)
KW_UNI(ippsSqrt_32f_I, float, std::sqrt(a))
KW_UNI(ippsSqrt_64f_I, double, std::sqrt(a))
KW_UN(ippsSqrt_32f, float, std::sqrt(a))
KW_UN(ippsSqrt_64f, double, std::sqrt(a))
KW_UN(ippsSqrt_32f_A11, float, std::sqrt(a))
KW_UN(ippsSqrt_32f_A21, float, std::sqrt(a))
KW_UN(ippsSqrt_32f_A24, float, std::sqrt(a))
KW_UN(ippsSqrt_64f_A50, double, std::sqrt(a))
KW_UN(ippsSqrt_64f_A53, double, std::sqrt(a))
KW_UN(ippsAbs_32f, float, std::fabs(a))
KW_UN(ippsAbs_64f, double, std::fabs(a))
KW_UNI(ippsAbs_32f_I, float, std::fabs(a))
KW_UNI(ippsAbs_64f_I, double, std::fabs(a))
KW_UN(ippsInv_32f_A21, float, 1.0f / a)
KW_UN(ippsInv_32f_A24, float, 1.0f / a)
KW_UN(ippsTrunc_32f, float, std::trunc(a))
KW_UN(ippsTrunc_64f, double, std::trunc(a))
KW_UN(ippsRound_32f, float, std::round(a))  // halves away from zero
KW_UN(ippsRound_64f, double, std::round(a))
KW_C2(ippsXorC_32u_I, uint32_t, a ^ v)
KW_C2(ippsOrC_32u_I, uint32_t, a | v)
KW_C2(ippsAndC_32u_I, uint32_t, a & v)

// ============================================================================ transcendental

// Every accuracy variant is computed in double precision, which meets all of them.
#define KW_MATH_F(name, fn) KW_UN(name, float, fn(double(a)))
#define KW_MATH_D(name, fn) KW_UN(name, double, fn(a))

KW_MATH_F(ippsLog10_32f_A11, std::log10)
KW_MATH_F(ippsLog10_32f_A21, std::log10)
KW_MATH_F(ippsLog10_32f_A24, std::log10)
KW_MATH_D(ippsLog10_64f_A50, std::log10)
KW_MATH_D(ippsLog10_64f_A53, std::log10)
KW_UNI(ippsLn_32f_I, float, std::log(double(a)))
KW_MATH_F(ippsLn_32f_A11, std::log)
KW_MATH_F(ippsLn_32f_A21, std::log)
KW_MATH_F(ippsLn_32f_A24, std::log)
KW_EXPORT IppStatus ippsLn_64f32f(const double* s, float* d, int n) {
  // The logarithm is taken before narrowing, so inputs far outside the float range work: 1e300
  // gives about 690.78, although 1e300 itself does not fit a float.
  return Map(s, d, n, [](double a) { return float(std::log(a)); });
}
// Zero gives minus infinity and a negative input NaN; the call still returns ippStsNoErr.
KW_MATH_D(ippsLn_64f_A50, std::log)
KW_MATH_D(ippsLn_64f_A53, std::log)
KW_UNI(ippsExp_32f_I, float, std::exp(double(a)))
KW_MATH_F(ippsExp_32f_A11, std::exp)
KW_MATH_F(ippsExp_32f_A21, std::exp)
KW_MATH_F(ippsExp_32f_A24, std::exp)
KW_EXPORT IppStatus ippsExp_32f64f(const float* s, double* d, int n) {
  // The exponential is evaluated and stored in double, so an input of 100 gives about 2.7e43,
  // which a float result could not hold.
  return Map(s, d, n, [](float a) { return std::exp(double(a)); });
}
// The expm1 entries below stay accurate for small arguments, where computing exp(a) and then
// subtracting 1 would cancel most of the digits.
KW_MATH_D(ippsExp_64f_A50, std::exp)
KW_MATH_D(ippsExp_64f_A53, std::exp)
KW_MATH_F(ippsExpm1_32f_A11, std::expm1)
KW_MATH_F(ippsExpm1_32f_A21, std::expm1)
KW_MATH_F(ippsExpm1_32f_A24, std::expm1)
#define KW_POW(name)                                                                            \
  KW_EXPORT IppStatus name(const float* s1, const float* s2, float* d, int n) {                 \
    return Map2(s1, s2, d, n, [](float a, float b) { return float(std::pow(double(a), double(b))); }); \
  }
KW_POW(ippsPow_32f_A11)
KW_POW(ippsPow_32f_A21)
KW_POW(ippsPow_32f_A24)
#define KW_POWX(name)                                                                           \
  KW_EXPORT IppStatus name(const float* s, float v, float* d, int n) {                          \
    return Map(s, d, n, [v](float a) { return float(std::pow(double(a), double(v))); });          \
  }
KW_POWX(ippsPowx_32f_A11)
KW_POWX(ippsPowx_32f_A21)
KW_POWX(ippsPowx_32f_A24)
KW_EXPORT IppStatus ippsPowx_64f_A53(const double* s, double v, double* d, int n) {
  // One exponent for the whole vector; a negative base with a fractional exponent gives NaN.
  return Map(s, d, n, [v](double a) { return std::pow(a, v); });
}
// The cube root is defined for negative inputs, so -8 gives -2, where a power with exponent 1/3
// would give NaN.
KW_MATH_F(ippsCbrt_32f_A11, std::cbrt)
KW_MATH_F(ippsCbrt_32f_A21, std::cbrt)
KW_MATH_F(ippsCbrt_32f_A24, std::cbrt)
KW_MATH_F(ippsCos_32f_A11, std::cos)
KW_MATH_F(ippsCos_32f_A21, std::cos)
KW_MATH_F(ippsCos_32f_A24, std::cos)
KW_MATH_D(ippsCos_64f_A26, std::cos)
KW_MATH_D(ippsCos_64f_A50, std::cos)
KW_MATH_D(ippsCos_64f_A53, std::cos)
KW_MATH_F(ippsSin_32f_A11, std::sin)
KW_MATH_F(ippsSin_32f_A21, std::sin)
KW_MATH_F(ippsSin_32f_A24, std::sin)
KW_MATH_D(ippsSin_64f_A26, std::sin)
KW_MATH_D(ippsSin_64f_A50, std::sin)
KW_MATH_D(ippsSin_64f_A53, std::sin)
#define KW_SINCOS(name, T)                                                                      \
  KW_EXPORT IppStatus name(const T* s, T* sn, T* cs, int n) {                                   \
    KW_CHECK(n, s, sn, cs);                                                                      \
    for (int i = 0; i < n; ++i) {                                                                \
      double a = s[i];                                                                           \
      sn[i] = T(std::sin(a));                                                                    \
      cs[i] = T(std::cos(a));                                                                    \
    }                                                                                            \
    return ippStsNoErr;                                                                          \
  }
KW_SINCOS(ippsSinCos_32f_A11, float)
KW_SINCOS(ippsSinCos_32f_A21, float)
KW_SINCOS(ippsSinCos_32f_A24, float)
KW_SINCOS(ippsSinCos_64f_A26, double)
KW_SINCOS(ippsSinCos_64f_A50, double)
KW_SINCOS(ippsSinCos_64f_A53, double)
KW_UNI(ippsArctan_32f_I, float, std::atan(double(a)))
KW_MATH_F(ippsAtan_32f_A11, std::atan)
KW_MATH_F(ippsAtan_32f_A21, std::atan)
KW_MATH_F(ippsAtan_32f_A24, std::atan)
KW_MATH_D(ippsAtan_64f_A53, std::atan)
#define KW_ATAN2(name, T)                                                                       \
  KW_EXPORT IppStatus name(const T* s1, const T* s2, T* d, int n) {                             \
    return Map2(s1, s2, d, n, [](T a, T b) { return T(std::atan2(double(a), double(b))); });     \
  }
KW_ATAN2(ippsAtan2_32f_A11, float)
KW_ATAN2(ippsAtan2_32f_A21, float)
KW_ATAN2(ippsAtan2_32f_A24, float)
KW_ATAN2(ippsAtan2_64f_A53, double)
KW_MATH_F(ippsTanh_32f_A11, std::tanh)
KW_MATH_F(ippsTanh_32f_A21, std::tanh)
KW_MATH_F(ippsTanh_32f_A24, std::tanh)

// ============================================================================ statistics

#define KW_STATS(t, T)                                                                          \
  KW_EXPORT IppStatus ippsMax_##t(const T* s, int n, T* r) { return MaxT(s, n, r); }            \
  KW_EXPORT IppStatus ippsMin_##t(const T* s, int n, T* r) { return MinT(s, n, r); }
KW_STATS(32f, float)
KW_STATS(64f, double)
KW_STATS(16s, int16_t)
KW_STATS(32s, int32_t)
#define KW_MINMAX(t, T) \
  KW_EXPORT IppStatus ippsMinMax_##t(const T* s, int n, T* a, T* b) { return MinMaxT(s, n, a, b); }
KW_MINMAX(64f, double)
KW_MINMAX(32f, float)
KW_MINMAX(32s, int32_t)
KW_MINMAX(32u, uint32_t)
KW_MINMAX(16s, int16_t)
KW_MINMAX(16u, uint16_t)
KW_MINMAX(8u, uint8_t)
KW_EXPORT IppStatus ippsMaxAbs_16s(const int16_t* s, int n, int16_t* r) { return MaxAbsT(s, n, r); }
// The largest magnitude of the input -2147483648 is stored as 2147483647, the nearest value the
// type has.
KW_EXPORT IppStatus ippsMaxAbs_32s(const int32_t* s, int n, int32_t* r) { return MaxAbsT(s, n, r); }
// The result is a magnitude, so the sign of the element it came from is not reported.
KW_EXPORT IppStatus ippsMinAbs_16s(const int16_t* s, int n, int16_t* r) { return MinAbsT(s, n, r); }
KW_EXPORT IppStatus ippsMinAbs_32s(const int32_t* s, int n, int32_t* r) { return MinAbsT(s, n, r); }

KW_EXPORT IppStatus ippsSum_32f(const float* s, int n, float* r, IppHintAlgorithm hint) {
  KW_CHECK(n, s, r);
  // The accurate hint sums in double. Any other hint sums in float, where small values can vanish
  // beside a large total: adding 1 to 16777216 leaves it unchanged, so long sums may differ
  // between the two.
  if (hint == ippAlgHintAccurate) {
    double acc = 0;
    for (int i = 0; i < n; ++i) acc += s[i];
    *r = float(acc);
  } else {
    float acc = 0;
    for (int i = 0; i < n; ++i) acc += s[i];
    *r = acc;
  }
  return ippStsNoErr;
}
KW_EXPORT IppStatus ippsSum_64f(const double* s, int n, double* r) {
  KW_CHECK(n, s, r);
  // Plain summation in index order; the hint argument of the float version has no counterpart
  // here.
  double acc = 0;
  for (int i = 0; i < n; ++i) acc += s[i];
  *r = acc;
  return ippStsNoErr;
}

// Thresholds: LT raises values below the level, GT lowers values above it; Abs compares the
// magnitude and keeps the sign; Val writes a given value instead of the level.
#define KW_THRESH(name, T, expr)                                                                \
  KW_EXPORT IppStatus ippsThreshold_##name(const T* s, T* d, int n, T level) {                  \
    return Map(s, d, n, [level](T a) { return T(expr); });                                       \
  }                                                                                              \
  KW_EXPORT IppStatus ippsThreshold_##name##_I(T* x, int n, T level) {                          \
    return MapI(x, n, [level](T a) { return T(expr); });                                         \
  }
// The value need not equal the level, so the result can jump at the threshold. The comparisons are
// strict in all the expressions used: an element equal to the level is left alone.
#define KW_THRESH_VAL(name, T, expr)                                                            \
  KW_EXPORT IppStatus ippsThreshold_##name(const T* s, T* d, int n, T level, T value) {         \
    return Map(s, d, n, [level, value](T a) { return T(expr); });                                \
  }                                                                                              \
  KW_EXPORT IppStatus ippsThreshold_##name##_I(T* x, int n, T level, T value) {                 \
    return MapI(x, n, [level, value](T a) { return T(expr); });                                  \
  }
// In the Abs forms the level is expected to be non-negative, and the sign comes from the element:
// with level 0.5, -0.1 becomes -0.5 under LTAbs, and 0 counts as positive and becomes 0.5. A NaN
// element fails the comparisons and passes through unchanged.
KW_THRESH(LT_32f, float, a < level ? level : a)
KW_THRESH(LT_32s, int32_t, a < level ? level : a)
KW_THRESH(LTAbs_32f, float, std::fabs(a) < level ? (a < 0 ? -level : level) : a)
KW_THRESH(GT_32f, float, a > level ? level : a)
KW_THRESH(GT_32s, int32_t, a > level ? level : a)
KW_THRESH(GTAbs_32f, float, std::fabs(a) > level ? (a < 0 ? -level : level) : a)
KW_THRESH_VAL(LTVal_32f, float, a < level ? value : a)
KW_THRESH_VAL(LTVal_64f, double, a < level ? value : a)
KW_THRESH_VAL(GTVal_32f, float, a > level ? value : a)
KW_EXPORT IppStatus ippsThreshold_LT_64f_I(double* x, int n, double level) {
  // Raises elements below the level to it and keeps the others, giving the vector a floor.
  return MapI(x, n, [level](double a) { return a < level ? level : a; });
}
KW_EXPORT IppStatus ippsThreshold_GT_64f_I(double* x, int n, double level) {
  // The opposite bound: elements above the level are lowered to it.
  return MapI(x, n, [level](double a) { return a > level ? level : a; });
}
// Crossed levels are refused, so an element can meet at most one of the two conditions. With lLT =
// -1, vLT = 0, lGT = 1 and vGT = 5, the inputs -2, 0.5 and 3 become 0, 0.5 and 5. The in-place
// form calls the other with one buffer for both roles, which Map permits.
#define KW_THRESH_BOTH(t, T)                                                                    \
  KW_EXPORT IppStatus ippsThreshold_LTValGTVal_##t(const T* s, T* d, int n, T lLT, T vLT, T lGT, T vGT) { \
    if (lLT > lGT) return ippStsBadArgErr;                                                       \
    return Map(s, d, n, [=](T a) { return a < lLT ? vLT : (a > lGT ? vGT : a); });               \
  }                                                                                              \
  KW_EXPORT IppStatus ippsThreshold_LTValGTVal_##t##_I(T* x, int n, T lLT, T vLT, T lGT, T vGT) { \
    return ippsThreshold_LTValGTVal_##t(x, x, n, lLT, vLT, lGT, vGT);                           \
  }
KW_THRESH_BOTH(32f, float)
KW_THRESH_BOTH(32s, int32_t)

// ============================================================================ complex vectors

#define KW_CPLX_STATS(c, C, R)                                                                  \
  KW_EXPORT IppStatus ippsPhase_##c(const C* s, R* d, int n) {                                  \
    return Map(s, d, n, [](C v) { return R(std::atan2(double(v.im), double(v.re))); });          \
  }                                                                                              \
  KW_EXPORT IppStatus ippsMagnitude_##c(const C* s, R* d, int n) {                              \
    return Map(s, d, n, [](C v) { return R(std::sqrt(double(v.re) * v.re + double(v.im) * v.im)); }); \
  }                                                                                              \
  KW_EXPORT IppStatus ippsPowerSpectr_##c(const C* s, R* d, int n) {                            \
    return Map(s, d, n, [](C v) { return R(v.re * v.re + v.im * v.im); });                       \
  }                                                                                              \
  KW_EXPORT IppStatus ippsConj_##c(const C* s, C* d, int n) {                                   \
    return Map(s, d, n, [](C v) { return C{v.re, -v.im}; });                                     \
  }                                                                                              \
  KW_EXPORT IppStatus ippsConj_##c##_I(C* x, int n) {                                           \
    return MapI(x, n, [](C v) { return C{v.re, -v.im}; });                                       \
  }                                                                                              \
  KW_EXPORT IppStatus ippsConjFlip_##c(const C* s, C* d, int n) {                               \
    KW_CHECK(n, s, d);                                                                           \
    if (s == d) {                                                                                \
      std::reverse(d, d + n);                                                                    \
      for (int i = 0; i < n; ++i) d[i].im = -d[i].im;                                            \
      return ippStsNoErr;                                                                        \
    }                                                                                            \
    for (int i = 0; i < n; ++i) d[i] = C{s[n - 1 - i].re, -s[n - 1 - i].im};                     \
    return ippStsNoErr;                                                                          \
  }
KW_CPLX_STATS(32fc, Ipp32fc, float)
KW_CPLX_STATS(64fc, Ipp64fc, double)

// ============================================================================ windows, convolution

KW_EXPORT IppStatus ippsWinKaiser_32f_I(float* x, int n, float alpha) { return WinKaiserT(x, n, alpha); }
// alpha is a float here too, while the window itself is computed in double for both element types.
KW_EXPORT IppStatus ippsWinKaiser_64f_I(double* x, int n, float alpha) { return WinKaiserT(x, n, alpha); }
KW_EXPORT IppStatus ippsConv_32f(const float* a, int na, const float* b, int nb, float* d) {
  // Lengths and pointers are checked in ConvT; d needs na + nb - 1 elements.
  return ConvT(a, na, b, nb, d);
}
KW_EXPORT IppStatus ippsConv_64f(const double* a, int na, const double* b, int nb, double* d) {
  return ConvT(a, na, b, nb, d);
}

// ============================================================================ images

KW_EXPORT IppStatus ippiSet_8u_C3R(const uint8_t value[3], uint8_t* d, int ds, IppiSize roi) {
  // The zero row step and zero pixel size make CopyPixels read the same three bytes of `value` for
  // each destination pixel.
  return CopyPixels(value, 0, 0, d, ds, 3, 3, roi);
}
KW_EXPORT IppStatus ippiSet_8u_C4R(const uint8_t value[4], uint8_t* d, int ds, IppiSize roi) {
  return CopyPixels(value, 0, 0, d, ds, 4, 4, roi);
}
KW_EXPORT IppStatus ippiCopy_8u_C3R(const uint8_t* s, int ss, uint8_t* d, int ds, IppiSize roi) {
  // CopyRows checks nothing, so this has to come first. Whole rows are moved at once, three bytes
  // per pixel, and padding between the rows is not touched.
  KW_CHECK_IMG(roi, s, d);
  return CopyRows(s, ss, d, ds, roi.width * 3, roi.height);
}
KW_EXPORT IppStatus ippiCopy_8u_C4R(const uint8_t* s, int ss, uint8_t* d, int ds, IppiSize roi) {
  KW_CHECK_IMG(roi, s, d);
  return CopyRows(s, ss, d, ds, roi.width * 4, roi.height);
}
// One channel into one byte of 4-byte pixels (d points at that byte).
KW_EXPORT IppStatus ippiCopy_8u_C1C4R(const uint8_t* s, int ss, uint8_t* d, int ds, IppiSize roi) {
  return CopyPixels(s, ss, 1, d, ds, 4, 1, roi);
}
// Colour bytes into 4-byte pixels; the destination's alpha stays.
KW_EXPORT IppStatus ippiCopy_8u_C3AC4R(const uint8_t* s, int ss, uint8_t* d, int ds, IppiSize roi) {
  return CopyPixels(s, ss, 3, d, ds, 4, 3, roi);
}
KW_EXPORT IppStatus ippiCopy_8u_AC4C3R(const uint8_t* s, int ss, uint8_t* d, int ds, IppiSize roi) {
  // The source advances four bytes and three are copied, so the alpha byte is dropped.
  return CopyPixels(s, ss, 4, d, ds, 3, 3, roi);
}
KW_EXPORT IppStatus ippiCopy_8u_P3C3R(const uint8_t* const s[3], int ss, uint8_t* d, int ds, IppiSize roi) {
  // Tests the array of plane pointers itself; the planes are tested one by one by CopyPixels.
  KW_CHECK_IMG(roi, s, d);
  for (int c = 0; c < 3; ++c) {
    // Plane c fills byte c of each three-byte pixel, by offsetting the destination and stepping
    // three bytes. The planes share one row step. A failing plane ends the loop with its status.
    IppStatus st = CopyPixels(s[c], ss, 1, d + c, ds, 3, 1, roi);
    if (st != ippStsNoErr) return st;
  }
  return ippStsNoErr;
}
// The flags only tune cache use; the copy is the same.
KW_EXPORT IppStatus ippiCopyManaged_8u_C1R(const uint8_t* s, int ss, uint8_t* d, int ds, IppiSize roi, int flags) {
  KW_CHECK_IMG(roi, s, d);
  return CopyRows(s, ss, d, ds, roi.width, roi.height);
}
KW_EXPORT IppStatus ippiAlphaPremul_8u_AC4R(const uint8_t* s, int ss, uint8_t* d, int ds, IppiSize roi) {
  return AlphaPremul(s, ss, d, ds, roi);
}
KW_EXPORT IppStatus ippiAlphaPremul_8u_AC4IR(uint8_t* x, int step, IppiSize roi) {
  // Source and destination are one image with one step, which AlphaPremul accepts. Calling it
  // twice multiplies the colours by alpha twice, so it suits straight-alpha pixels only.
  return AlphaPremul(x, step, x, step, roi);
}
KW_EXPORT IppStatus ippiAlphaCompC_8u_C3R(const uint8_t* s1, int s1s, uint8_t a1, const uint8_t* s2, int s2s,
                                          uint8_t a2, uint8_t* d, int ds, IppiSize roi, IppiAlphaType t) {
  return AlphaCompC(s1, s1s, a1, s2, s2s, a2, d, ds, roi, t, 3, 3);
}
KW_EXPORT IppStatus ippiAlphaCompC_8u_C4R(const uint8_t* s1, int s1s, uint8_t a1, const uint8_t* s2, int s2s,
                                          uint8_t a2, uint8_t* d, int ds, IppiSize roi, IppiAlphaType t) {
  // The fourth byte is blended with the same weights as the colours; the pixel's own alpha plays
  // no part.
  return AlphaCompC(s1, s1s, a1, s2, s2s, a2, d, ds, roi, t, 4, 4);
}
KW_EXPORT IppStatus ippiAlphaCompC_8u_AC4R(const uint8_t* s1, int s1s, uint8_t a1, const uint8_t* s2, int s2s,
                                           uint8_t a2, uint8_t* d, int ds, IppiSize roi, IppiAlphaType t) {
  // Three channels at a stride of four: the fourth byte of the destination keeps its value.
  return AlphaCompC(s1, s1s, a1, s2, s2s, a2, d, ds, roi, t, 3, 4);
}
KW_EXPORT IppStatus ippiFilterBox_8u_C1IR(uint8_t* x, int step, IppiSize roi, IppiSize mask, IppiPoint anchor) {
  // The last argument is the number of interleaved channels, each averaged separately.
  return FilterBoxI(x, step, roi, mask, anchor, 1);
}
KW_EXPORT IppStatus ippiFilterBox_8u_C3IR(uint8_t* x, int step, IppiSize roi, IppiSize mask, IppiPoint anchor) {
  return FilterBoxI(x, step, roi, mask, anchor, 3);
}
KW_EXPORT IppStatus ippiFilterBox_8u_C4IR(uint8_t* x, int step, IppiSize roi, IppiSize mask, IppiPoint anchor) {
  // Four channels, so the fourth byte of each pixel is averaged along with the other three.
  return FilterBoxI(x, step, roi, mask, anchor, 4);
}

KW_EXPORT IppStatus ippiAddC_8u_C3RSfs(const uint8_t* s, int ss, const uint8_t v[3], uint8_t* d, int ds, IppiSize roi, int sf) {
  // The scale factor divides after the addition: 250 + 10 saturates to 255 with sf = 0 and gives
  // 130 with sf = 1.
  return ConstOp(TByteOp::Add, s, ss, v, 3, 3, d, ds, roi, sf);
}
KW_EXPORT IppStatus ippiAddC_8u_C3IRSfs(const uint8_t v[3], uint8_t* x, int step, IppiSize roi, int sf) {
  return ConstOp(TByteOp::Add, x, step, v, 3, 3, x, step, roi, sf);
}
KW_EXPORT IppStatus ippiAddC_8u_AC4RSfs(const uint8_t* s, int ss, const uint8_t v[3], uint8_t* d, int ds, IppiSize roi, int sf) {
  // Three constants with a four-byte stride, so v needs just three entries and the destination's
  // alpha is not written.
  return ConstOp(TByteOp::Add, s, ss, v, 3, 4, d, ds, roi, sf);
}
KW_EXPORT IppStatus ippiAddC_8u_C4IRSfs(const uint8_t v[4], uint8_t* x, int step, IppiSize roi, int sf) {
  return ConstOp(TByteOp::Add, x, step, v, 4, 4, x, step, roi, sf);
}
KW_EXPORT IppStatus ippiSubC_8u_C3IRSfs(const uint8_t v[3], uint8_t* x, int step, IppiSize roi, int sf) {
  // Pixel minus constant; results below zero become 0.
  return ConstOp(TByteOp::Sub, x, step, v, 3, 3, x, step, roi, sf);
}
KW_EXPORT IppStatus ippiSubC_8u_C4IRSfs(const uint8_t v[4], uint8_t* x, int step, IppiSize roi, int sf) {
  return ConstOp(TByteOp::Sub, x, step, v, 4, 4, x, step, roi, sf);
}
KW_EXPORT IppStatus ippiMulC_8u_C1RSfs(const uint8_t* s, int ss, uint8_t v, uint8_t* d, int ds, IppiSize roi, int sf) {
  // Passing the address of the parameter is fine, as ConstOp has finished with it before this
  // function returns.
  return ConstOp(TByteOp::Mul, s, ss, &v, 1, 1, d, ds, roi, sf);
}
KW_EXPORT IppStatus ippiMulC_8u_C3RSfs(const uint8_t* s, int ss, const uint8_t v[3], uint8_t* d, int ds, IppiSize roi, int sf) {
  // With sf = 8 the constants act as fractions of 256: 200 x 128 = 25600 gives 100, and 255 x 255
  // = 65025 gives 254.
  return ConstOp(TByteOp::Mul, s, ss, v, 3, 3, d, ds, roi, sf);
}
KW_EXPORT IppStatus ippiMulC_8u_C4RSfs(const uint8_t* s, int ss, const uint8_t v[4], uint8_t* d, int ds, IppiSize roi, int sf) {
  return ConstOp(TByteOp::Mul, s, ss, v, 4, 4, d, ds, roi, sf);
}
KW_EXPORT IppStatus ippiMulC_8u_AC4RSfs(const uint8_t* s, int ss, const uint8_t v[3], uint8_t* d, int ds, IppiSize roi, int sf) {
  // Scales the three colour bytes and leaves the destination's alpha, whereas the C4 forms scale
  // the fourth byte by v[3].
  return ConstOp(TByteOp::Mul, s, ss, v, 3, 4, d, ds, roi, sf);
}
KW_EXPORT IppStatus ippiMulC_8u_C3IRSfs(const uint8_t v[3], uint8_t* x, int step, IppiSize roi, int sf) {
  return ConstOp(TByteOp::Mul, x, step, v, 3, 3, x, step, roi, sf);
}
KW_EXPORT IppStatus ippiMulC_8u_C4IRSfs(const uint8_t v[4], uint8_t* x, int step, IppiSize roi, int sf) {
  // In place on four channels; a constant of 1 with sf = 0 leaves its channel as it was.
  return ConstOp(TByteOp::Mul, x, step, v, 4, 4, x, step, roi, sf);
}

KW_EXPORT IppStatus ippiCopyConstBorder_8u_C3R(const uint8_t* s, int ss, IppiSize sr, uint8_t* d, int ds, IppiSize dr,
                                               int top, int left, const uint8_t value[3]) {
  // Must be tested here: CopyWithBorder takes a null border as the request for edge replication,
  // so a missing constant would otherwise give a replicated border and a success status.
  if (!value) return ippStsNullPtrErr;
  return CopyWithBorder(s, ss, sr, d, ds, dr, top, left, value, 3);
}
KW_EXPORT IppStatus ippiCopyConstBorder_8u_C4R(const uint8_t* s, int ss, IppiSize sr, uint8_t* d, int ds, IppiSize dr,
                                               int top, int left, const uint8_t value[4]) {
  // Same guard as in the three-channel form; `value` then supplies four bytes, the border's fourth
  // channel included.
  if (!value) return ippStsNullPtrErr;
  return CopyWithBorder(s, ss, sr, d, ds, dr, top, left, value, 4);
}
KW_EXPORT IppStatus ippiCopyReplicateBorder_8u_C3R(const uint8_t* s, int ss, IppiSize sr, uint8_t* d, int ds,
                                                   IppiSize dr, int top, int left) {
  // The null border selects replication of the nearest source pixel. The source must not overlap
  // the destination, since edge pixels are read again for the margins.
  return CopyWithBorder(s, ss, sr, d, ds, dr, top, left, nullptr, 3);
}
KW_EXPORT IppStatus ippiCopyReplicateBorder_8u_C4R(const uint8_t* s, int ss, IppiSize sr, uint8_t* d, int ds,
                                                   IppiSize dr, int top, int left) {
  // Whole four-byte pixels are replicated, so the margin takes over the fourth byte of the edge
  // pixel too.
  return CopyWithBorder(s, ss, sr, d, ds, dr, top, left, nullptr, 4);
}

// The FFT backend on FFTW (single and double precision). Its planner is not thread-safe, so
// plans are made under one lock and kept for the library's lifetime; executing a kept plan on
// other arrays ("new-array execute") is safe from any thread.
#include <fftw3.h>

#include <mutex>

#include "platform/shared/dsp_ipp/RealFFT.h"

namespace kwfft {

namespace {

struct TFFTWPlan {
  void* Forward = nullptr;  // fftwf_plan or fftw_plan
  void* Inverse = nullptr;
};

struct TPlanStore {
  std::mutex Lock;
  TFFTWPlan* Plans[2][kMaxOrder + 1][2] = {};  // [double][order][effort]

  ~TPlanStore() {
    for (int isDouble = 0; isDouble < 2; ++isDouble)
      for (auto& byEffort : Plans[isDouble])
        for (TFFTWPlan*& p : byEffort) Destroy(p, isDouble);
    // The planner's own memory; this library is FFTW's only user in the program.
    fftwf_cleanup();
    fftw_cleanup();
  }

  static void Destroy(TFFTWPlan*& p, bool isDouble) {
    if (!p) return;
    if (isDouble) {
      fftw_destroy_plan(static_cast<fftw_plan>(p->Forward));
      fftw_destroy_plan(static_cast<fftw_plan>(p->Inverse));
    } else {
      fftwf_destroy_plan(static_cast<fftwf_plan>(p->Forward));
      fftwf_destroy_plan(static_cast<fftwf_plan>(p->Inverse));
    }
    delete p;
    p = nullptr;
  }
};

TPlanStore& Store() {
  static TPlanStore store;
  return store;
}

// Plans on arrays aligned like the ones the transforms are given (kAlign), out of place.
template <class Real, class Complex, class Plan>
TFFTWPlan* MakePlan(int n, unsigned flags, void* (*alloc)(size_t), void (*release)(void*),
                    Plan (*r2c)(int, Real*, Complex*, unsigned), Plan (*c2r)(int, Complex*, Real*, unsigned)) {
  auto* in = static_cast<Real*>(alloc(sizeof(Real) * n));
  auto* out = static_cast<Complex*>(alloc(sizeof(Complex) * (n / 2 + 1)));
  TFFTWPlan* plan = nullptr;
  if (in && out) {
    Plan f = r2c(n, in, out, flags | FFTW_PRESERVE_INPUT);
    Plan i = c2r(n, out, in, flags | FFTW_DESTROY_INPUT);
    if (f && i) plan = new TFFTWPlan{f, i};
  }
  release(in);
  release(out);
  return plan;
}

void* AllocFloat(size_t bytes) { return fftwf_malloc(bytes); }
void* AllocDouble(size_t bytes) { return fftw_malloc(bytes); }

const void* GetPlan(int order, bool isDouble, int effort) {
  if (order < 1 || order > kMaxOrder) return nullptr;
  TPlanStore& store = Store();
  std::lock_guard<std::mutex> lock(store.Lock);
  for (int e = 1; e >= effort; --e)
    if (TFFTWPlan* p = store.Plans[isDouble][order][e]) return p;
  const unsigned flags = effort > 0 ? FFTW_MEASURE : FFTW_ESTIMATE;
  const int n = 1 << order;
  TFFTWPlan* plan = isDouble ? MakePlan<double, fftw_complex>(n, flags, AllocDouble, fftw_free,
                                                              fftw_plan_dft_r2c_1d, fftw_plan_dft_c2r_1d)
                             : MakePlan<float, fftwf_complex>(n, flags, AllocFloat, fftwf_free,
                                                              fftwf_plan_dft_r2c_1d, fftwf_plan_dft_c2r_1d);
  store.Plans[isDouble][order][effort > 0 ? 1 : 0] = plan;
  return plan;
}

void ForwardFloat(const void* plan, const float* in, float* out) {
  fftwf_execute_dft_r2c(static_cast<fftwf_plan>(static_cast<const TFFTWPlan*>(plan)->Forward),
                        const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(out));
}

void InverseFloat(const void* plan, float* in, float* out) {
  fftwf_execute_dft_c2r(static_cast<fftwf_plan>(static_cast<const TFFTWPlan*>(plan)->Inverse),
                        reinterpret_cast<fftwf_complex*>(in), out);
}

void ForwardDouble(const void* plan, const double* in, double* out) {
  fftw_execute_dft_r2c(static_cast<fftw_plan>(static_cast<const TFFTWPlan*>(plan)->Forward),
                       const_cast<double*>(in), reinterpret_cast<fftw_complex*>(out));
}

void InverseDouble(const void* plan, double* in, double* out) {
  fftw_execute_dft_c2r(static_cast<fftw_plan>(static_cast<const TFFTWPlan*>(plan)->Inverse),
                       reinterpret_cast<fftw_complex*>(in), out);
}

const TRealFFTBackend kFFTW = {"FFTW3", true, GetPlan, ForwardFloat, InverseFloat, ForwardDouble, InverseDouble};

}  // namespace

const TRealFFTBackend& FFTWBackend() { return kFFTW; }

}  // namespace kwfft

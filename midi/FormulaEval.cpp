/*
 * Supplies the routines formulas can call and shares compiled formula objects between holders,
 * matched by text. AcquireFormula finds or compiles an object and lists it in SharedFormulas,
 * EvaluateFormula runs it, and ReleaseFormula deletes it once the last holder lets go. The
 * formulas read one common FormulaInput, so writing it and evaluating must stay together under a
 * single song lock.
 */
#include "midi/FormulaEval.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/SysTools.h"

namespace kw {

std::vector<TFormulaEval*> SharedFormulas;
double FormulaInput = 0;

namespace {

// Unused Args entries are null, so i must stay below the argument count the routine is registered
// with.
double A(TExprNode* n, int i) { return *n->Args[i]; }

void Rand(TExprNode* n) { n->Result = NextRandom(); }
void SeededRandR(TExprNode* n) { n->Result = SeededRand(A(n, 0)); }
void Int(TExprNode* n) { n->Result = std::trunc(A(n, 0)); }
void Frac(TExprNode* n) { n->Result = A(n, 0) - std::trunc(A(n, 0)); }
// The comparisons yield 1 or 0, which is what Case tests: with Input 0.7, Case(IfG(Input,0.5),2,3)
// gives 2.
void IfE(TExprNode* n) { n->Result = A(n, 0) == A(n, 1); }
void IfL(TExprNode* n) { n->Result = A(n, 0) < A(n, 1); }
void IfG(TExprNode* n) { n->Result = A(n, 0) > A(n, 1); }
void IfLE(TExprNode* n) { n->Result = A(n, 0) <= A(n, 1); }
void IfGE(TExprNode* n) { n->Result = A(n, 0) >= A(n, 1); }
// Anything but exactly 1, NaN included, selects the third argument.
void Case(TExprNode* n) { n->Result = A(n, 0) == 1 ? A(n, 1) : A(n, 2); }
void Sum(TExprNode* n) { n->Result = A(n, 0) + A(n, 1); }
void Neg(TExprNode* n) { n->Result = -A(n, 0); }
void Log2(TExprNode* n) { n->Result = std::log2(A(n, 0)); }
void Tg(TExprNode* n) { n->Result = std::tan(A(n, 0)); }
void CTg(TExprNode* n) { n->Result = 1 / std::tan(A(n, 0)); }
void ArcTg(TExprNode* n) { n->Result = std::atan(A(n, 0)); }
void Sec(TExprNode* n) {
  const double c = std::cos(A(n, 0));
  // A zero cosine gives 1 instead of a division by zero.
  n->Result = c == 0 ? 1 : 1 / c;
}
void CoSec(TExprNode* n) {
  const double s = std::sin(A(n, 0));
  n->Result = s == 0 ? 1 : 1 / s;
}
void TensionR(TExprNode* n) { n->Result = Tension(A(n, 0), A(n, 1)); }

}  // namespace

// The two halves of the bit pattern are the seed, so 0.0 and -0.0, though equal, are different
// seeds.
double SeededRand(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  return PsdesRandom(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}

// For positive t the curve is (t + 1 - (t + 1)^(1 - x)) / t, bending upwards: t = 3, x = 0.5 gives
// (3 - 1) / 3 = 0.667. Negative t mirrors it, so t = -3 gives 1 / 3 = 0.333. Zero needs its own
// exit because both forms divide by t.
double Tension(double x, double t) {
  if (t == 0) return x;
  if (t > 0) {
    const float u = static_cast<float>(1 - x), ts = static_cast<float>(t);
    const double c = std::exp(std::log(static_cast<double>(ts) + 1) * u);
    const float d = static_cast<float>(c - 1);
    return (t - d) / t;
  }
  const float xs = static_cast<float>(x), ns = static_cast<float>(-t);
  const double c = std::exp(std::log(static_cast<double>(ns) + 1) * xs);
  const float d = static_cast<float>(c - 1);
  return d / -t;
}

void RegisterFormulaFunctions(TExpressionParser& p) {
  // Min, Max and Round are the built-in words of those names.
  p.DefineFunction("Rand", Rand, 0);
  p.DefineFunction("SeededRand", SeededRandR, 1);
  p.DefineFunction("Int", Int, 1);
  p.DefineFunction("Frac", Frac, 1);
  p.DefineFunction("IfE", IfE, 2);
  p.DefineFunction("IfL", IfL, 2);
  p.DefineFunction("IfG", IfG, 2);
  p.DefineFunction("IfLE", IfLE, 2);
  p.DefineFunction("IfGE", IfGE, 2);
  p.DefineFunction("Case", Case, 3);
  p.DefineFunction("Sum", Sum, 2);
  p.DefineFunction("Neg", Neg, 1);
  p.DefineFunction("Log2", Log2, 1);
  p.DefineFunction("Tg", Tg, 1);
  p.DefineFunction("CTg", CTg, 1);
  p.DefineFunction("ArcTg", ArcTg, 1);
  p.DefineFunction("Sec", Sec, 1);
  p.DefineFunction("CoSec", CoSec, 1);
}

TFormulaEval::TFormulaEval() {
  RemoveBrackets = true;  // Rand() is Rand
  DefineVariable("Input", &FormulaInput);
  RegisterFormulaFunctions(*this);
  DefineFunction("Tension", TensionR, 2);
  FoldConstants = false;
}

bool IsFormulaText(const std::string& text) {
  if (text.empty()) return false;
  return UpperCaseAscii(text) != "INPUT";
}

TFormulaEval* AcquireFormula(const std::string& text, std::string& message, int32_t& position) {
  if (!IsFormulaText(text)) return nullptr;
  message = "Compiled ok.";
  position = -1;
  for (TFormulaEval* f : SharedFormulas)
    if (UpperCaseAscii(f->Text()) == UpperCaseAscii(text)) {
      // Sharing adds a holder and also switches a formula that failed earlier back on, for its
      // other holders too.
      ++f->UseCount();
      f->CompiledOk = true;
      return f;
    }
  auto f = std::make_unique<TFormulaEval>();
  try {
    f->SelectExpression(text);
    double unused;
    bool ok;
    {
      // A trial run with whatever Input currently holds: a failing routine rejects the formula
      // before it is listed, and the unique_ptr then frees it.
      TSongLockScope lock;
      ResetFPU();
      ok = f->EvaluateChecked(unused);
    }
    if (!ok) throw EExprMathError("Division by zero");
  } catch (const EParserException& e) {
    message = e.what();
    position = 0;
    return nullptr;
  } catch (const std::exception&) {
    message = "Error compiling expression";
    position = 0;
    return nullptr;
  }
  f->CompiledOk = true;
  // UseCount is still 0 here, which stands for this first holder.
  SharedFormulas.push_back(f.get());
  return f.release();
}

TFormulaEval* AcquireFormula(const std::string& text) {
  std::string message;
  int32_t position;
  return AcquireFormula(text, message, position);
}

void ReleaseFormula(TFormulaEval*& formula) {
  if (!formula) return;
  if (formula->UseCount() > 0) {
    --formula->UseCount();
  } else {
    // The object leaves the list before it is deleted, so a later AcquireFormula cannot find a
    // dangling pointer.
    std::erase(SharedFormulas, formula);
    delete formula;
  }
  formula = nullptr;
}

float EvaluateFormula(TFormulaEval* formula, float x) {
  if (!formula || !formula->CompiledOk) return x;
  TSongLockScope lock;
  FormulaInput = x;
  ResetFPU();
  double r;
  if (!formula->EvaluateChecked(r)) {
    // Switched off for good: the value passes through from now on.
    formula->CompiledOk = false;
    ResetFPU();
    RequestGUIUpdate(TRefresh::FormulaError);
    return x;
  }
  return static_cast<float>(r);
}

int32_t ApplyFormula(TFormulaEval* formula, int32_t value) {
  if (!formula) return value;
  float y = EvaluateFormula(formula, static_cast<float>(value / 65536.0));
  // Written as a negation so that NaN also becomes 0, since converting NaN to an integer is
  // undefined.
  if (!(y >= 0)) y = 0;
  if (y > 1) y = 1;
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(y) * 65536));
}

}  // namespace kw

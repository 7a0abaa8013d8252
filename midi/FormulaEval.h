// Link formulas: a text such as 1-Input or Tension(Input,10) compiled once, shared by every
// holder of the same text, evaluated with the variable "Input" under the song lock. A formula
// that fails while running is switched off and passes its input through from then on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/ExpressionParser.h"

namespace kw {

class TFormulaEval : public TExpressionParser {
 public:
  // The program functions, "Input" and "Tension" with folding off (Rand and Input stay live).
  TFormulaEval();
  // Holders beyond the first (0: one holder); kept in the parser's spare field.
  int32_t& UseCount() { return Spare; }
  // The expression text (its "()" pairs removed).
  std::string Text() const { return GetExpression(0); }
  bool CompiledOk = false;  // only a formula with this set is evaluated
};

// Every formula object in use (GUI thread).
extern std::vector<TFormulaEval*> SharedFormulas;
// The variable "Input" of every formula; written under the song lock just before evaluating.
extern double FormulaInput;

// False for the empty text and "Input" in any case: those are the 1:1 mapping.
bool IsFormulaText(const std::string& text);
// The shared formula of a text, or null (1:1, or not compiled: message tells which, position
// 0 marks the whole text as wrong). Message "Compiled ok." and position -1 on success.
TFormulaEval* AcquireFormula(const std::string& text, std::string& message, int32_t& position);
TFormulaEval* AcquireFormula(const std::string& text);
// Drops the holder's use of its formula and clears the holder's field.
void ReleaseFormula(TFormulaEval*& formula);
// The formula of x; x itself with no formula or a formula switched off.
float EvaluateFormula(TFormulaEval* formula, float x);
// The formula of a 16.16 value (65536 = 1.0), held to 0..65536; the value unchanged without one.
int32_t ApplyFormula(TFormulaEval* formula, int32_t value);
// Adds the program's own functions to a parser's words.
void RegisterFormulaFunctions(TExpressionParser& parser);
// A curve through (0, 0) and (1, 1) whose bend grows with |t|.
double Tension(double x, double t);
// A value in [0, 1) that depends only on x.
double SeededRand(double x);

}  // namespace kw

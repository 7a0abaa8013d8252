// The load-time set-up of every module, run once when the library is loaded, in one fixed
// order (the rows' numbers), and undone in reverse order when it is unloaded. Each layer
// lists the rows of its own modules; start-up runs the rows of every layer, and a test
// program those of its layer and the layers below.
#pragma once

#include <initializer_list>

namespace kw {

// One row of the load-time sequence. Either step may be null.
struct TUnitInitRow {
  int Number;
  const char* Module;
  void (*Initialize)();
  void (*Finalize)();
};

// A layer's rows, in row order.
struct TUnitRows {
  const TUnitInitRow* Rows;
  int Count;
};

// The largest number of rows the sequence holds.
constexpr int kMaxUnitRows = 96;

// Merges the layers' rows by number and runs every row's Initialize in that order; a second
// call does nothing until FinalizeUnits. False (and nothing run) when two rows share a
// number or there are more than kMaxUnitRows.
bool InitializeUnits(std::initializer_list<TUnitRows> layers);
// Runs every row's Finalize in reverse order, for the rows that were initialised.
void FinalizeUnits();
// The merged rows of the last InitializeUnits, for inspection.
const TUnitInitRow* const* UnitInitRows(int& count);

// The rows of this layer's modules.
TUnitRows CoreUnitRows();

}  // namespace kw

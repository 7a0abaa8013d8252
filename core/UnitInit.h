// The load-time set-up of every module, run once when the library is loaded, in one fixed
// order, and undone in reverse order when it is unloaded.
#pragma once

namespace kw {

// One row of the load-time sequence. Either step may be null.
struct TUnitInitRow {
  int Number;
  const char* Module;
  void (*Initialize)();
  void (*Finalize)();
};

// Runs every row's Initialize in order; a second call does nothing.
void InitializeUnits();
// Runs every row's Finalize in reverse order, for the rows that were initialised.
void FinalizeUnits();
// The rows, for inspection.
const TUnitInitRow* UnitInitRows(int& count);

}  // namespace kw

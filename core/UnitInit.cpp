#include "core/UnitInit.h"

#include <algorithm>

#include "core/AllTools.h"
#include "core/QmLibrary.h"
#include "core/QmRemoteServer.h"
#include "core/SysTools.h"
#include "core/TaskbarList.h"
#include "core/VectorTypes.h"
#include "core/VistaUtil.h"

namespace kw {

namespace {

// The order matters in one place only: the processor features (row 1) are detected before
// any module chooses routines by processor. Rows whose modules have nothing to set up at
// load stay empty.
const TUnitInitRow kCoreRows[] = {
    {1, "processor features", DetectCPUFeatures, nullptr},
    {2, "SysTools", InitSysTools, nullptr},
    {3, "QmLibrary", InitQmLibrary, DoneQmLibrary},
    {5, "VistaUtil", InitVistaUtil, DoneVistaUtil},
    {6, "AllTools", InitAllTools, nullptr},
    {8, "VectorTypes", InitVectorTypes, nullptr},
    {31, "QmRemoteServer", InitRemoteServerUnit, DoneRemoteServerUnit},
    {34, "ParallelFileStream", nullptr, nullptr},
    {35, "taskbar unit", nullptr, DoneTaskbarList},
};

// Filled once per load; no allocation, as the loader may run this before anything else.
const TUnitInitRow* gRows[kMaxUnitRows];
int gRowCount = 0;
int gInitialized = -1;  // rows initialised so far; -1: not started

}  // namespace

TUnitRows CoreUnitRows() { return {kCoreRows, static_cast<int>(std::size(kCoreRows))}; }

bool InitializeUnits(std::initializer_list<TUnitRows> layers) {
  if (gInitialized >= 0) return true;
  int count = 0;
  for (const TUnitRows& layer : layers) {
    if (count + layer.Count > kMaxUnitRows) return false;
    for (int i = 0; i < layer.Count; ++i) gRows[count++] = &layer.Rows[i];
  }
  std::sort(gRows, gRows + count, [](const TUnitInitRow* a, const TUnitInitRow* b) { return a->Number < b->Number; });
  for (int i = 1; i < count; ++i)
    if (gRows[i]->Number == gRows[i - 1]->Number) return false;
  gRowCount = count;
  gInitialized = 0;
  for (int i = 0; i < gRowCount; ++i) {
    if (gRows[i]->Initialize) gRows[i]->Initialize();
    gInitialized = i + 1;
  }
  return true;
}

void FinalizeUnits() {
  for (int i = gInitialized - 1; i >= 0; --i) {
    if (gRows[i]->Finalize) gRows[i]->Finalize();
  }
  gInitialized = -1;
}

const TUnitInitRow* const* UnitInitRows(int& count) {
  count = gRowCount;
  return gRows;
}

}  // namespace kw

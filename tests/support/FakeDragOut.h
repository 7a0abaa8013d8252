// Another program's window as the display's bridge reports it to a file drag of the program:
// it takes the files when told to, and notes what was offered and whether the files existed
// when it was asked to take them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/WinDropTarget.h"

namespace kw::test {

struct TFakeDragOut : TFileDragOut {
  bool Takes = false;
  std::vector<std::string> Files;
  int32_t Offered = 0, Begins = 0, Overs = 0, Ends = 0;
  bool Dropped = false, ExistedAtDrop = false;
  void DragOutBegin(const std::vector<std::string>& files, int32_t offered) override {
    Files = files;
    Offered = offered;
    ++Begins;
  }
  bool DragOutOver(TPoint) override {
    ++Overs;
    return Takes;
  }
  bool DragOutDrop(TPoint) override {
    Dropped = true;
    ExistedAtDrop = !Files.empty() && std::filesystem::exists(Files[0]);
    return Takes;
  }
  void DragOutEnd() override { ++Ends; }
};

}  // namespace kw::test

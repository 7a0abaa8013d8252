// The program's plugin windows in place of a fixture's plugin hooks for one test.
#pragma once

#include "engine/ChanList.h"
#include "engine/PluginHostHooks.h"
#include "ui/main/PluginWindowHooks.h"

namespace kw::test {

class TPluginWindowsInPlace {
 public:
  TPluginWindowsInPlace() : Previous(SetPluginHostHooks(&PluginWindowHooks())) {}
  // The channels (and with them their windows) go while the windows' hooks are in place.
  ~TPluginWindowsInPlace() {
    ChanList().Clear();
    SetPluginHostHooks(Previous);
  }
  TPluginWindowsInPlace(const TPluginWindowsInPlace&) = delete;
  TPluginWindowsInPlace& operator=(const TPluginWindowsInPlace&) = delete;

 private:
  TPluginHostHooks* Previous;
};

}  // namespace kw::test

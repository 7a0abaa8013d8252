#include "ui/main/PluginWindowHooks.h"

#include "ui/main/TarlomixMainForm.h"

namespace kw {

intptr_t TPluginWindowHooks::MainWindowHandle() {
  return MainForm ? static_cast<intptr_t>(MainForm->Handle()) : 0;
}

TPluginWindowHooks& PluginWindowHooks() {
  static TPluginWindowHooks hooks;
  return hooks;
}

}  // namespace kw

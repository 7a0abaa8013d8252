// The browser window alone, headless, for the browser benchmarks: its settings, pane state and
// recent files go to a temporary home of its own, never the user's.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "gui/base/DispMetrics.h"
#include "platform/WinHeadless.h"
#include "ui/browser/SampleListForm.h"

namespace bench {

struct TBenchBrowserForm {
  kw::TSampleListForm* Form = nullptr;
  std::string Home;
  TBenchBrowserForm(int32_t width, int32_t height) {
    // The form saves its state at destruction: HOME and XDG_* point here before it is made.
    char folder[] = "/tmp/kw-browserbench-home.XXXXXX";
    if (mkdtemp(folder)) Home = folder;
    if (!Home.empty()) {
      for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        setenv(name, Home.c_str(), 1);
      setenv("KW_SETTINGS_FILE", (Home + "/settings.reg").c_str(), 1);
    }
    kw::headless::Install();
    kw::MainDispMetrics->SetSinglePPI(96);
    Form = new kw::TSampleListForm(nullptr);
    Form->SetBounds(0, 0, width, height);
    Form->HandleNeeded();
    Form->Show();
  }
  ~TBenchBrowserForm() {
    delete Form;
    std::error_code ec;
    if (!Home.empty()) std::filesystem::remove_all(Home, ec);
  }
  TBenchBrowserForm(const TBenchBrowserForm&) = delete;
  TBenchBrowserForm& operator=(const TBenchBrowserForm&) = delete;
};

}  // namespace bench

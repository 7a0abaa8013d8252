// Engine-wide state flags that decide whether the engine or the main window may take on new
// work now. The windows and the file and render code set them; everyone reads them.
#pragma once

#include <atomic>
#include <cstdint>

namespace kw {

extern std::atomic<bool> RenderingToFile;   // a render to a file is running
extern std::atomic<bool> LoadingProject;    // a project is being loaded
extern std::atomic<bool> ShuttingDown;      // the program is shutting down
extern std::atomic<int32_t> ModalLevel;     // modal windows open now
extern std::atomic<bool> MainWindowEnabled; // the main window accepts input

// No render to file, no project load and no shutdown under way.
bool IsEngineFree();
// IsEngineFree, no modal window open, and the main window enabled.
bool IsMainWindowFree();

// Marks a project load for the lifetime of the object (nested loads keep the mark until
// the outermost one ends).
class TLoadingProjectScope {
 public:
  TLoadingProjectScope() : Was(LoadingProject.exchange(true)) {}
  ~TLoadingProjectScope() { LoadingProject = Was; }
  TLoadingProjectScope(const TLoadingProjectScope&) = delete;
  TLoadingProjectScope& operator=(const TLoadingProjectScope&) = delete;

 private:
  bool Was;
};

// Counts a modal window for its lifetime.
class TModalScope {
 public:
  TModalScope() { ModalLevel.fetch_add(1); }
  ~TModalScope() { ModalLevel.fetch_sub(1); }
  TModalScope(const TModalScope&) = delete;
  TModalScope& operator=(const TModalScope&) = delete;
};

}  // namespace kw

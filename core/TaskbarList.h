// Progress on the program's taskbar button, and the process environment. The desktops here
// have no taskbar object, so by default its creation fails and every progress call does
// nothing; a test (or a desktop binding) installs a factory that makes one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kw {

// The progress states, numbered as the system numbers them.
enum : int32_t { tbpNoProgress = 0, tbpIndeterminate = 1, tbpNormal = 2, tbpError = 4, tbpPaused = 8 };

// The taskbar object and its later versions.
class TTaskbarList {
 public:
  virtual ~TTaskbarList() = default;
  // The object's own set-up; false when it failed.
  virtual bool Initialize() = 0;
  // Whether the object offers interface version 2, 3 or 4.
  virtual bool HasVersion(int32_t version) const = 0;
  virtual void SetProgressState(void* window, int32_t state) = 0;
  virtual void SetProgressValue(void* window, uint64_t completed, uint64_t total) = 0;
};

// Makes the taskbar object; null (or an exception) when there is none.
using TTaskbarFactory = std::unique_ptr<TTaskbarList> (*)();
// Installs a factory (null: none, the default); returns the previous one.
TTaskbarFactory SetTaskbarFactory(TTaskbarFactory factory);

// Only when not tried yet and no object exists: marks the try, makes and sets up the object
// and keeps its versions. True only when this call set everything up.
bool InitTaskbarList();
// Releases the object and clears the try (also at unload), so the next call tries again.
void DoneTaskbarList();
// InitTaskbarList, then, with interface version 3, the window's progress state.
void SetTaskbarProgressState(void* window, int32_t state);
// The same for the progress value; nothing unless 0 <= completed <= total.
void SetTaskbarProgressValue(void* window, int64_t completed, int64_t total);

// Sets a variable of the process environment, name and value trimmed; false for an empty
// name, a name holding "=", or a call from any thread but the GUI thread (the environment is
// not safe to change while other threads may read it).
bool SetEnvVar(const std::string& name, const std::string& value);

}  // namespace kw

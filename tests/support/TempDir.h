// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ScopedEnv.h"

namespace kw::test {

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return Dir; }
  std::string File(const std::string& name) const { return Dir + "/" + name; }

 private:
  std::string Dir;
};

// Points the user's settings file at a fresh temporary file for the lifetime of the object,
// so tests never see or touch the real settings.
class TScopedSettingsFile {
 public:
  TScopedSettingsFile();
  ~TScopedSettingsFile();
  const std::string& Path() const { return FilePath; }

 private:
  TTempDir Dir;
  std::string FilePath;
  std::string Previous;
  bool HadPrevious = false;
};

// HOME and the XDG data, config and cache folders in a fresh temporary folder for the lifetime
// of the object (the desktop files a test makes land there); the old values come back after.
class TScopedHome {
 public:
  const std::string& Path() const { return Dir.Path(); }

 private:
  TTempDir Dir;
  TScopedEnv Home{"HOME", Dir.Path()};
  TScopedEnv Data{"XDG_DATA_HOME", Dir.Path() + "/data"};
  TScopedEnv Config{"XDG_CONFIG_HOME", Dir.Path() + "/config"};
  TScopedEnv Cache{"XDG_CACHE_HOME", Dir.Path() + "/cache"};
};

// Points the settings file below a plain file inside dir, where it can never be written (even
// by root). Call it inside a TScopedSettingsFile, which restores the real location.
void PointSettingsAtUnwritablePath(const TTempDir& dir);

}  // namespace kw::test

/*
 * Makes a uniquely named folder under the system's temporary path and deletes it when its object
 * ends. The settings code points KW_SETTINGS_FILE at such folders and resets the registry cache
 * after each change, so values cached from the earlier file are not reused.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/Registry.h"

namespace kw::test {

TTempDir::TTempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/kwtest.XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  Dir = buf.data();
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(Dir, ec);
}

TScopedSettingsFile::TScopedSettingsFile() : FilePath(Dir.File("settings.reg")) {
  if (const char* p = std::getenv("KW_SETTINGS_FILE")) {
    HadPrevious = true;
    Previous = p;
  }
  setenv("KW_SETTINGS_FILE", FilePath.c_str(), 1);
  ResetRegistryCache();
}

// This body runs before the member Dir is destroyed, so the variable is restored before the folder
// goes.
TScopedSettingsFile::~TScopedSettingsFile() {
  if (HadPrevious) setenv("KW_SETTINGS_FILE", Previous.c_str(), 1);
  else unsetenv("KW_SETTINGS_FILE");
  ResetRegistryCache();
}

void PointSettingsAtUnwritablePath(const TTempDir& dir) {
  const std::string blocker = dir.File("blocker");
  std::ofstream(blocker) << "a file where the settings folder should be";
  setenv("KW_SETTINGS_FILE", (blocker + "/settings.reg").c_str(), 1);
  ResetRegistryCache();
}

}  // namespace kw::test

// The settings store: an INI-style view of the per-user settings keys. A section is a sub-key
// path below the store's key ("General", "General\MIDIForm"), an ident a value name. Stored
// encodings: strings as text, integers as decimal text, booleans as "0"/"1", floats and
// date-times as 8-byte little-endian doubles (binary values).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Registry.h"

namespace kw {

// Days since 30 December 1899, the time of day as the fraction.
using TDateTime = double;

// The registry's INI-style class: every access opens the section key, makes it the current
// key for that one access and restores the previous current key afterwards.
class TRegIniFile : public TRegistry {
 public:
  // Opens the per-user key fileName, creating it when missing.
  explicit TRegIniFile(const std::string& fileName);

  const std::string& FileName() const { return FileKey; }

  using TRegistry::ReadInteger;
  using TRegistry::ReadString;
  using TRegistry::WriteInteger;
  using TRegistry::WriteString;

  // Reads give the default for a missing section or value and never create anything; a
  // value stored as another type raises "Invalid data type for '<ident>'". Writes create the
  // section when missing and raise "Failed to set data for '<ident>'" when they cannot.
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& def);
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  // Text that is not a decimal integer gives the default.
  int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def);
  void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
  // Any non-zero number is true.
  bool ReadBool(const std::string& section, const std::string& ident, bool def);
  void WriteBool(const std::string& section, const std::string& ident, bool value);
  // Deletes the section's key with everything below it.
  void EraseSection(const std::string& section);

 protected:
  class TSectionKey;

  std::string SectionPath(const std::string& section) const;

  std::string FileKey;  // the key opened at construction, relative to the root
};

class TQuickRegIniFile : public TRegIniFile {
 public:
  using TRegIniFile::TRegIniFile;

  // The stored double, or the default for a missing section or value. A value that is not
  // binary of exactly 8 bytes raises "Invalid data type for '<ident>'".
  double ReadFloat(const std::string& section, const std::string& ident, double def);
  void WriteFloat(const std::string& section, const std::string& ident, double value);
  TDateTime ReadDateTime(const std::string& section, const std::string& ident, TDateTime def);
  void WriteDateTime(const std::string& section, const std::string& ident, TDateTime value);

 private:
  double ReadDouble(const std::string& section, const std::string& ident, double def);
  void WriteDouble(const std::string& section, const std::string& ident, double value);
};

// The program's key below the user's root.
inline constexpr const char* SettingsKeyPath = "Software\\Quillmark\\Veldane 12";

// The store every module reads and writes its settings through; nil until start-up creates
// it. Used on the GUI thread only.
extern TQuickRegIniFile* SettingsStore;
// Opens SettingsStore on SettingsKeyPath (once; later calls keep the open store).
void CreateSettingsStore();
void FreeSettingsStore();
// A switch from SettingsStore for the start and other places that must go on whatever the
// file holds: def when there is no store, no value, or a value of another type.
bool ReadSettingBool(const std::string& section, const std::string& ident, bool def);
int32_t ReadSettingInt(const std::string& section, const std::string& ident, int32_t def);

}  // namespace kw

#include "core/QuickRegIniFile.h"

#include <bit>
#include <vector>

#include "core/AllTools.h"

namespace kw {

TQuickRegIniFile* SettingsStore = nullptr;

void CreateSettingsStore() {
  if (!SettingsStore) SettingsStore = new TQuickRegIniFile(SettingsKeyPath);
}

void FreeSettingsStore() {
  delete SettingsStore;
  SettingsStore = nullptr;
}

bool ReadSettingBool(const std::string& section, const std::string& ident, bool def) {
  if (!SettingsStore) return def;
  try {
    return SettingsStore->ReadBool(section, ident, def);
  } catch (const ERegistryException&) {
    return def;
  }
}

int32_t ReadSettingInt(const std::string& section, const std::string& ident, int32_t def) {
  if (!SettingsStore) return def;
  try {
    return SettingsStore->ReadInteger(section, ident, def);
  } catch (const ERegistryException&) {
    return def;
  }
}

namespace {

ERegistryException InvalidType(const std::string& ident) {
  return ERegistryException("Invalid data type for '" + ident + "'");
}

ERegistryException SetFailed(const std::string& ident) {
  return ERegistryException("Failed to set data for '" + ident + "'");
}

}  // namespace

// The section key as the current key for one access; the previous current key comes back
// when the object goes, whatever happened in between.
class TRegIniFile::TSectionKey {
 public:
  TSectionKey(TRegIniFile& file, const std::string& section, bool create)
      : File(file), SavedPath(file.Current), SavedOpen(file.Open), SavedReadOnly(file.ReadOnly) {
    const std::string path = file.SectionPath(section);
    Ok = create ? file.OpenKey(path, true) : file.OpenKeyReadOnly(path);
  }
  ~TSectionKey() {
    File.Current = SavedPath;
    File.Open = SavedOpen;
    File.ReadOnly = SavedReadOnly;
  }
  TSectionKey(const TSectionKey&) = delete;
  TSectionKey& operator=(const TSectionKey&) = delete;

  bool Ok = false;

 private:
  TRegIniFile& File;
  std::string SavedPath;
  bool SavedOpen;
  bool SavedReadOnly;
};

TRegIniFile::TRegIniFile(const std::string& fileName) : TRegistry(TRegRoot::CurrentUser), FileKey(fileName) {
  // A store whose key cannot be made still answers every read with its default.
  OpenKey(SectionPath(std::string()), true);
}

// Absolute from the root, so that callers moving the current key never shift the sections.
std::string TRegIniFile::SectionPath(const std::string& section) const {
  return "\\" + FileKey + "\\" + section;
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& def) {
  TSectionKey key(*this, section, false);
  if (!key.Ok) return def;
  TRegDataType type;
  std::vector<uint8_t> data;
  if (!ReadRaw(ident, type, data)) return def;
  if (type != TRegDataType::String && type != TRegDataType::ExpandString) throw InvalidType(ident);
  return std::string(data.begin(), data.end());
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  TSectionKey key(*this, section, true);
  if (!key.Ok) throw SetFailed(ident);
  TRegistry::WriteString(ident, value);
}

int32_t TRegIniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t def) {
  return StrToIntDef(ReadString(section, ident, std::string()), def);
}

void TRegIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

bool TRegIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TRegIniFile::EraseSection(const std::string& section) {
  // An empty section would name the store's own key: never wipe every setting by accident.
  if (section.find_first_not_of('\\') == std::string::npos) return;
  TRegistry::DeleteKey(SectionPath(section));
}

double TQuickRegIniFile::ReadDouble(const std::string& section, const std::string& ident, double def) {
  TSectionKey key(*this, section, false);
  if (!key.Ok) return def;
  TRegDataInfo info;
  if (!GetDataInfo(ident, info)) return def;
  if (info.RegData != TRegDataType::Binary || info.DataSize != 8) throw InvalidType(ident);
  TRegDataType type;
  std::vector<uint8_t> data;
  if (!ReadRaw(ident, type, data) || type != TRegDataType::Binary || data.size() != 8)
    throw ERegistryException("Failed to get data for '" + ident + "'");
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | data[static_cast<size_t>(i)];
  return std::bit_cast<double>(bits);  // bit for bit: NaN payloads and -0.0 survive
}

void TQuickRegIniFile::WriteDouble(const std::string& section, const std::string& ident, double value) {
  TSectionKey key(*this, section, true);
  if (!key.Ok) throw SetFailed(ident);
  uint64_t bits = std::bit_cast<uint64_t>(value);
  uint8_t data[8];
  for (int i = 0; i < 8; ++i) data[i] = static_cast<uint8_t>(bits >> (8 * i));
  WriteRaw(ident, TRegDataType::Binary, data, sizeof(data));
}

double TQuickRegIniFile::ReadFloat(const std::string& section, const std::string& ident, double def) {
  return ReadDouble(section, ident, def);
}

void TQuickRegIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  WriteDouble(section, ident, value);
}

TDateTime TQuickRegIniFile::ReadDateTime(const std::string& section, const std::string& ident, TDateTime def) {
  return ReadDouble(section, ident, def);
}

void TQuickRegIniFile::WriteDateTime(const std::string& section, const std::string& ident, TDateTime value) {
  WriteDouble(section, ident, value);
}

}  // namespace kw

// Hierarchical settings keys with typed values, kept per user in one text file. This is the
// program's registry: keys are paths of components separated by "\", compared without
// regard to ASCII case; a value has a type and raw data.
//
// The user file is $KW_SETTINGS_FILE when set (tests point it at a temporary file), else
// $XDG_CONFIG_HOME/Quillmark/settings.reg (~/.config when XDG_CONFIG_HOME is unset, the home
// being $HOME or else the one of the user's passwd entry). The machine-wide root is
// read-only: $KW_MACHINE_SETTINGS_FILE, else /etc/Quillmark/settings.reg.
// A file, or the folder holding it, that belongs to someone else or that group or others may
// write is refused: it is neither read nor written, and the defaults hold.
// Every change is saved at once by writing a temporary file in the same folder and renaming
// it over the old one, so an interrupted process never leaves a truncated file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kw {

enum class TRegRoot { CurrentUser, LocalMachine };

enum class TRegDataType { Unknown = 0, String = 1, ExpandString = 2, Binary = 3, Integer = 4 };

struct TRegDataInfo {
  TRegDataType RegData = TRegDataType::Unknown;
  int32_t DataSize = 0;
};

// Raised by the typed reads and the writes, with the platform's texts
// ("Invalid data type for '%s'", "Failed to get data for '%s'", "Failed to set data for '%s'").
class ERegistryException : public std::exception {
 public:
  explicit ERegistryException(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

// A cursor on the store, like the platform's registry object: a root, a current key, and
// operations relative to it. Paths starting with "\" are absolute from the root.
class TRegistry {
 public:
  explicit TRegistry(TRegRoot root = TRegRoot::CurrentUser);
  virtual ~TRegistry();

  TRegRoot RootKey() const { return Root; }
  // The full path of the current key, empty for the root.
  const std::string& CurrentPath() const { return Current; }
  bool HasCurrentKey() const { return Open; }

  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool CreateKey(const std::string& key);
  bool DeleteKey(const std::string& key);  // with every key below it
  bool KeyExists(const std::string& key) const;
  bool HasSubKeys() const;
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;

  bool ValueExists(const std::string& name) const;
  bool DeleteValue(const std::string& name);
  bool GetDataInfo(const std::string& name, TRegDataInfo& info) const;
  TRegDataType GetDataType(const std::string& name) const;

  // Typed access. Reads of a missing value or of another type raise ERegistryException.
  std::string ReadString(const std::string& name) const;  // "" when the value is missing
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  int32_t ReadInteger(const std::string& name) const;
  void WriteInteger(const std::string& name, int32_t value);
  std::vector<uint8_t> ReadBinaryData(const std::string& name) const;
  void WriteBinaryData(const std::string& name, const void* data, size_t size);

  // Untyped raw access for layers above that keep their own encodings.
  bool ReadRaw(const std::string& name, TRegDataType& type, std::vector<uint8_t>& data) const;
  void WriteRaw(const std::string& name, TRegDataType type, const void* data, size_t size);

 protected:
  std::string Resolve(const std::string& key) const;

  TRegRoot Root;
  std::string Current;  // full path of the current key
  bool Open = false;
  bool ReadOnly = false;
};

// A key component made from outside text (a device name, say) so that "\" inside it never
// adds a level: "\" becomes "%5C" and "%" becomes "%25".
std::string RegKeyComponent(const std::string& text);

// Where the user's settings file lives now (the environment is read on each call); empty
// when the user has no home folder.
std::string RegistryFilePath(TRegRoot root);
// The home folder of the user's passwd entry; empty when there is none.
std::string UserHomeFromPasswd();
// The root's file when it is refused as not private, else empty.
std::string RefusedRegistryFile(TRegRoot root);
// Drops the cached contents, so the next access reads the files again (tests use it after
// pointing KW_SETTINGS_FILE elsewhere).
void ResetRegistryCache();

// While one lives, changes to the user's settings are kept in memory and written (once, with
// its flush to disk) when the last one goes: a start makes dozens of changes in a row. A
// location that refuses writes still refuses each change at once. Any thread.
class TRegistrySaveHold {
 public:
  TRegistrySaveHold();
  ~TRegistrySaveHold();
  TRegistrySaveHold(const TRegistrySaveHold&) = delete;
  TRegistrySaveHold& operator=(const TRegistrySaveHold&) = delete;
};

}  // namespace kw

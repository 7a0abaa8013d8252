/*
 * Turns scanned plugin entries into the files of the plugin database: a preset, a text description
 * beside it, and a copy of that description filed by plugin ID. StoreDatabase empties the
 * installed folder, copies the default files in and passes each entry to StorePreset. For a VST
 * plugin that method lets BuildWrapperState pack the plugin's identity into a wrapper state, which
 * WritePluginPreset then wraps in a project-style file. WriteNfo and ReadNfo share one key table
 * and one set of flag bits, so a change to either must be made in both.
 */
#include "engine/PluginDatabase.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "engine/ExPlugin.h"
#include "engine/NativePlugin.h"
#include "core/AllTools.h"
#include "core/FileNames.h"
#include "core/HostGlobals.h"
#include "core/UserFolders.h"
#include "core/QmLibrary.h"
#include "platform/CodePage.h"
#include "song/FileTools.h"
#include "song/ProjectFileLayout.h"

namespace kw {

namespace {

constexpr int32_t kWrapperStateVersion = 8;
// Chunk 2's option bits, and those for a 64-bit module and an entry that is not merged.
constexpr int32_t kWrapperOptions = 0x7908;
constexpr int32_t kOption64Bit = 0x400;
constexpr int32_t kOptionNotMerged = 0x100000;
// Upper limit for a single stream write; PutChunk splits longer data.
constexpr int64_t kMaxPiece = 0x7FFFFFFF;
constexpr char kPresetVersion[] = "11.5.5";
constexpr uint16_t kPresetChannels = 2, kPresetPPQ = 48;

// Low byte first whatever the host's byte order: 0x7908 is written as 08 79 00 00.
void Put32(TStream& s, int32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  s.Write(b, 4);
}
void Put16(TStream& s, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  s.Write(b, 2);
}

// A chunk is a 12-byte header, 4 for the ID and 8 for the length, then the data. With size 0 only
// the header is written and data is never read.
void PutChunk(TStream& s, int32_t id, const void* data, int64_t size) {
  Put32(s, id);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i));
  s.Write(len, 8);
  const auto* p = static_cast<const uint8_t*>(data);
  for (int64_t done = 0; done < size;) {
    const int64_t n = std::min(size - done, kMaxPiece);
    s.Write(p + done, n);
    done += n;
  }
}

void PutText(TStream& s, int32_t id, const std::string& text) {
  // Converted first, so that the chunk's length counts the bytes really written. An empty text
  // leaves its chunk out altogether.
  const std::string ansi = Utf8ToAnsi(text);
  if (!ansi.empty()) PutChunk(s, id, ansi.data(), static_cast<int64_t>(ansi.size()));
}

// The general plugin class of a kind (0..8); 0 for any other.
int32_t GeneralClass(int32_t kind) {
  // Indexed by kind: 2 and 3 both give 2, 7 and 8 both give 7.
  static const int32_t kClasses[] = {0, 1, 2, 2, 0, 1, 6, 7, 7};
  return kind >= 0 && kind <= 8 ? kClasses[kind] : 0;
}

}  // namespace

void WriteWrapperState(TStream& stream, const TWrapperLoadInfo& info, bool is64, TStream* state,
                       const std::string& vendor, bool notMerged) {
  Put32(stream, kWrapperStateVersion);
  // Byte 0 stays zero, the two -1 values sit at 1 and 5, the option bits at 9, and the rest is
  // zero. These offsets are unaligned, hence the memcpy calls.
  uint8_t options[25] = {};
  const int32_t none = -1;
  // A 64-bit entry that is not merged gives 0x7908 + 0x400 + 0x100000 = 0x107D08.
  const int32_t bits = kWrapperOptions | (is64 ? kOption64Bit : 0) | (notMerged ? kOptionNotMerged : 0);
  std::memcpy(options + 1, &none, 4);
  std::memcpy(options + 5, &none, 4);
  std::memcpy(options + 9, &bits, 4);
  PutChunk(stream, 2, options, sizeof options);
  uint8_t kind[16] = {};
  std::memcpy(kind, &info.Kind, 4);
  PutChunk(stream, 50, kind, sizeof kind);
  // The identity chunk depends on the kind: shell ID for VST, class ID for VST3, and neither for
  // other kinds.
  if (info.Kind == pidVSTEffect || info.Kind == pidVSTGenerator) PutChunk(stream, 51, &info.ShellID, 4);
  else if (info.Kind == pidVST3Effect || info.Kind == pidVST3Generator) PutChunk(stream, 52, info.ClassID, 16);
  PutText(stream, 54, info.Name);
  PutText(stream, 55, info.FileName);
  PutText(stream, 56, vendor);
  if (state && state->Size() > 0) {
    const int64_t size = state->Size();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // The whole state is wanted wherever the caller left the stream; its position is moved by
    // this.
    state->SetPosition(0);
    const int64_t got = state->Read(bytes.data(), size);
    // The chunk's length is the count actually read, and a negative result becomes an empty chunk.
    PutChunk(stream, 53, bytes.data(), std::max<int64_t>(got, 0));
  }
}

// The caller must have set info.Generator, which picks the kind below, and Name2, which keeps the
// hosted plugin's name once Name is replaced.
void BuildWrapperState(TKwPluginInfo& info, const TPluginScanResult& entry) {
  TWrapperLoadInfo load;
  load.Kind = entry.Kind;
  load.Name = entry.Name.substr(0, 260);
  // Only the file's title: the wrapper asks the host to locate it among the plugin folders.
  const std::string& file = entry.Files[entry.Kind == pidVSTEffect || entry.Kind == pidVSTGenerator
                                            ? (entry.Is64Bit && !entry.Files[2].empty() ? 2 : 1)
                                            : (entry.Is64Bit && !entry.Files[4].empty() ? 4 : 3)];
  // A merged entry leaves FileName empty, so the state carries no file name chunk.
  if (!entry.Merged && !file.empty()) load.FileName = PluginFileTitle(file);
  std::memcpy(load.ClassID, entry.ClassID, 16);
  load.ShellID = entry.Magic;
  TMemoryStream s;
  WriteWrapperState(s, load, entry.Is64Bit, nullptr, entry.Vendor, !entry.Merged);
  // From here the preset names the wrapper as its plugin; the hosted plugin is known only through
  // Data and Name2.
  info.Name = kWrapperPluginName;
  info.Kind = info.Generator ? pidNativeGenerator : pidNativeEffect;
  info.Data = s.Bytes();
}

void WritePluginPreset(TStream& stream, int32_t format, const TKwPluginInfo& info) {
  // Built in memory because the length field is filled in afterwards; the target stream gets one
  // forward write and need not seek.
  TMemoryStream out;
  out.Write(kKwPHeaderMagic, 4);
  // The three 16-bit fields that follow take 6 bytes.
  Put32(out, 6);
  Put16(out, static_cast<uint16_t>(format));
  Put16(out, kPresetChannels);
  Put16(out, kPresetPPQ);
  out.Write(kKwPDataMagic, 4);
  const int64_t lengthAt = out.Position();
  Put32(out, 0);  // the events' length, known at the end
  TEventsHandler_Write w(out);
  w.WriteText(evVersion, kPresetVersion);
  // Switched on after the version text, so the setting applies to the texts that follow and not to
  // the version.
  w.UnicodeText = true;
  // For any other format the version is the only event.
  if (format == kwpPluginState) {
    w.WriteText(evPluginName, info.Name);
    // The general class lies at byte 8 and the generator flag at byte 16; all other bytes are
    // zero.
    uint8_t record[52] = {};
    const int32_t general = GeneralClass(info.Kind), flags = info.Generator ? 0x10 : 0;
    std::memcpy(record + 8, &general, 4);
    std::memcpy(record + 16, &flags, 4);
    w.WriteData(evPluginRecord, record, sizeof record);
    // Written only when it adds something: for a wrapped plugin the two names normally differ, for
    // a native one StorePreset sets them equal.
    if (info.Name2 != info.Name) w.WriteText(evHolderName, info.Name2);
    // A native plugin's preset holds an empty state event: present, with no bytes.
    static const uint8_t kNone = 0;
    // Wrapped plugins come through here too, since BuildWrapperState gives them a native kind. An
    // empty vector may return a null pointer, so a real address is passed with size 0.
    if (info.Kind == pidNativeEffect || info.Kind == pidNativeGenerator)
      w.WriteData(evPluginState, info.Data.empty() ? &kNone : info.Data.data(), info.Data.size());
  }
  const int64_t end = out.Position();
  out.SetPosition(lengthAt);
  // The length leaves out its own 4 bytes: with the field at 18 and the end at 118 it is 96.
  Put32(out, static_cast<int32_t>(end - lengthAt - 4));
  out.SetPosition(end);
  stream.Write(out.Memory(), out.Size());
}

}  // namespace kw

namespace kw {

namespace {

namespace fs = std::filesystem;

// The order matches the indices of TPluginScanResult::Files; both the writer and the reader of
// descriptions depend on it.
const char* const kNfoFileKeys[5] = {"ps_pluginfilename_kw", "ps_pluginfilename_vst_32", "ps_pluginfilename_vst_64",
                                     "ps_pluginfilename_vst3_32", "ps_pluginfilename_vst3_64"};

enum TBitness { kAnyBits, k32Bits, k64Bits };

std::string LowerText(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which bytes above 127 can be
  // as plain char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}


// The entry's file for its kind and bitness (any bitness takes what there is).
std::string EntryFile(const TPluginScanResult& e, TBitness bits) {
  // A fixed bitness returns exactly that file, even when empty. With any bitness the 64-bit file
  // is preferred.
  auto pick = [&](int a, int b) {
    if (bits == k32Bits) return e.Files[a];
    if (bits == k64Bits) return e.Files[b];
    return e.Files[b].empty() ? e.Files[a] : e.Files[b];
  };
  if (IsVST2PluginKind(e.Kind)) return pick(1, 2);
  if (IsVST3PluginKind(e.Kind)) return pick(3, 4);
  return e.Files[0];
}

bool CopyOver(const std::string& from, const std::string& to) {
  // With an error code the copy reports failure as false instead of throwing.
  std::error_code ec;
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

}  // namespace

std::string PluginDatabaseFolder() {
  const std::string data = UserDataFolder();
  return data.empty() ? std::string() : data + "Plugin database/";
}

TDatabaseFolders DatabaseFolders(const std::string& programFolder) {
  TDatabaseFolders f;
  const std::string database = PluginDatabaseFolder();
  // Without a data folder the empty path is passed on, rather than turning into a path relative to
  // the current folder.
  f.Installed = database.empty() ? std::string() : database + "Installed/";
  f.PluginIDs = f.Installed.empty() ? std::string() : f.Installed + "Plugin IDs/";
  f.Default = programFolder + "Data/System/Default/";
  f.DefaultInstalled = f.Default + "Installed plugins/";
  return f;
}

std::string ClassIDText(const uint8_t (&id)[16]) {
  char text[40];
  uint32_t d1;
  uint16_t d2, d3;
  // The first three groups are printed as numbers, so on a little-endian host the stored bytes 33
  // 22 11 00 appear as 00112233. The remaining bytes are printed in stored order.
  std::memcpy(&d1, id, 4);
  std::memcpy(&d2, id + 4, 2);
  std::memcpy(&d3, id + 6, 2);
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", d1, d2, d3, id[8], id[9],
                id[10], id[11], id[12], id[13], id[14], id[15]);
  return text;
}

bool ParseClassID(const std::string& text, uint8_t (&id)[16]) {
  static const char kShape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  if (text.size() != sizeof kShape - 1) return false;
  std::string hex;
  // Every position is checked against the shape, so the conversion below sees hexadecimal digits
  // only and std::stoul cannot throw.
  for (size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] != 'x') {
      if (text[i] != kShape[i]) return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    } else {
      hex += text[i];
    }
  }
  uint8_t raw[16];
  for (int i = 0; i < 16; ++i) raw[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  // The first three groups are numbers stored low byte first.
  const uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // id is written only once the whole text has passed; on failure the caller's value is untouched.
  // The text 00112233 becomes the bytes 33 22 11 00.
  for (int i = 0; i < 16; ++i) id[i] = raw[order[i]];
  return true;
}

// kind is passed separately from e.Kind because StorePreset may store one entry both as an effect
// and as a generator.
bool WriteNfo(int32_t kind, const std::string& path, const TPluginScanResult& e, bool isNew) {
  std::string text;
  auto line = [&](const std::string& key, const std::string& value) { text += key + "=" + value + "\r\n"; };
  if (isNew) {
    text += "iconindex=48\r\n";
    text += "color=$40B6F6\r\n";
  }
  line("ps_name", e.Name);
  for (int i = 0; i < 5; ++i)
    if (!e.Files[i].empty()) line(kNfoFileKeys[i], e.Files[i]);
  line("ps_presetfilename", e.PresetFile);
  line("ps_vendorname", e.Vendor);
  line("ps_plugclass", std::to_string(kind));
  line("ps_category", e.Category);
  line("ps_numinputs", std::to_string(e.NumInputs));
  line("ps_numoutputs", std::to_string(e.NumOutputs));
  static const uint8_t kNoID[16] = {};
  // IDs are written only for scanned entries, and only when they are not zero.
  if (e.Scanned && e.Magic != 0) line("ps_magic", std::to_string(e.Magic));
  if (e.Scanned && std::memcmp(e.ClassID, kNoID, 16) != 0) line("ps_guid", ClassIDText(e.ClassID));
  // A scanned 64-bit entry that is neither presetless nor merged gives 1 + 8 = 9.
  line("ps_scanflags", std::to_string((e.Scanned ? 1 : 0) | (e.Presetless ? 2 : 0) | (e.Merged ? 4 : 0) |
                                      (e.Is64Bit ? 8 : 0)));
  TMemoryStream s;
  const std::string ansi = Utf8ToAnsi(text);
  s.Write(ansi.data(), static_cast<int64_t>(ansi.size()));
  return s.SaveToFile(path);
}

TPluginScanResult ReadNfo(const std::string& path) {
  TPluginScanResult e;
  // Cleared so that a file without an input count reads as 0.
  e.NumInputs = 0;
  TMemoryStream s;
  if (!s.LoadFromFile(path)) return e;
  const std::string text = AnsiToUtf8(std::string(s.Bytes().begin(), s.Bytes().end()));
  auto number = [](const std::string& v, int32_t fallback) {
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // The whole value must be a number: "12x" and an empty text give the fallback.
    return end && *end == 0 && !v.empty() ? static_cast<int32_t>(n) : fallback;
  };
  size_t pos = 0;
  while (pos < text.size()) {
    // A last line without a line feed is still read.
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines starting with an apostrophe are skipped like empty ones.
    if (line.empty() || line[0] == '\'') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Keys match in any letter case. Only the first '=' splits the line, so a value may contain
    // more of them.
    const std::string key = LowerText(line.substr(0, eq)), value = line.substr(eq + 1);
    // An empty value keeps the field's default; WriteNfo does write such lines, for example for a
    // missing vendor.
    if (value.empty()) continue;
    if (key == "ps_name") e.Name = value;
    else if (key == "ps_presetfilename") e.PresetFile = value;
    else if (key == "ps_vendorname") e.Vendor = value;
    else if (key == "ps_category") e.Category = value;
    else if (key == "ps_magic") e.Magic = number(value, 0);
    else if (key == "ps_guid") ParseClassID(value, e.ClassID);
    else if (key == "ps_plugclass") e.Kind = number(value, -1);
    else if (key == "ps_numinputs") e.NumInputs = number(value, 0) & 0xFF;
    else if (key == "ps_numoutputs") e.NumOutputs = number(value, 0) & 0xFF;
    else if (key == "ps_scanflags") {
      const int32_t f = number(value, 0);
      e.Scanned = f & 1;
      e.Presetless = f & 2;
      e.Merged = f & 4;
      e.Is64Bit = f & 8;
    } else {
      // Keys that match nothing here either, such as iconindex and color, are ignored.
      for (int i = 0; i < 5; ++i)
        if (key == kNfoFileKeys[i]) e.Files[i] = value;
    }
  }
  return e;
}

std::string PluginIDFile(const std::string& idsFolder, int32_t kind, bool is64, const uint8_t (&classID)[16],
                         int32_t magic) {
  static const uint8_t kNoID[16] = {};
  const std::string suffix = std::string(is64 ? " [64bit]" : "") + ".NFO";
  // Magic 1234 of a 64-bit VST gives "VST/1234 [64bit].NFO" under the IDs folder.
  if (IsVST2PluginKind(kind) && magic != 0) return idsFolder + "VST/" + std::to_string(magic) + suffix;
  if (IsVST3PluginKind(kind) && std::memcmp(classID, kNoID, 16) != 0)
    return idsFolder + "VST3/" + ClassIDText(classID) + suffix;
  return std::string();
}

void StorePreset(const TDatabaseFolders& folders, TPluginScanResult& entry, const std::vector<std::string>& known) {
  const std::string& installed = folders.Installed;
  // Neither merged nor 64-bit means 32-bit only if the entry was scanned; otherwise the bitness is
  // left open.
  const TBitness bits = entry.Merged ? kAnyBits : entry.Is64Bit ? k64Bits : entry.Scanned ? k32Bits : kAnyBits;
  std::string family;
  int32_t effectKind = -1, generatorKind = -1;
  // An unscanned VST3 entry, or an unscanned one of the VST effect kind, is stored in both
  // sections. A kind not listed here stores nothing.
  switch (entry.Kind) {
    case pidVSTEffect: case pidVSTGenerator:
      family = "VST/";
      if (entry.Kind != pidVSTGenerator) effectKind = pidVSTEffect;
      if (entry.Kind == pidVSTGenerator || !entry.Scanned) generatorKind = pidVSTGenerator;
      break;
    case pidNativeEffect: family = "Tarlo/"; effectKind = pidNativeEffect; break;
    case pidNativeGenerator: family = "Tarlo/"; generatorKind = pidNativeGenerator; break;
    case pidVST3Effect: case pidVST3Generator:
      family = "VST3/";
      if (entry.Kind == pidVST3Effect || !entry.Scanned) effectKind = pidVST3Effect;
      if (entry.Kind == pidVST3Generator || !entry.Scanned) generatorKind = pidVST3Generator;
      break;
    default: return;
  }
  for (int target = 0; target < 2; ++target) {
    const int32_t kind = target == 0 ? effectKind : generatorKind;
    if (kind < 0) continue;
    const std::string section = target == 0 ? "Effects/" : "Generators/";
    const std::string folder = installed + section + family;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string base = entry.Name.empty() ? PluginFileTitle(EntryFile(entry, bits)) : entry.Name;
    // These characters would otherwise act as separators in the path: "A/B" becomes "A-B".
    for (char& c : base)
      if (c == '\\' || c == '/' || c == '|') c = '-';
    if (kind != pidNativeEffect && kind != pidNativeGenerator && bits == k64Bits) base += " [64bit]";
    const std::string preset = MakeUniqueFileName(folder + base + ".tst");
    // Taken back from the finished path, since making it unique may have changed the name.
    const std::string name = preset.substr(folder.size());
    if (!entry.Presetless) {
      // A ready preset of the same file name wins over a generated one. A presetless entry gets no
      // preset, yet its description is still written below.
      if (fs::is_regular_file(folders.Default + name, ec)) {
        CopyOver(folders.Default + name, preset);
      } else {
        TKwPluginInfo info;
        info.Name = info.Name2 = entry.Name;
        info.Kind = kind;
        // Has to be set before BuildWrapperState, which derives the wrapper's kind from it.
        info.Generator = kind == pidNativeGenerator || kind == pidVSTGenerator || kind == pidVST3Generator;
        if (kind != pidNativeEffect && kind != pidNativeGenerator) BuildWrapperState(info, entry);
        TMemoryStream s;
        WritePluginPreset(s, kwpPluginState, info);
        s.SaveToFile(preset);  // a preset that cannot be written is skipped
      }
    }
    // Set before WriteNfo, which writes it into the description. When both sections are stored,
    // the generator's path is the one that remains.
    entry.PresetFile = preset;
    // Relative to the installed folder and in upper case, the form the paths in known must have,
    // such as "EFFECTS/VST/NAME.TST".
    std::string relative = UpperCaseAscii(preset.substr(installed.size()));
    const bool isNew = std::find(known.begin(), known.end(), relative) == known.end();
    // Drops the four characters of ".tst" so that the description shares the preset's name.
    const std::string nfo = preset.substr(0, preset.size() - 4) + ".NFO";
    WriteNfo(kind, nfo, entry, isNew);
    // Uses the entry's own kind, so both sections share one ID file and the second pass overwrites
    // the first.
    const std::string idFile = PluginIDFile(folders.PluginIDs, entry.Kind, bits == k64Bits, entry.ClassID, entry.Magic);
    if (!idFile.empty()) {
      fs::create_directories(fs::path(idFile).parent_path(), ec);
      CopyOver(nfo, idFile);
    }
    // Requires the preset to exist, so an entry without one is not listed as new.
    if (isNew && fs::is_regular_file(preset, ec)) {
      const std::string fresh = installed + section + "New/";
      fs::create_directories(fresh, ec);
      CopyOver(preset, fresh + name);
      CopyOver(nfo, fresh + fs::path(nfo).filename().string());
    }
  }
}

void StoreDatabase(const TDatabaseFolders& folders, std::vector<TPluginScanResult>& results,
                   const std::vector<std::string>& known) {
  std::error_code ec;
  // This also clears the ID copies and the "New/" folders, so known must be collected before the
  // call.
  fs::remove_all(folders.Installed, ec);
  fs::create_directories(folders.Installed, ec);
  // The default files go in before the entries, so StorePreset already finds them in place.
  if (fs::is_directory(folders.DefaultInstalled, ec))
    fs::copy(folders.DefaultInstalled, folders.Installed, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             ec);
  // Entries are taken by reference because StorePreset records each one's preset path; their order
  // decides which of two equal names is stored first.
  for (TPluginScanResult& entry : results) StorePreset(folders, entry, known);
}

}  // namespace kw

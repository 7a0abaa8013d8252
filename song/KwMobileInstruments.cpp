/*
 * Turns instrument description files into TKwMobileInstrument objects and keeps them in a list
 * searched by ID. LoadFromFolder gathers and sorts the file names, has LoadIni or LoadInstr fill a
 * fresh instrument according to the extension, and hands the valid ones to Store, which takes
 * ownership. Both loaders read the whole file into memory before parsing it. Keys given as note
 * names or in the first byte form are raised by 12, while the chunked "INST" form keeps them as
 * stored. Store and FindByID must build their text keys with the same IDKey.
 */
#include "song/KwMobileInstruments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/AllTools.h"
#include "platform/CodePage.h"
#include "song/KwMobileBytes.h"

namespace kw {

namespace {

namespace fs = std::filesystem;

// Instrument files are small; anything larger is not one.
constexpr std::uintmax_t kMaxInstrumentFile = 16u << 20;

// The size is tested before anything is loaded, so an oversized file costs no memory. A size that
// cannot be had or a file that does not open also gives false.
bool ReadWhole(const std::string& fileName, std::string& bytes) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(fileName, ec);
  if (ec || size > kMaxInstrumentFile) return false;
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

// The whole text must be a number: "+5" gives 5, with the plus skipped because from_chars does not
// take one, while "5x", an empty text or a number beyond 32 bits gives def.
int32_t IntOr(const std::string& text, int32_t def) {
  int32_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data() + (!text.empty() && text[0] == '+'), end, v);
  return ec == std::errc() && p == end && !text.empty() ? v : def;
}

// from_chars ignores the locale, so the decimal sign is a point: "0.5" is read, "0,5" gives def.
float FloatOr(const std::string& text, float def) {
  float v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  return ec == std::errc() && p == end && !text.empty() ? v : def;
}

// "c4" gives 36 + 12 = 48, and so does an unreadable name. The 8-bit wrap cancels out in octave 0:
// "c0" is -12, held as 244, and 244 + 12 wraps to 0.
uint8_t StoredKey(const std::string& value) { return static_cast<uint8_t>(TKwMobileSample::NoteNameToKey(value) + 12); }

}  // namespace

uint8_t TKwMobileSample::NoteNameToKey(const std::string& text) {
  const std::string t = LowerCaseAscii(TrimBlanksAndControls(text));
  if (t.empty()) return 36;
  static const int kOffsets[7] = {9, 11, 0, 2, 4, 5, 7};  // a..g
  int letter = -1;
  bool sharp = false;
  std::string octave;
  bool haveOctave = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= 'a' && c <= 'g') {
      letter = kOffsets[c - 'a'];
    } else if (c == '#') {
      sharp = true;
    } else {
      // The first character that is neither a letter a to g nor "#" starts the octave, which runs
      // to the end of the text. For "c4x" it is "4x", which IntOr turns into -1, so the result is
      // 36.
      octave = t.substr(i);
      haveOctave = true;
      break;
    }
  }
  const int32_t number = haveOctave ? IntOr(octave, -1) : -1;
  if (letter < 0 || number < 0) return 36;
  return static_cast<uint8_t>(12 * static_cast<int64_t>(number) + letter - 12 + (sharp ? 1 : 0));
}

void TKwMobileInstrument::SetPath(const std::string& fileName) {
  const fs::path path(fileName);
  Title = path.stem().string();
  Folder = path.parent_path().string();
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
}

bool TKwMobileInstrument::LoadIni(const std::string& fileName) {
  Valid = false;
  Samples.clear();
  SetPath(fileName);
  std::string bytes;
  if (!ReadWhole(fileName, bytes)) return false;
  std::string text = TrimBlanksAndControls(Utf8OrAnsiToUtf8(bytes));
  // Text ahead of the first bracket is dropped. Without a bracket nothing is left, so the loop
  // does not run and Valid stays false.
  const size_t bracket = text.find('[');
  text = bracket == std::string::npos ? std::string() : text.substr(bracket);
  Valid = !text.empty();
  std::string section;
  TKwMobileSample* sample = nullptr;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string line = TrimBlanksAndControls(text.substr(0, end));
    // Trimming the rest removes the line end together with any blank lines after it, so CR, LF and
    // CRLF all work.
    text = end == std::string::npos ? std::string() : TrimBlanksAndControls(text.substr(end));
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']');
      section = UpperCaseAscii(TrimBlanksAndControls(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      // A new section ends the current sample, so keys in an unknown section cannot change the
      // sample before it.
      sample = nullptr;
      if (section == "SAMPLE") {
        Samples.push_back(std::make_unique<TKwMobileSample>());
        // This pointer stays good while Samples grows, because the vector moves the unique_ptr and
        // not the sample.
        sample = Samples.back().get();
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = LowerCaseAscii(TrimBlanksAndControls(line.substr(0, eq))), value = TrimBlanksAndControls(line.substr(eq + 1));
    if (section == "HEADER") {
      if (key == "type") Type = static_cast<uint8_t>(IntOr(value, 0));
      else if (key == "category") Category = static_cast<int16_t>(IntOr(value, 0));
      else if (key == "id") ID = IntOr(value, 0);
      else if (key == "samplekeymode") SampleKeyMode = static_cast<uint8_t>(IntOr(value, 0));
      else if (key == "midiequivalent") MidiEquivalent = static_cast<uint8_t>(IntOr(value, 0));
      else if (key == "sort") Sort = static_cast<int16_t>(IntOr(value, 1));
      else if (key == "name") Name = value;
      else if (key == "lowestkey") LowKey = StoredKey(value);
      else if (key == "highestkey") HighKey = StoredKey(value);
      else if (key == "multitimbral") Multitimbral = IntOr(value, 0) != 0;
    } else if (sample) {
      if (key == "filename") sample->FileName = value;
      else if (key == "name") sample->Name = value;
      else if (key == "key") sample->RootKey = StoredKey(value);
      else if (key == "gain") sample->Gain = FloatOr(value, 0);
      else if (key == "sustainfade") sample->SustainFade = FloatOr(value, 0);
      else if (key == "lowestkey") sample->LowKey = StoredKey(value);
      else if (key == "highestkey") sample->HighKey = StoredKey(value);
      else if (key == "sustain") sample->Sustain = IntOr(value, 0) != 0;
      else if (key == "sustaininpoint") sample->SustainInPoint = IntOr(value, 0);
      else if (key == "sustainintrigger") sample->SustainInTrigger = IntOr(value, 0);
      else if (key == "sustainouttrigger") sample->SustainOutTrigger = IntOr(value, 0);
    }
  }
  return Valid;
}

bool TKwMobileInstrument::LoadInstr(const std::string& fileName) {
  Valid = false;
  SetPath(fileName);
  std::string bytes;
  if (!ReadWhole(fileName, bytes)) return false;
  TKwMCursor c(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const uint16_t first = c.Bytes.U16(0);
  if (first == 2) {
    // The fields have no tags, only an order, so those that are not kept must still be read to
    // bring the cursor to the next one.
    c.Take(2);
    c.U8();
    c.U8();
    c.Text16();
    c.U8();
    c.U8();
    Type = c.U8();
    Category = static_cast<int16_t>(c.U16());
    Sort = static_cast<int16_t>(c.U16());
    ID = static_cast<int32_t>(c.U32());
    Name = c.Text16();
    for (int pairs = c.U8(); pairs > 0 && c.Ok; --pairs) {
      c.Text16();
      c.Text16();
    }
    for (int32_t& v : Values) v = static_cast<int32_t>(c.U32());
    c.U32();
    LowKey = static_cast<uint8_t>(c.U8() + 12);
    HighKey = static_cast<uint8_t>(c.U8() + 12);
    c.U32();
    c.U8();
    Multitimbral = c.U8() != 0;
    SampleKeyMode = c.U8();
    MidiEquivalent = c.U8();
    c.Text16();
    // A file that ends early is no instrument.
    Valid = c.Ok;
    return Valid;
  }
  if (bytes.compare(0, 4, "INST") != 0) return false;
  // From byte 8 on, the file is a row of chunks: a 4-byte tag, a 4-byte length and the data.
  // Unknown tags are skipped by their length.
  size_t pos = 8;
  while (c.Bytes.Has(pos, 8)) {
    const std::string tag = bytes.substr(pos, 4);
    const size_t length = c.Bytes.U32(pos + 4), start = pos + 8;
    // HEAD must come first; another chunk ahead of it ends the loop with Valid still false.
    if (tag != "HEAD" && !Valid) break;
    const TKwMBytes chunk(c.Bytes.Data + start, std::min(length, bytes.size() - start));
    if (tag == "HEAD") {
      uint8_t head[32] = {};
      // A HEAD shorter than 32 bytes is padded with zeros, so fields beyond its end read as 0.
      std::memcpy(head, chunk.Data, std::min<size_t>(chunk.Size, 32));
      const TKwMBytes h(head, 32);
      ID = h.I32(4);
      Type = h.U8(8);
      Category = h.I16(9);
      Sort = h.I16(11);
      Values[0] = h.I32(13), Values[1] = h.I32(17), Values[2] = h.I32(21);
      LowKey = h.U8(29);
      HighKey = h.U8(30);
      Multitimbral = h.U8(31) != 0;
      Valid = true;
    } else if (tag == "NAME") {
      // Two bytes make one character unit; a chunk of 7 bytes gives 3, and no more than 511 are
      // taken.
      Name = chunk.Utf16(0, std::min<size_t>(std::min<size_t>(chunk.Size, 1025) / 2, 511));
    }
    // A chunk cut off by the end of the file has been used as far as it goes. Stopping here keeps
    // pos inside the file, and Valid keeps its value.
    if (length > bytes.size() - start) break;
    pos = start + length;
  }
  return Valid;
}

TKwMobileInstrumentList::TKwMobileInstrumentList() {
  Items.IgnoreCase = false;
  Items.SetUpperCaseItems(false);
}

// The width is a minimum: 123456 keeps its six digits, and -7 becomes "000-7". Different IDs
// therefore have different keys.
std::string TKwMobileInstrumentList::IDKey(int32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%5d", id);
  std::string key = text;
  std::replace(key.begin(), key.end(), ' ', '0');
  return key;
}

// Items holds plain pointers, so the instruments are deleted while the list can still reach them.
void TKwMobileInstrumentList::Clear() {
  for (int i = 0; i < Items.Count(); ++i) delete static_cast<TKwMobileInstrument*>(Items.Objects(i));
  Items.Clear();
}

TKwMobileInstrument* TKwMobileInstrumentList::GetItems(int32_t index) const {
  return index >= 0 && index < Items.Count() ? static_cast<TKwMobileInstrument*>(Items.Objects(index)) : nullptr;
}

// A missing key gives a negative index, which GetItems turns into null.
TKwMobileInstrument* TKwMobileInstrumentList::FindByID(int32_t id) const { return GetItems(Items.FindSorted(IDKey(id))); }

void TKwMobileInstrumentList::Store(std::unique_ptr<TKwMobileInstrument> instrument) {
  const std::string key = IDKey(instrument->ID);
  const int at = Items.FindSorted(key);
  if (at >= 0) {
    // The replaced instrument is destroyed, so a pointer to it obtained earlier from FindByID or
    // GetItems must not be used after a load.
    delete static_cast<TKwMobileInstrument*>(Items.Objects(at));
    Items.SetObject(at, instrument.release());
  } else {
    Items.AddSortedObject(key, instrument.release());
  }
}

void TKwMobileInstrumentList::LoadFromFolder(const std::string& folder, bool keep) {
  if (!keep) Clear();
  std::vector<std::string> files;
  std::error_code ec;
  // Errors land in ec and do not throw; for a missing folder the loop does not run and nothing is
  // added.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string ext = UpperCaseAscii(it->path().extension().string());
    if (ext == ".INI" || ext == ".INSTR") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    auto instrument = std::make_unique<TKwMobileInstrument>();
    bool valid = false;
    // An exception from one file rejects that file alone, and the loop goes on with the next.
    try {
      const bool ini = UpperCaseAscii(fs::path(file).extension().string()) == ".INI";
      valid = ini ? instrument->LoadIni(file) : instrument->LoadInstr(file);
    } catch (const std::exception&) {
      valid = false;
    }
    if (valid) Store(std::move(instrument));
  }
}

}  // namespace kw

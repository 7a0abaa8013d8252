// The instruments of the mobile app, described by small files next to their samples: a
// sectioned text form (".ini") and a byte form (".instr", two variants). A project names its
// instruments only by ID, so the import first collects every description it finds into a
// list keyed by ID. Texts are UTF-8 here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/AbcStringlist.h"

namespace kw {

class TKwMobileSample {
 public:
  // A note name ("c4", "A#3") as a key: 12 x octave + the letter's offset - 12, plus 1 for a
  // sharp, kept to 8 bits; 36 for an empty text, a missing letter or a missing or negative
  // octave. Callers add 12.
  static uint8_t NoteNameToKey(const std::string& text);

  std::string FileName, Name;
  uint8_t RootKey = 0;
  float Gain = 0;
  uint8_t LowKey = 0, HighKey = 0;
  bool Sustain = false;
  float SustainFade = 0;
  int32_t SustainInPoint = 0, SustainInTrigger = 0, SustainOutTrigger = 0;
};

class TKwMobileInstrument {
 public:
  // The text form; false (Valid false) when the file holds no section.
  bool LoadIni(const std::string& fileName);
  // The byte forms (first word 2, or the signature "INST"); Valid false for any other.
  bool LoadInstr(const std::string& fileName);

  bool Valid = false;
  std::string Title;   // file name without folder and extension
  std::string Folder;  // with a trailing "/"
  int32_t ID = 0;
  uint8_t Type = 0;
  int16_t Category = 0, Sort = 0;
  std::string Name;
  int32_t Values[3] = {};
  uint8_t LowKey = 0, HighKey = 0;
  bool Multitimbral = false;
  uint8_t SampleKeyMode = 0, MidiEquivalent = 0;
  std::vector<std::unique_ptr<TKwMobileSample>> Samples;

 private:
  void SetPath(const std::string& fileName);
};

class TKwMobileInstrumentList {
 public:
  TKwMobileInstrumentList();
  ~TKwMobileInstrumentList() { Clear(); }
  TKwMobileInstrumentList(const TKwMobileInstrumentList&) = delete;
  TKwMobileInstrumentList& operator=(const TKwMobileInstrumentList&) = delete;

  // Every ".ini" and ".instr" file (any case) under the folder and its subfolders, in name
  // order; the list is emptied first unless keep. A later instrument replaces an earlier one
  // of the same ID.
  void LoadFromFolder(const std::string& folder, bool keep);
  TKwMobileInstrument* FindByID(int32_t id) const;
  int32_t Count() const { return Items.Count(); }
  TKwMobileInstrument* GetItems(int32_t index) const;
  void Clear();

  // The key of an ID: "%5d" with the blanks made "0" ("00007").
  static std::string IDKey(int32_t id);

 private:
  void Store(std::unique_ptr<TKwMobileInstrument> instrument);
  TAbcStringlist Items;  // keys with owned instruments
};

}  // namespace kw

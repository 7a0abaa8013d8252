// A channel's notes as a Standard MIDI File, and the score sheet made from them: the notes go
// to a temporary MIDI file, and a background thread runs LilyPond's converter (midi2ly) and
// typesetter (lilypond) in the run's temporary folder to make a PDF, which is then opened.
// The tools are Debian's, started by absolute path with an argument vector; no text of the
// user reaches a command line, and the texts that reach the score are escaped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/Stream.h"
#include "song/RecChannel.h"

namespace kw {

// The export options, one record (as stored) copied whole into each export thread.
struct TScoreExportOptions {
  uint8_t Preview;      // convert only the first 4 bars
  uint8_t Pad[3];
  int32_t Numerator;    // time signature; 0 = not set yet
  int32_t BeatUnit;     // its denominator; 0 = not set yet
  int32_t Key;          // -7..7, flats negative
  int32_t Mode;         // 0 major, 1 minor
  char Title[512];      // texts of at most 511 bytes, zero-ended
  char Composer[512];
  char Instrument[512]; // the dialog's "Subtitle"
};
static_assert(sizeof(TScoreExportOptions) == 1556);

extern TScoreExportOptions ScoreExportOptions;
extern const char* const ScoreModeNames[2];
extern const char* const ScoreKeySuffixes[2];
// Key -7..7 of major (0..14), then of minor (15..29).
extern const char* const ScoreKeyNames[30];

// Where the tools are (ending in "/"), and the folder they work in (the run's temporary
// folder); the export command sets both.
extern std::string ScoreToolsFolder;
extern std::string ScoreWorkFolder;
// The folder of Debian's LilyPond tools.
inline constexpr const char* kDebianScoreTools = "/usr/bin/";

// Copies a text into an option field, cut to 511 bytes at a character boundary.
void SetScoreOptionText(char (&field)[512], const std::string& text);
// A text as the inside of a LilyPond string: "\" and '"' escaped, control characters dropped,
// so no text ends the string and reaches LilyPond or Scheme code.
std::string LilyPondStringText(const std::string& text);

// Writes the notes of a note container whose ID word lies in idBase..idBase + 31 as a format-1
// file: one track per note colour named name + " " + (colour + 1), on MIDI channel colour + 1,
// keys moved by the fine pitch and held to 0..127, note-on velocities at least 1. False, with
// nothing written, for another container; else whether any note was written.
bool NotesToMidiStream(TStream& stream, TRecChannel* container, int32_t idBase, double tempo, int32_t division,
                       const std::string& name, int32_t numerator, int32_t stepsPerBeat);
// NotesToMidiStream into a file (saved also without notes when alwaysSave); any failure gives
// false. fileWritten, when given, tells whether the file was written, notes or not.
bool SaveNotesAsMidiFile(const std::string& fileName, TRecChannel* container, int32_t idBase, bool alwaysSave,
                         int32_t stepsPerBeat, int32_t numerator, const std::string& name, int32_t division,
                         double tempo, bool* fileWritten = nullptr);

class TLilypondThread;
using TLilypondCallback = std::function<void(TLilypondThread& thread)>;

// Starts an export thread that converts and typesets, with the stored options when
// useOptions is set.
void StartScoreExport(const std::string& midiFile, const std::string& outputFile, bool freeWhenDone, bool useOptions,
                      bool deleteInput);

class TLilypondThread {
 public:
  // Creates and starts the thread. With freeWhenDone, or a callback, the thread frees itself
  // when done and null is returned; otherwise the caller owns it (its destructor waits).
  static TLilypondThread* Start(const std::string& input, const TScoreExportOptions* options, bool deleteInput,
                                bool freeWhenDone, bool convert, int32_t spare, TLilypondCallback callback,
                                const std::string& output);
  ~TLilypondThread();
  TLilypondThread(const TLilypondThread&) = delete;
  TLilypondThread& operator=(const TLilypondThread&) = delete;

  // Waits until the thread finished.
  void WaitFor();
  // Ends the tool that runs now, if any.
  void TerminateTool();

  std::string InputFile, OutputFile, HeaderFileName;
  int32_t Spare = 0;
  TScoreExportOptions Options;
  bool HasOptions = false, Convert = true, DeleteInput = false;
  std::atomic<bool> Success{false};
  std::atomic<int> ProcessHandle{0};  // the running tool's process, 0 when none

 private:
  TLilypondThread() = default;
  void Execute();
  void Finish();
  // The header file with the title, composer and instrument; false without one.
  bool WriteHeaderFile();
  bool Typeset(const std::string& lilyPondFile, const std::string& folder);

  TLilypondCallback Callback;
  bool FreeWhenDone = false;
  std::thread Thread;
};

// Runs ScoreToolsFolder + toolName with the arguments and the file last, in folder; true when
// it ran and exited with status 0.
bool RunToolAndWait(const std::string& toolName, const std::vector<std::string>& arguments, const std::string& file,
                    const std::string& folder, std::atomic<int>& processHandle);

// Load-time set-up (row 49): the options zeroed; at unload every running export is ended.
void InitLilypond();
void DoneLilypond();

}  // namespace kw

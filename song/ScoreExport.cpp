/*
 * Writes a channel's notes as a MIDI file and turns MIDI or LilyPond files into a PDF score by
 * running midi2ly and lilypond on a worker thread. Execute runs the tools in ScoreWorkFolder and
 * records the outcome in Success and OutputFile; Finish then calls the callback, cleans up and
 * shows the score. Threads at work are listed in gThreads, so DoneLilypond can end their tools and
 * wait for the list to empty. Both folder strings must be set before an export starts, and after
 * DoneLilypond no tool runs until InitLilypond is called.
 */
#include "song/ScoreExport.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "core/AllTools.h"
#include "core/HintBar.h"
#include "core/QmLibrary.h"
#include "core/ShellTools.h"
#include "platform/FileReplace.h"
#include "platform/Process.h"
#include "song/MidiStream.h"
#include "song/NoteRecChannel.h"

namespace kw {

TScoreExportOptions ScoreExportOptions;
const char* const ScoreModeNames[2] = {"Major", "Minor"};
const char* const ScoreKeySuffixes[2] = {"", ":1"};
// The first 15 names are the major keys from seven flats to seven sharps, the next 15 the minor
// keys with the same signatures: entry 7 is C, entry 22 its relative A minor.
const char* const ScoreKeyNames[30] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D",  "A",  "E",  "B",  "F#", "C#",
                                       "Ab", "Eb", "Bb", "F",  "C",  "G",  "D", "A", "E", "B",  "F#", "C#", "G#", "D#", "A#"};
std::string ScoreToolsFolder;
std::string ScoreWorkFolder;

namespace {

namespace fs = std::filesystem;

// The export threads that run now; the library's unload ends them and waits.
std::mutex gThreadsLock;
std::condition_variable gThreadsDone;
std::set<TLilypondThread*> gThreads;
std::atomic<bool> gStopping{false};  // the library unloads: no further tool starts

std::string FileTitle(const std::string& path) { return fs::path(path).stem().string(); }

bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  if (!path.empty()) fs::remove(path, ec);
}

// Copies over the target, then removes the source.
bool MoveOver(const std::string& source, const std::string& target) {
  // A copy also works when the two paths are on different drives. If it fails the source stays, so
  // the result is not lost.
  std::error_code ec;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  RemoveQuietly(source);
  return true;
}

uint8_t VelocityByte(int v) { return static_cast<uint8_t>(v >= 128 ? 127 : v); }

}  // namespace

void SetScoreOptionText(char (&field)[512], const std::string& text) {
  // One byte is kept for the closing zero. If a three-byte character starts at byte 510 of a
  // longer text, n steps back from 511 to 510 and the character is left out whole.
  size_t n = text.size() < 511 ? text.size() : 511;
  // A UTF-8 character is never cut in two.
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), n);
}

std::string LilyPondStringText(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) continue;
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

bool NotesToMidiStream(TStream& stream, TRecChannel* container, int32_t idBase, double tempo, int32_t division,
                       const std::string& name, int32_t numerator, int32_t stepsPerBeat) {
  auto* notes = dynamic_cast<TNoteRecChannel*>(container);
  if (!notes) return false;
  // The filtering and channel changes below are done on a copy, so the caller's notes stay as they
  // are.
  std::unique_ptr<TNoteRecChannel> copy = notes->NewOfSameClass();
  copy->Assign(notes);
  // The filter must be set before ForEachAndPack runs its marking function over the events. It
  // lets through the 32 ids from idBase to idBase + 31.
  SetEventIdFilter(idBase, idBase + 31);
  ClearEventTimeFilter();
  copy->ForEachAndPack(MarkEventOutsideIdFilter);
  copy->DeselectAll();
  copy->SetEventChannel(0);

  TMidiStream song;
  song.Format = 1;
  song.Division = static_cast<uint16_t>(division);
  song.TempoAt(0)->Tempo = static_cast<int32_t>(std::nearbyint(tempo));
  // Zero counts as 4, which also keeps the division below defined. 4 steps per beat give
  // denominator 16 / 4 = 4, and 2 give 8.
  const int32_t steps = stepsPerBeat == 0 ? 4 : stepsPerBeat;
  TMidTimeSig* sig = song.TimeSigAt(0);
  sig->Numerator = static_cast<uint8_t>(numerator);
  sig->Denominator = static_cast<uint8_t>(std::nearbyint(16.0 / steps));
  sig->Clocks = 24;
  sig->ThirtySeconds = 8;

  TMidiTrack* tracks[16] = {};
  bool any = false;
  for (int i = 0; i < copy->Count; ++i) {
    const TNoteEvent* n = copy->Note(i);
    // The low four bits choose both track and MIDI channel. A track is made at its first note, so
    // unused colours leave no empty track.
    const int colour = n->FlagsByte & 15;
    if (!tracks[colour]) {
      tracks[colour] = song.AddTrack();
      tracks[colour]->Name = name + " " + std::to_string(colour + 1);
    }
    // Keys leave the MIDI range only through the fine pitch; velocity 0 would end the note.
    const int key = ClampInt(n->Key + static_cast<int32_t>(std::nearbyint((n->FinePitch - 120) / 10.0)), 0, 127);
    auto* on = static_cast<TChannelEvent*>(tracks[colour]->AddEvent(mekChannel));
    on->Status = 0x90;
    on->Channel = static_cast<uint8_t>(colour);
    // Ten units of fine pitch make a semitone: key 60 with FinePitch 240 is written as 72.
    on->Data1 = static_cast<uint8_t>(key);
    on->Data2 = std::max<uint8_t>(VelocityByte(n->Velocity), 1);
    on->DataCount = 2;
    on->Time = n->Pos;
    auto* off = static_cast<TChannelEvent*>(tracks[colour]->AddEvent(mekChannel));
    off->Status = 0x80;
    off->Channel = static_cast<uint8_t>(colour);
    off->Data1 = static_cast<uint8_t>(key);
    off->Data2 = VelocityByte(n->Release);
    off->DataCount = 2;
    // Added in 64 bits and then clamped, so a very long note cannot wrap round to a negative time.
    off->Time = ClampToInt32(static_cast<int64_t>(n->Pos) + n->Length);
    any = true;
  }
  // Each note appended its end right after its start, so a note from 0 to 96 and one at 48 stand
  // as 0, 96, 48 until sorted.
  for (TMidiTrack* t : tracks)
    if (t) t->SortByTime();
  song.SaveToStream(stream, true);
  return any;
}

bool SaveNotesAsMidiFile(const std::string& fileName, TRecChannel* container, int32_t idBase, bool alwaysSave,
                         int32_t stepsPerBeat, int32_t numerator, const std::string& name, int32_t division,
                         double tempo, bool* fileWritten) {
  // The return value tells whether notes were written, fileWritten whether the file was. With
  // alwaysSave and no notes the result is false but fileWritten is true. The song is built in
  // memory first, so an exception while building it leaves an existing file untouched.
  if (fileWritten) *fileWritten = false;
  try {
    TMemoryStream memory;
    const bool written = NotesToMidiStream(memory, container, idBase, tempo, division, name, numerator, stepsPerBeat);
    if (written || alwaysSave) {
      if (!WriteFileReplacing(fileName, memory.Memory(), memory.Bytes().size())) return false;
      if (fileWritten) *fileWritten = true;
    }
    return written;
  } catch (const std::exception&) {
    return false;
  }
}

bool RunToolAndWait(const std::string& toolName, const std::vector<std::string>& arguments, const std::string& file,
                    const std::string& folder, std::atomic<int>& processHandle) {
  if (gStopping) return false;
  // The folder and tool name are joined as they stand, so ScoreToolsFolder must end with a
  // separator. The file goes last, after the options, and only exit code 0 counts as success.
  std::vector<std::string> argv = {ScoreToolsFolder + toolName};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(file);
  return RunProcessIn(argv, folder, &processHandle) == 0;
}

void StartScoreExport(const std::string& midiFile, const std::string& outputFile, bool freeWhenDone, bool useOptions,
                      bool deleteInput) {
  TLilypondThread* thread = TLilypondThread::Start(midiFile, useOptions ? &ScoreExportOptions : nullptr, deleteInput,
                                                   freeWhenDone, true, 0, nullptr, outputFile);
  delete thread;  // null when it frees itself; else wait for it here
}

// ---- TLilypondThread

TLilypondThread* TLilypondThread::Start(const std::string& input, const TScoreExportOptions* options, bool deleteInput,
                                        bool freeWhenDone, bool convert, int32_t spare, TLilypondCallback callback,
                                        const std::string& output) {
  auto* t = new TLilypondThread();
  t->InputFile = input;
  t->OutputFile = output;
  t->HasOptions = options != nullptr;
  if (options) t->Options = *options;
  else std::memset(&t->Options, 0, sizeof t->Options);
  t->DeleteInput = deleteInput;
  t->Convert = convert;
  t->Spare = spare;
  t->Callback = std::move(callback);
  // A callback forces self-freeing; the caller then gets null and must not expect an object to
  // wait for.
  t->FreeWhenDone = freeWhenDone || t->Callback;
  const bool selfFreeing = t->FreeWhenDone;
  // The thread starts once it is set up and listed ("created suspended, then resumed").
  std::lock_guard<std::mutex> started(gThreadsLock);
  gThreads.insert(t);
  // The thread first takes the lock that Start still holds, so t->Thread is assigned before the
  // thread goes on to detach or delete itself.
  t->Thread = std::thread([t] {
    { std::lock_guard<std::mutex> g(gThreadsLock); }
    t->Execute();
    t->Finish();
    const bool free = t->FreeWhenDone;
    // Destroying a std::thread that is still joinable ends the program, so the detach must come
    // before the delete.
    if (free) t->Thread.detach();
    {
      // Leaving the list and deleting happen under one lock, so DoneLilypond never meets a deleted
      // object in gThreads.
      std::lock_guard<std::mutex> g(gThreadsLock);
      gThreads.erase(t);
      if (free) delete t;
    }
    gThreadsDone.notify_all();
  });
  return selfFreeing ? nullptr : t;
}

TLilypondThread::~TLilypondThread() { WaitFor(); }

void TLilypondThread::WaitFor() {
  // A thread cannot join itself, and a detached one is not joinable, so a self-freeing object
  // passes through here without waiting.
  if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id()) Thread.join();
}

void TLilypondThread::TerminateTool() { TerminateProcess(ProcessHandle.load()); }

bool TLilypondThread::WriteHeaderFile() {
  if (HeaderFileName.empty()) return false;
  const std::string fields[3][2] = {{"title", Options.Title}, {"composer", Options.Composer},
                                    {"instrument", Options.Instrument}};
  std::string text = "\\header {\n";
  bool any = false;
  for (const auto& f : fields) {
    if (f[1].empty()) continue;
    text += "  " + f[0] + " = \"" + LilyPondStringText(f[1]) + "\"\n";
    any = true;
  }
  if (!any) return false;
  text += "}\n";
  return WriteFileReplacing(HeaderFileName, text.data(), text.size()) && Exists(HeaderFileName);
}

bool TLilypondThread::Typeset(const std::string& lilyPondFile, const std::string& folder) {
  const std::string title = FileTitle(lilyPondFile);
  // LilyPond adds .log to this name: song-midi.ly leaves song-midi.log in the work folder, which
  // Finish removes.
  return RunToolAndWait("lilypond", {"-dlog-file=" + title}, lilyPondFile, folder, ProcessHandle);
}

void TLilypondThread::Execute() {
  ProcessHandle = 0;
  Success = false;
  if (!Exists(InputFile)) return;
  std::error_code ec;
  // Made absolute because the tools run in another folder, where a relative path would point
  // elsewhere.
  const std::string input = fs::absolute(InputFile, ec).string();
  const std::string ext = LowerCaseAscii(fs::path(input).extension().string());
  if (ext == ".ly" && !Convert) return;
  HeaderFileName.clear();
  // The tools write into the folder they run in: the run's temporary folder.
  std::string folder = ScoreWorkFolder;
  if (!DirExists(folder)) return;
  IncludeBackslash(folder);
  std::string lilyPondFile = input;
  bool fromMidi = false;
  if (ext == ".mid") {
    HeaderFileName = folder + FileTitle(input) + ".header";
    std::vector<std::string> args;
    if (HasOptions && Options.Preview) args.push_back("-p");
    if (HasOptions && Options.Key != 0)
      args.push_back("--key=" + std::to_string(Options.Key) + ScoreKeySuffixes[Options.Mode == 1 ? 1 : 0]);
    if (HasOptions && WriteHeaderFile()) args.push_back("--include-header=" + HeaderFileName);
    const bool converted = RunToolAndWait("midi2ly", args, input, folder, ProcessHandle);
    lilyPondFile = folder + FileTitle(input) + "-midi.ly";
    fromMidi = true;
    if (!Convert) {
      RemoveQuietly(HeaderFileName);
      if (!converted || !Exists(lilyPondFile)) return;
      Success = OutputFile.empty() || MoveOver(lilyPondFile, OutputFile);
      if (OutputFile.empty()) OutputFile = lilyPondFile;
      return;
    }
    // A failed conversion may leave part of a file; once it is removed, the check below ends the
    // run.
    if (!converted) RemoveQuietly(lilyPondFile);
  }
  if (!Exists(lilyPondFile)) {
    RemoveQuietly(HeaderFileName);
    return;
  }
  const bool typeset = Typeset(lilyPondFile, folder);
  const std::string title = FileTitle(lilyPondFile);
  if (fromMidi) {
    // Only the intermediate file made from a MIDI input is removed; a .ly file given as input
    // stays.
    RemoveQuietly(lilyPondFile);
    RemoveQuietly(folder + title + ".midi");  // the typesetter's own MIDI output
  }
  RemoveQuietly(HeaderFileName);
  const std::string pdf = folder + title + ".pdf";
  if (!typeset || !Exists(pdf)) {
    RemoveQuietly(pdf);
    return;
  }
  if (OutputFile.empty()) {
    OutputFile = pdf;
    Success = true;
  } else {
    Success = MoveOver(pdf, OutputFile);
  }
}

void TLilypondThread::Finish() {
  if (Callback) Callback(*this);
  // Deleted after the callback, which can therefore still read the input.
  if (DeleteInput) RemoveQuietly(InputFile);
  std::string folder = ScoreWorkFolder;
  IncludeBackslash(folder);
  RemoveQuietly(folder + FileTitle(InputFile) + "-midi.log");
  // Only a score the tools made is shown; a failure is told through the message queue.
  if (Success && Exists(OutputFile)) ShellOpen(OutputFile);
  else if (!gStopping) ShowHintBarText("The score sheet could not be made.");
}

void InitLilypond() {
  std::memset(&ScoreExportOptions, 0, sizeof ScoreExportOptions);
  gStopping = false;
}

void DoneLilypond() {
  // The flag goes up before the tools are ended: a thread whose midi2ly was stopped would
  // otherwise go on to start lilypond. The wait gives up the lock while it sleeps, which lets each
  // thread take itself off the list.
  gStopping = true;
  std::unique_lock<std::mutex> g(gThreadsLock);
  for (TLilypondThread* t : gThreads) t->TerminateTool();
  gThreadsDone.wait(g, [] { return gThreads.empty(); });
}

}  // namespace kw

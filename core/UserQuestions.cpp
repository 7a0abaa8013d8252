/*
 * Puts questions to the user through one replaceable object, and gives fallback answers while none
 * is installed. The free functions forward to the current object; the default one refuses most
 * questions, but sends message boxes to the system and lets scripts answer the export and MIDI
 * import dialogs. Message boxes from other threads wait in a locked queue until
 * ShowQueuedQuestions shows them in order. A separate counter nests the wait cursor.
 */
#include "core/UserQuestions.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "core/GUIUpdate.h"
#include "core/LFFIFO.h"
#include "platform/MessageBox.h"
#include "platform/WinMessages.h"

namespace kw {

namespace {
TUserQuestions gDefaults;
// Never null: SetUserQuestions swaps null for the defaults on the way in and reports the defaults
// as null on the way out. The object is borrowed, so its owner must keep it alive while it is
// installed and until calls already running in it have returned.
std::atomic<TUserQuestions*> gQuestions{&gDefaults};
std::atomic<int32_t> gWaitLevel{0};

TUserQuestions& Questions() { return *gQuestions.load(); }

std::mutex gQueuedLock;
std::deque<std::pair<std::string, uint32_t>> gQueued;
}  // namespace

int32_t TUserQuestions::HintMessageBox(const std::string& text, uint32_t flags) {
  std::string caption, body;
  SplitCaptionBody(text, caption, body);
  return SystemMessageBox(caption, body, flags);
}

bool TUserQuestions::EditText(const std::string&, std::string&) { return false; }
// Drops the position and calls the virtual EditText, so an object that overrides only EditText
// answers both forms.
bool TUserQuestions::EditTextAt(int, int, const std::string& caption, std::string& text) {
  return EditText(caption, text);
}

bool TUserQuestions::EditNameColor(int, int, const std::string&, const std::string&, uint32_t&, std::string&) {
  return false;
}

bool TUserQuestions::EditNameColorIcon(int, int, const std::string&, int32_t, const std::string&, uint32_t&,
                                       int32_t&, std::string&) {
  return false;
}

bool TUserQuestions::SelectFolder(const std::string&, const std::string&, const std::string&, std::string&) {
  return false;
}

void TUserQuestions::WaitCursorChanged(int32_t) {}

bool TUserQuestions::ChooseListItem(const std::string&, const std::vector<std::string>&, int32_t&) { return false; }

bool TUserQuestions::SaveFileDialog(const std::string&, const std::string&, std::string&) { return false; }
bool TUserQuestions::FileDialog(bool, const std::string&, const std::string&, int32_t&, std::string&) { return false; }

namespace {
std::atomic<TExportDialogScript> gExportScript{nullptr};
}

bool TUserQuestions::ExportDialog(TRenderChoices& choices, bool autoStart) {
  // An automatic start is accepted with the choices untouched, and the script is not asked.
  if (autoStart) return true;
  // Loaded once into a local, so the null test and the call use the same pointer even when another
  // thread replaces the script in between.
  TExportDialogScript script = gExportScript.load();
  return script && script(choices);
}

TExportDialogScript SetExportDialogScript(TExportDialogScript script) { return gExportScript.exchange(script); }

bool ExportDialog(TRenderChoices& choices, bool autoStart) { return Questions().ExportDialog(choices, autoStart); }

namespace {
std::atomic<TMIDIImportDialogScript> gMIDIImportScript{nullptr};
}

bool TUserQuestions::MIDIImportDialog(TMIDIImportChoices& choices) {
  TMIDIImportDialogScript script = gMIDIImportScript.load();
  // Without a script the import is refused and the choices stay as they were.
  return script && script(choices);
}

TMIDIImportDialogScript SetMIDIImportDialogScript(TMIDIImportDialogScript script) {
  return gMIDIImportScript.exchange(script);
}

bool MIDIImportDialog(TMIDIImportChoices& choices) { return Questions().MIDIImportDialog(choices); }

TUserQuestions* SetUserQuestions(TUserQuestions* questions) {
  TUserQuestions* previous = gQuestions.exchange(questions ? questions : &gDefaults);
  return previous == &gDefaults ? nullptr : previous;
}

TUserQuestions* InstalledUserQuestions() {
  TUserQuestions* q = gQuestions.load();
  return q == &gDefaults ? nullptr : q;
}

int32_t HintMessageBox(const std::string& text, uint32_t flags) { return Questions().HintMessageBox(text, flags); }

bool EditText(const std::string& caption, std::string& text) { return Questions().EditText(caption, text); }
bool EditTextAt(int x, int y, const std::string& caption, std::string& text) {
  return Questions().EditTextAt(x, y, caption, text);
}

bool EditNameColor(int x, int y, const std::string& caption, const std::string& presetsFile, uint32_t& colour,
                   std::string& name) {
  return Questions().EditNameColor(x, y, caption, presetsFile, colour, name);
}

bool EditNameColorIcon(int x, int y, const std::string& caption, int32_t options, const std::string& presetsFile,
                       uint32_t& colour, int32_t& icon, std::string& name) {
  return Questions().EditNameColorIcon(x, y, caption, options, presetsFile, colour, icon, name);
}

bool SelectFolder(const std::string& title, const std::string& text, const std::string& startFolder,
                  std::string& folder) {
  return Questions().SelectFolder(title, text, startFolder, folder);
}

bool ChooseListItem(const std::string& caption, const std::vector<std::string>& items, int32_t& index) {
  return Questions().ChooseListItem(caption, items, index);
}

bool SaveFileDialog(const std::string& caption, const std::string& filter, std::string& fileName) {
  return Questions().SaveFileDialog(caption, filter, fileName);
}

bool FileDialog(bool save, const std::string& caption, const std::string& filter, int32_t& filterIndex,
                std::string& fileName) {
  return Questions().FileDialog(save, caption, filter, filterIndex, fileName);
}

void PostHintMessageBox(const std::string& text, uint32_t flags) {
  // On the GUI thread, or while there is no main thread queue, the box is shown before this
  // returns. Otherwise the call returns without waiting for it. The answer is dropped either way,
  // so this suits only messages that need none.
  if (IsGUIThread() || !MainThreadQueue.load(std::memory_order_acquire)) {
    HintMessageBox(text, flags);
    return;
  }
  {
    std::lock_guard<std::mutex> g(gQueuedLock);
    gQueued.emplace_back(text, flags);
  }
  // Asked for after the entry is queued and the lock released, so a refresh that runs at once
  // finds the box and can take the lock.
  RequestGUIUpdate(TRefresh::QueuedQuestions);
}

void ShowQueuedQuestions() {
  // Takes one box per round and shows it with the lock released. If the lock were held, other
  // threads could not queue while the box is open, and a nested call on this thread would lock the
  // mutex twice. Boxes queued in the meantime are shown by the same loop.
  for (;;) {
    std::pair<std::string, uint32_t> box;
    {
      std::lock_guard<std::mutex> g(gQueuedLock);
      if (gQueued.empty()) return;
      box = std::move(gQueued.front());
      gQueued.pop_front();
    }
    HintMessageBox(box.first, box.second);
  }
}

void SplitCaptionBody(const std::string& text, std::string& caption, std::string& body) {
  // Only the first bar splits: "Save|Replace a|b?" gives the caption "Save" and the body "Replace
  // a|b?", while "Done" serves as both. The text must not be the same string as caption, which is
  // overwritten before the body is cut out.
  auto bar = text.find('|');
  if (bar == std::string::npos) {
    caption = body = text;
  } else {
    caption = text.substr(0, bar);
    body = text.substr(bar + 1);
  }
}

// fetch_add returns the level before the call, so 1 is added to report the new one: the outermost
// call reports 1.
void BeginWaitCursor() { Questions().WaitCursorChanged(gWaitLevel.fetch_add(1) + 1); }

void EndWaitCursor() {
  int32_t v = gWaitLevel.load();
  // Lowers the level only while it is above 0, so a surplus EndWaitCursor neither makes it
  // negative nor notifies the object. A failed exchange reloads v, and the test runs again on the
  // current level. From level 2 the loop ends with v still 2, and level 1 is reported.
  while (v > 0 && !gWaitLevel.compare_exchange_weak(v, v - 1)) {
  }
  if (v > 0) Questions().WaitCursorChanged(v - 1);
}

int32_t WaitCursorLevel() { return gWaitLevel.load(); }

}  // namespace kw

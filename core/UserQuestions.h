// The questions the program asks the user, and the wait cursor it shows while it works. The
// song model, the engine and every other layer ask through these routines; the windows
// answer once start-up installs their implementation. Without it (headless, in tests) the
// defaults answer: the hint box through the system message box (which a test scripts), the
// name, text, list, folder and file dialogs as cancelled, the wait cursor only counted. The program's own
// message box (MsgBox, MsgBoxEx) is core/MsgForm, behind its presenter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

struct TRenderChoices;  // engine/RenderChoices.h: what the export dialog collects
struct TMIDIImportChoices;  // engine/MIDIImport.h: what the MIDI import's options dialog offers and answers

class TUserQuestions {
 public:
  virtual ~TUserQuestions() = default;

  // The hint-style box: text is "caption|body"; button and icon flags; the answer.
  virtual int32_t HintMessageBox(const std::string& text, uint32_t flags);
  // A one-line text dialog titled caption, preset with text; true on OK.
  virtual bool EditText(const std::string& caption, std::string& text);
  // The same dialog placed at a screen point; by default where EditText places it.
  virtual bool EditTextAt(int x, int y, const std::string& caption, std::string& text);
  // The name dialog at a screen point with colour choice and name presets read from a file;
  // true on OK.
  virtual bool EditNameColor(int x, int y, const std::string& caption, const std::string& presetsFile,
                             uint32_t& colour, std::string& name);
  // The same with an icon choice. Options: 1 shows the search label, 2 lets the user pick
  // only an icon, 4 shows the presets button.
  virtual bool EditNameColorIcon(int x, int y, const std::string& caption, int32_t options,
                                 const std::string& presetsFile, uint32_t& colour, int32_t& icon, std::string& name);
  // A folder dialog with a title and a text, starting in startFolder (may be empty); true on
  // OK with the chosen folder. The windows' folder chooser fills this in; headless it is
  // cancelled.
  virtual bool SelectFolder(const std::string& title, const std::string& text, const std::string& startFolder,
                            std::string& folder);
  // The wait cursor's nesting level changed (0: the normal cursor again).
  virtual void WaitCursorChanged(int32_t level);
  // A chooser titled caption listing the items (the compressed-format chooser), starting at
  // index; true when one was chosen, its index in index.
  virtual bool ChooseListItem(const std::string& caption, const std::vector<std::string>& items, int32_t& index);
  // The save-file dialog: caption, a filter ("Name (*.ext)|*.ext") and the proposed file name,
  // which becomes the chosen one; true when the user accepted.
  virtual bool SaveFileDialog(const std::string& caption, const std::string& filter, std::string& fileName);
  // The program's open (save false) or save file dialog: a filter of entries
  // "Name (*.ext)|*.ext|..." with the entry shown first (from 1) in filterIndex, the proposed
  // name in fileName; true when the user accepted, with the chosen name and entry. The
  // favourite-folder dialogs of the windows fill this in; headless it is cancelled.
  virtual bool FileDialog(bool save, const std::string& caption, const std::string& filter, int32_t& filterIndex,
                          std::string& fileName);
  // The export dialog over the render choices (which it may change); true when the user
  // pressed Start. With autoStart the dialog starts at once. Headless autoStart answers
  // Start; otherwise the export script answers (none: cancelled). The export dialog window
  // fills this in.
  virtual bool ExportDialog(TRenderChoices& choices, bool autoStart);
  // The MIDI import's options dialog over its choices (which it fills in); true when the
  // user accepted. The editors' import dialog fills this in; headless the import script
  // answers (none: cancelled).
  virtual bool MIDIImportDialog(TMIDIImportChoices& choices);
};

// The headless export dialog's answer when it does not start on its own (tests set it).
using TExportDialogScript = bool (*)(TRenderChoices& choices);
TExportDialogScript SetExportDialogScript(TExportDialogScript script);
// The headless MIDI import dialog's answer (tests set it); returns the previous one.
using TMIDIImportDialogScript = bool (*)(TMIDIImportChoices& choices);
TMIDIImportDialogScript SetMIDIImportDialogScript(TMIDIImportDialogScript script);

// Installs the windows' implementation (null: the defaults); returns the previous one.
TUserQuestions* SetUserQuestions(TUserQuestions* questions);
// The installed implementation; null while the defaults answer.
TUserQuestions* InstalledUserQuestions();

// The questions, each asked of the installed implementation.
int32_t HintMessageBox(const std::string& text, uint32_t flags);
bool EditText(const std::string& caption, std::string& text);
bool EditTextAt(int x, int y, const std::string& caption, std::string& text);
bool EditNameColor(int x, int y, const std::string& caption, const std::string& presetsFile, uint32_t& colour,
                   std::string& name);
bool EditNameColorIcon(int x, int y, const std::string& caption, int32_t options, const std::string& presetsFile,
                       uint32_t& colour, int32_t& icon, std::string& name);
bool SelectFolder(const std::string& title, const std::string& text, const std::string& startFolder,
                  std::string& folder);

bool ChooseListItem(const std::string& caption, const std::vector<std::string>& items, int32_t& index);
bool SaveFileDialog(const std::string& caption, const std::string& filter, std::string& fileName);
bool ExportDialog(TRenderChoices& choices, bool autoStart);
bool MIDIImportDialog(TMIDIImportChoices& choices);
bool FileDialog(bool save, const std::string& caption, const std::string& filter, int32_t& filterIndex,
                std::string& fileName);
// The hint box from any thread, without waiting for the answer: on the GUI thread (or while
// there is no GUI thread queue) it is shown at once; from another thread it is queued and
// the GUI thread shows it when it runs the refresh kind TRefresh::QueuedQuestions.
void PostHintMessageBox(const std::string& text, uint32_t flags);
// Shows the queued boxes (the GUI thread, from the refresh kind).
void ShowQueuedQuestions();

// Splits text at its first "|" into caption (before) and body (after); without a bar both
// are the whole text.
void SplitCaptionBody(const std::string& text, std::string& caption, std::string& body);

// Nesting wait cursor, from any thread.
void BeginWaitCursor();
void EndWaitCursor();
int32_t WaitCursorLevel();
// The wait cursor for the lifetime of the object.
class TWaitCursorScope {
 public:
  TWaitCursorScope() { BeginWaitCursor(); }
  ~TWaitCursorScope() { EndWaitCursor(); }
  TWaitCursorScope(const TWaitCursorScope&) = delete;
  TWaitCursorScope& operator=(const TWaitCursorScope&) = delete;
};

}  // namespace kw

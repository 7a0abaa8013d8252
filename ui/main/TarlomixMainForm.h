// The main window. Until the window toolkit draws it, it is a headless form: it keeps its
// visibility, hint text and transport buttons, owns the engine's message handling on the
// GUI thread, and answers the services other parts of the program call on it.
#pragma once

#include <cstdint>
#include <string>

#include "core/GUIUpdate.h"
#include "platform/HandOff.h"
#include "platform/WinMessages.h"

namespace kw {

// Window message 1371: a short MIDI message from the host, posted from another thread.
constexpr uint32_t WM_HOSTMIDI = 1371;
// The data word of a file name handed over by a second start.
constexpr uintptr_t kHandOffOpenFile = 10;

class TTarlomixMainForm {
 public:
  TTarlomixMainForm();
  ~TTarlomixMainForm();
  TTarlomixMainForm(const TTarlomixMainForm&) = delete;
  TTarlomixMainForm& operator=(const TTarlomixMainForm&) = delete;

  HWND Handle() const { return Wnd; }
  bool Visible() const { return IsVisible; }
  // Shows or hides the window; the host is told of each change.
  void SetVisible(bool visible);

  void AppActivate();
  // Asks whether to save a modified project: 6 saved, 7 not saved, 2 cancel.
  int32_t AskSaveChanges();
  bool OpenFile(const std::string& fileName);
  bool OpenProjectFile(const std::string& fileName);
  // Opens the render dialog for the file; false when it was cancelled.
  bool RenderToFile(const std::string& fileName, int32_t option);
  void NameUntitledProject();

  void ShowHintText(const std::string& text);
  // Shows text unless it is the text shown last; true when it changed.
  bool SetHintBarText(const std::string& text);
  const std::string& HintText() const { return Hint; }

  // One deferred refresh kind, on the GUI thread.
  void DoDeferredUpdate(TRefresh kind);
  // Drains the main thread's record queue.
  void ProcessMessageQueue();
  // Listens for hand-offs from later starts (standalone only).
  void ListenForHandOffs();
  void ShutDown();

  bool PlayButtonDown = false;
  std::string ProjectFileName;  // the current project's full path

 private:
  intptr_t WndProc(const TMsg& msg);

  HWND Wnd = 0;
  bool IsVisible = false;
  std::string Hint;
  THandOffListener HandOffs;
};

// The main window while it exists.
extern TTarlomixMainForm* MainForm;

// Start-up and shutdown steps that belong to the main window.
void StartEngine();
void ShowSplash();
void PlayStartSound();
void ShutDownProgram();
// Standalone: runs the message loop until the program ends. An interrupt or termination
// signal asks the main window to close, like its close button.
void RunStandaloneLoop();
// -1 does nothing and gives false; otherwise starts or stops the transport to match.
bool ApplyHostPlayState(int32_t state);

// Set when the start sound was asked for (the audio engine plays it).
extern bool StartSoundRequested;
// The user may move the song position (false while the host plays the engine, say).
extern bool SongPosEditable;

}  // namespace kw

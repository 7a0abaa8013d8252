// Hosted, the engine runs a GUI thread of its own with its message loop, as plugins on
// Linux commonly do: the start-up creates the windows on it, and the host's calls that
// belong to the GUI thread are handed to it and waited for, so every rule of the GUI thread
// holds on that one thread. Standalone, the launcher's thread is the GUI thread and nothing
// here runs.
#pragma once

#include <cstdint>
#include <functional>

namespace kw {

// Starts the GUI thread and runs start on it. When start answers 0 (started) the thread goes
// on with the message loop until QuitEngineGUIThread; otherwise it ends at once. Returns
// start's answer.
int32_t StartEngineGUIThread(const std::function<int32_t()>& start);
// Whether the engine runs a GUI thread of its own now.
bool EngineGUIThreadRunning();
// Whether the calling thread is the host's GUI thread: the one that started the engine
// hosted, from which the host makes its calls of the GUI thread.
bool IsHostGUIThread();

// Runs fn on the engine's GUI thread and waits until it ran. On that thread, or when the
// engine has no GUI thread of its own, fn runs at once. False when it did not run: the
// thread has ended, or the calling thread holds the mixer lock (the GUI thread may be
// waiting for that lock, so the wait would never end).
bool RunOnGUIThread(const std::function<void()>& fn);

// On the engine's GUI thread: its loop ends once the call in progress returns; no call is
// handed to it any more. Nothing without a GUI thread of the engine's own.
void QuitEngineGUIThread();
// Waits until the engine's GUI thread has ended (from any other thread; on that thread
// itself the thread is let go to end by itself).
void JoinEngineGUIThread();
// At exit or library unload, when the host never released the engine: the GUI thread stops
// the main window's tick and its loop, and is waited for.
void EndEngineGUIThreadAtUnload();

}  // namespace kw

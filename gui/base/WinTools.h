// Small window-system services used before and beside the windows: the hint-style message
// box, new GUID texts, the temporary folder and the wait cursor.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Splits text at its first "|" into caption (before) and body (after); without a bar both
// are the whole text. Shows the box with the given button and icon flags; returns the answer.
int32_t HintMessageBox(const std::string& text, uint32_t flags);
void SplitCaptionBody(const std::string& text, std::string& caption, std::string& body);

// The hint message box "Error|Couldn't create the <file name> file.\rPlease check that no
// other application is currently using it." with the error icon.
void ShowCannotCreateFileError(const std::string& fileName);

// A new random GUID as text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewGUIDString();

// The run's private temporary folder, with a trailing "/".
std::string GetTempFolder();

// Nesting wait cursor; headless it only counts.
void BeginWaitCursor();
void EndWaitCursor();
int32_t WaitCursorLevel();

}  // namespace kw

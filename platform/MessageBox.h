// The system message box: the one the program uses before its own windows exist. Without a
// display it writes the caption and body to standard error and answers with the default
// button, or with the answer in $KW_MSGBOX_ANSWER; tests install their own presenter.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// Button sets and icons, in the platform's numbering.
enum : uint32_t {
  MB_OK = 0x00,
  MB_OKCANCEL = 0x01,
  MB_ABORTRETRYIGNORE = 0x02,
  MB_YESNOCANCEL = 0x03,
  MB_YESNO = 0x04,
  MB_RETRYCANCEL = 0x05,
  MB_ICONHAND = 0x10,  // the error icon
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
};

// Answers.
enum : int32_t { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

using TMessageBoxPresenter = int32_t (*)(const std::string& caption, const std::string& body,
                                         uint32_t flags);

// Shows the box and returns the answer.
int32_t SystemMessageBox(const std::string& caption, const std::string& body, uint32_t flags);
// Replaces the presenter (null restores the default); returns the previous one.
TMessageBoxPresenter SetMessageBoxPresenter(TMessageBoxPresenter presenter);
// The answer the default button of a button set gives.
int32_t DefaultMessageBoxAnswer(uint32_t flags);
// A box's text as a terminal shows it: its line breaks ("\r", "\r\n") become "\n".
std::string ConsoleLines(const std::string& text);

}  // namespace kw

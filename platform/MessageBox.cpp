/*
 * Hands a message box to the installed presenter or, without one, prints it to standard error and
 * takes the answer from the environment or the flags.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kw {

namespace {

int32_t HeadlessPresenter(const std::string& caption, const std::string& body, uint32_t flags) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), ConsoleLines(body).c_str());
  std::fflush(stderr);
  if (const char* answer = std::getenv("KW_MSGBOX_ANSWER")) {
    // atoi gives 0 for text that is no number, which falls through to the default button.
    int32_t a = std::atoi(answer);
    if (a > 0) return a;
  }
  return DefaultMessageBoxAnswer(flags);
}

std::atomic<TMessageBoxPresenter> gPresenter{nullptr};

}  // namespace

std::string ConsoleLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "\r" before "\n" is dropped and the "\n" copied next, so "a\r\nb\rc" becomes "a\nb\nc".
    if (text[i] != '\r') out += text[i];
    else if (i + 1 >= text.size() || text[i + 1] != '\n') out += '\n';
  }
  return out;
}

int32_t DefaultMessageBoxAnswer(uint32_t flags) {
  static const int32_t kButtons[6][3] = {
      {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},     {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL}};
  // Bits 0-3 pick the row and bits 8-11 the column, so 0x124 gives row 4, column 1: IDNO.
  uint32_t set = flags & 0x0F;
  if (set > 5) set = 0;
  uint32_t def = (flags >> 8) & 0x0F;
  if (def > 2) def = 0;
  return kButtons[set][def];
}

int32_t SystemMessageBox(const std::string& caption, const std::string& body, uint32_t flags) {
  TMessageBoxPresenter p = gPresenter.load();
  return p ? p(caption, body, flags) : HeadlessPresenter(caption, body, flags);
}

TMessageBoxPresenter SetMessageBoxPresenter(TMessageBoxPresenter presenter) {
  return gPresenter.exchange(presenter);
}

}  // namespace kw

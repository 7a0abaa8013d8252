// A message box presenter for tests: records every box shown and answers from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/AllTools.h"
#include "core/MsgForm.h"

namespace kw::test {

class TScriptedMsgBox : public TMsgFormPresenter {
 public:
  TScriptedMsgBox() { Previous = SetMsgFormPresenter(this); }
  ~TScriptedMsgBox() override { SetMsgFormPresenter(Previous); }

  // Answers in order; with none left the box answers Default.
  std::deque<int32_t> Answers;
  int32_t Default = IDCANCEL;
  // Caption + "|" + body of each box, highlighted words marked with bars as the program wrote
  // them (the box shows them highlighted).
  std::vector<std::string> Shown;

  int32_t TextWidth(const std::string&, const std::string& text) override {
    return static_cast<int32_t>(text.size()) * 7;
  }
  int32_t FontHeight(const std::string&) override { return 16; }
  int32_t StyleFontSize(const std::string&) override { return 10; }
  void LayoutText(const TMsgForm&, int32_t minWidth, int32_t, int32_t, float, int32_t& width,
                  int32_t& height) override {
    width = minWidth;
    height = 16;
  }
  int32_t CheckBoxHeight() override { return 18; }
  void DesktopSize(int32_t& width, int32_t& height) override {
    width = 1920;
    height = 1080;
  }
  double DisplayScale() override { return 1.0; }
  std::string ErrorLabelText(int32_t) override { return "x"; }
  void AnimTimerAdd(TMsgForm&) override {}
  void AnimTimerRemove(TMsgForm&) override {}
  int32_t ShowModal(TMsgForm& form) override {
    std::string body;
    for (char32_t c : CodePointsKeepingBytes(form.MemoText))
      AppendCodePoint(body, c == kGlyphHighlightOpen || c == kGlyphHighlightClose ? U'|' : c);
    Shown.push_back(form.Caption + "|" + body);
    if (Answers.empty()) return Default;
    int32_t a = Answers.front();
    Answers.pop_front();
    return a;
  }

 private:
  TMsgFormPresenter* Previous = nullptr;
};

}  // namespace kw::test

#include "x11/WindowLooks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "gui/base/QuickBtn.h"
#include "gui/base/QuickFont.h"
#include "gui/base/NewCaption.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/SysBtn.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Screen.h"
#include "platform/WinPaint.h"
#include "song/ValueTexts.h"
#include "support/ForeignTools.h"
#include "ui/main/InfoLabel.h"

namespace kw::test {

namespace {

using TClock = std::chrono::steady_clock;

constexpr auto kStepTime = std::chrono::seconds(12);
constexpr auto kSettleTime = std::chrono::milliseconds(2500);
// A channel differing by more than this is a pixel the text (or the state) changed.
constexpr int kPixelDiff = 24;
// On and off must differ by at least this contrast somewhere in a toggle's picture.
constexpr double kToggleContrast = 1.5;
// Read around a window.
constexpr int32_t kMargin = 24;

TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return {};
  return r;
}

bool Empty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

bool Differs(uint32_t a, uint32_t b) {
  for (int s : {0, 8, 16})
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > kPixelDiff) return true;
  return false;
}

TRect ScreenRect(TControl* c) {
  const TPoint o = c->ClientToScreen({0, 0});
  return {o.X, o.Y, o.X + c->Width(), o.Y + c->Height()};
}

// The text as drawn: "&&" shows one "&", a single "&" marks the next letter.
std::string ShownText(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

std::string FileName(const std::string& text) {
  std::string out;
  for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return out;
}

// A caption in the glyph font is a picture (an icon), not a text.
bool IsPictureFont(TQuickFont& font) { return font.Name().find("Glyph") != std::string::npos; }

// A caption of the private-use area's characters only is a glyph of the program's own font:
// a picture too.
bool IsPictureText(const std::string& text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0xE0 || c >= 0xF0 || i + 2 >= text.size()) return false;
    const uint32_t cp = (uint32_t(c & 0x0F) << 12) | (uint32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                        uint32_t(static_cast<unsigned char>(text[i + 2]) & 0x3F);
    if (cp < 0xE000 || cp > 0xF8FF) return false;
    i += 3;
  }
  return true;
}

bool IsToggle(TCustomQuickBtn* b) {
  if (!b->Enabled()) return false;
  if (dynamic_cast<TQuickCheckBox*>(b)) return true;
  if (dynamic_cast<TQuickCombo*>(b) || dynamic_cast<TSysBtn*>(b)) return false;
  // A toggle button with a picture for a caption is the transport's kind, looked at elsewhere.
  return dynamic_cast<TQuickBtn*>(b) && b->StayDown() && !b->PopupMenu() && !(b->Options() & tbDownArrow) &&
         !b->Caption().empty() && !IsPictureFont(b->CaptionFont());
}

// An inactive window's caption bar fades with what it holds, by design: its texts are not
// looked at for contrast while the bar shows faded, as a disabled control's are not.
bool OnFadedCaption(TControl* c) {
  for (TWinControl* p = c->Parent(); p; p = p->Parent())
    if (auto* caption = dynamic_cast<TNewCaption*>(p)) return caption->FocusLevel() < 1;
  return false;
}

}  // namespace

bool FormShows(TCustomForm* form) { return form && form->Visible() && form->Showing() && form->HandleAllocated(); }

std::string TLookText::Who() const {
  std::string owner = Control->Owner() ? Control->Owner()->Name() : std::string();
  std::string name = Control->Name().empty() ? std::string("(unnamed)") : Control->Name();
  return owner + "." + name + " \"" + Text + "\"";
}

TLookWalk::TLookWalk(std::vector<TLookRow> rows, std::string tag, std::string outDir)
    : Rows(std::move(rows)), Tag(std::move(tag)), OutDir(std::move(outDir)) {
  std::filesystem::create_directories(OutDir);
  Deadline = TClock::now() + kStepTime;
  RowStart = TClock::now();
}

TLookWalk::~TLookWalk() {
  // A walk ended early gives back what it changed.
  RestoreTexts();
  RestoreToggles();
}

void TLookWalk::Fault(const std::string& what) {
  if (Row < Rows.size()) {
    const auto& known = Rows[Row].Known;
    KnownHit.resize(known.size());
    for (size_t i = 0; i < known.size(); ++i)
      if ((known[i].Tag.empty() || known[i].Tag == Tag) && what.find(known[i].Part) != std::string::npos) {
        KnownHit[i] = true;
        KnownSeen.push_back(Tag + " " + Rows[Row].Name + ": " + what + " (known: " + known[i].Why + ")");
        return;
      }
  }
  fFaults.push_back(Tag + " " + (Row < Rows.size() ? Rows[Row].Name : std::string("?")) + ": " + what);
}

void TLookWalk::NextRow() {
  if (Row < Rows.size()) {
    const auto& known = Rows[Row].Known;
    KnownHit.resize(known.size());
    for (size_t i = 0; i < known.size(); ++i)
      if (!KnownHit[i] && !known[i].Sometimes && (known[i].Tag.empty() || known[i].Tag == Tag))
        fFaults.push_back(Tag + " " + Rows[Row].Name + ": the known fault \"" + known[i].Part +
                          "\" no longer shows: take it off the row's list");
    KnownHit.clear();
  }
  if (Row < Rows.size())
    RowSeconds.emplace_back(Rows[Row].Name, std::chrono::duration<double>(TClock::now() - RowStart).count());
  RowStart = TClock::now();
  ++Row;
  StepIndex = 0;
  Phase = TPhase::Reach;
  Form = nullptr;
  Deadline = TClock::now() + kStepTime;
}

void TLookWalk::Recover() {
  RestoreTexts();
  RestoreToggles();
  CloseOpenQuickPopup();
  // What the row left open goes, so that the next row starts from the main window.
  if (Screen)
    for (int32_t i = Screen->FormCount() - 1; i >= 0; --i) {
      TCustomForm* f = Screen->Forms(i);
      if ((f->FormState & fsModal) && f->Visible()) f->ModalResult = mrCancel;
    }
  if (TCustomForm* f = Rows[Row].Window ? Rows[Row].Window() : nullptr)
    if (FormShows(f) && !(f->FormState & fsModal) && f != Application->MainForm()) f->Close();
  NextRow();
}

TRect TLookWalk::LookRect() const {
  TControl* only = Row < Rows.size() && Rows[Row].Only ? Rows[Row].Only() : nullptr;
  return only ? Intersect(ScreenRect(only), FormRect()) : FormRect();
}

TRect TLookWalk::FormRect() const {
  if (!Form) return {};
  const TPoint o = Form->Parent() ? Form->Parent()->ClientToScreen({Form->Left(), Form->Top()})
                                  : TPoint{Form->Left(), Form->Top()};
  return {o.X, o.Y, o.X + Form->Width(), o.Y + Form->Height()};
}

bool TLookWalk::Settle() {
  RedrawWindow(Form->Handle(), nullptr, 0, RDW_UPDATENOW | RDW_ALLCHILDREN);
  FlushWinBackend();
  TRootPixels now;
  const TRect f = LookRect();
  // Around the window: labels may draw past its edge, and a picture of a fault shows its setting.
  if (!GrabRoot(now, {f.Left - kMargin, f.Top - kMargin, f.Right + kMargin, f.Bottom + kMargin})) return false;
  const TRect r = now.Area;
  bool same = false;
  if (Last.Area == now.Area && !Empty(r)) {
    size_t differing = 0;
    for (size_t i = 0; i < now.Px.size(); ++i) differing += now.Px[i] != Last.Px[i];
    // Meters and clocks keep moving: a few changed pixels are the window at rest.
    same = differing * 400 <= size_t(r.Width()) * size_t(r.Height());
  }
  Last = std::move(now);
  return same || SettleOnce || TClock::now() > SettleEnd;
}

void TLookWalk::Collect() {
  Texts.clear();
  Toggles.clear();
  const TRect screen = ShotA.Area;
  TControl* only = Rows[Row].Only ? Rows[Row].Only() : nullptr;
  std::function<void(TWinControl*, const TRect&, bool)> walk = [&](TWinControl* parent, const TRect& clip, bool in) {
    for (int32_t i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      if (!c->Visible() || dynamic_cast<TCustomForm*>(c)) continue;  // another window is a row of its own
      const bool inside = in || c == only;
      if (!inside) {
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
          const TPoint o = w->ClientToScreen({0, 0});
          walk(w, Intersect(Intersect(ScreenRect(c), clip), {o.X, o.Y, o.X + w->ClientWidth(), o.Y + w->ClientHeight()}),
               false);
        }
        continue;
      }
      const TRect bounds = ScreenRect(c), shown = Intersect(bounds, clip);
      if (Empty(shown)) continue;
      if (auto* l = dynamic_cast<TQuickLabel*>(c)) {
        // The hint box draws its hint's text without the codes before it, between words in lines
        // when it is longer than the box.
        auto* info = dynamic_cast<TInfoLabel*>(c);
        const std::string text = info ? ParseHintCodes(l->Caption()).Text : ShownText(l->Caption());
        if (!text.empty() && l->TextOpacity > 0 && !IsPictureFont(l->QuickFont())) {
          TLookText t;
          t.Control = c;
          t.Text = text;
          t.Label = true;
          double w = 0, h = 0;
          l->QuickFont().MeasureTextF(text, w, h, 0);
          t.Width = w;
          t.FontPx = l->QuickFont().Height();
          t.Wrapped = (l->Options() & (loWordWrap | loEndEllipsis | loPathEllipsis)) ||
                      text.find_first_of("\r\n") != std::string::npos || (info && w > l->Width());
          // A label may draw past its bounds on the side its alignment leaves free.
          TRect area = bounds;
          const int32_t over = int32_t(std::ceil(w)) + 4 - bounds.Width();
          if (over > 0 && (l->Options() & loTransparent)) {
            if (l->Alignment() == TAlignment::taRightJustify) area.Left -= over;
            else if (l->Alignment() == TAlignment::taCenter) {
              area.Left -= over / 2 + 1;
              area.Right += over / 2 + 1;
            } else area.Right += over;
          }
          // A one-line text has only its own span by its alignment: labels that share a row
          // (one from the left, one from the right) or whose boxes overlap keep their ink apart.
          const int32_t span = int32_t(std::ceil(w)) + 6;
          if (!t.Wrapped && span < area.Width()) {
            if (l->Alignment() == TAlignment::taRightJustify) area.Left = area.Right - span;
            else if (l->Alignment() == TAlignment::taCenter) {
              area.Left = (area.Left + area.Right - span) / 2;
              area.Right = area.Left + span;
            } else area.Right = area.Left + span;
          }
          t.Area = Intersect(area, Intersect(clip, screen));
          if (!Empty(t.Area)) Texts.push_back(t);
        }
      } else if (auto* b = dynamic_cast<TCustomQuickBtn*>(c)) {
        const std::string text = ShownText(b->Caption());
        // A glyph-only style with no glyph has nothing but its caption to show.
        const bool drawsText = (b->Style() != FS_Bitmap || b->CellWidth() == 0) &&
                               !(dynamic_cast<TQuickCombo*>(b) && (b->Options() & tbNoText)) &&
                               !IsPictureFont(b->CaptionFont()) && !IsPictureText(text);
        if (!text.empty() && drawsText) {
          TLookText t;
          t.Control = c;
          t.Text = text;
          double w = 0, h = 0;
          b->CaptionFont().MeasureTextF(text, w, h, 0);
          t.Width = w;
          t.FontPx = b->CaptionFont().Height();
          t.Wrapped = text.find_first_of("\r\n") != std::string::npos;
          t.Area = Intersect(shown, screen);
          TRect g = b->GlyphRect({0, 0, b->Width(), b->Height()});
          if (auto* v = dynamic_cast<TVectorCheckBox*>(b)) {
            const int32_t s = v->CheckCellSize();
            if (Empty(g)) g = {0, (b->Height() - s) / 2, s, (b->Height() - s) / 2 + s};
          }
          if (!Empty(g)) {
            const TPoint o = b->ClientToScreen({0, 0});
            t.Glyph = {o.X + g.Left - 1, o.Y + g.Top - 1, o.X + g.Right + 1, o.Y + g.Bottom + 1};
          }
          // A check box's caption has what is right of its check (an end ellipsis cuts the rest).
          if (dynamic_cast<TQuickCheckBox*>(b) && !Empty(g)) t.Room = b->Width() - g.Right - 2 * b->Spacing();
          if (!Empty(t.Area)) Texts.push_back(t);
        }
        if (IsToggle(b) && Intersect(shown, screen) == bounds) Toggles.push_back(b);
      }
      if (auto* w = dynamic_cast<TWinControl*>(c)) {
        const TPoint o = w->ClientToScreen({0, 0});
        walk(w, Intersect(shown, {o.X, o.Y, o.X + w->ClientWidth(), o.Y + w->ClientHeight()}), true);
      }
    }
  };
  walk(Form, Intersect(FormRect(), screen), !only);
}

void TLookWalk::HideTexts() {
  HiddenTexts.clear();
  for (const TLookText& t : Texts) {
    THidden h{t.Control, {}, t.Control->BoundsRect(), 0, 0};
    if (auto* l = dynamic_cast<TQuickLabel*>(t.Control)) {
      h.Opacity = l->TextOpacity;
      l->TextOpacity = 0;
      l->Invalidate();
    } else if (auto* b = dynamic_cast<TCustomQuickBtn*>(t.Control)) {
      h.Caption = b->Caption();
      b->SetCaption("");
      if (b->BoundsRect() != h.Bounds) b->SetBoundsRect(h.Bounds);
      b->Invalidate();
    }
    HiddenTexts.push_back(h);
  }
}

bool TLookWalk::HideAnimatedLabels() {
  bool any = false;
  for (THidden& h : HiddenTexts)
    if (auto* l = dynamic_cast<TQuickLabel*>(h.Control); l && l->TextOpacity != 0 && !h.Options) {
      // A page that animates its labels set their opacity again: they go without their caption.
      h.Caption = l->Caption();
      h.Options = 1;
      l->SetCaption("");
      if (l->BoundsRect() != h.Bounds) l->SetBoundsRect(h.Bounds);
      l->Invalidate();
      any = true;
    }
  return any;
}

void TLookWalk::RestoreTexts() {
  for (const THidden& h : HiddenTexts) {
    if (auto* l = dynamic_cast<TQuickLabel*>(h.Control)) {
      if (h.Options) {
        l->SetCaption(h.Caption);
        if (l->BoundsRect() != h.Bounds) l->SetBoundsRect(h.Bounds);
      } else {
        l->TextOpacity = h.Opacity;
      }
      l->Invalidate();
    } else if (auto* b = dynamic_cast<TCustomQuickBtn*>(h.Control)) {
      b->SetCaption(h.Caption);
      if (b->BoundsRect() != h.Bounds) b->SetBoundsRect(h.Bounds);
      b->Invalidate();
    }
  }
  HiddenTexts.clear();
}

void TLookWalk::FlipToggles() {
  ToggleWas.clear();
  for (TCustomQuickBtn* b : Toggles) {
    ToggleWas.push_back(b->Down());
    b->SetDown(!b->Down());
  }
}

void TLookWalk::RestoreToggles() {
  for (size_t i = 0; i < ToggleWas.size() && i < Toggles.size(); ++i) Toggles[i]->SetDown(ToggleWas[i]);
  ToggleWas.clear();
}

void TLookWalk::Analyse() {
  const TLookRow& row = Rows[Row];
  const size_t before = fFaults.size();
  bool toggleFault = false;
  std::vector<TRect> inks;
  // A row that names a control has its texts to look at.
  if (row.Only && Texts.empty()) Fault("no text to look at in what the row names");
  for (const TLookText& t : Texts) {
    std::vector<double> contrasts;
    TRect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = t.Area.Top; y < t.Area.Bottom; ++y)
      for (int x = t.Area.Left; x < t.Area.Right; ++x) {
        if (x >= t.Glyph.Left && x < t.Glyph.Right && y >= t.Glyph.Top && y < t.Glyph.Bottom) continue;
        const uint32_t a = ShotA.At(x, y), b = ShotB.At(x, y);
        if (!Differs(a, b)) continue;
        contrasts.push_back(ContrastRatio(a, b));
        ink = {std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1), std::max(ink.Bottom, y + 1)};
      }
    const double need = t.FontPx >= 18 ? 3.0 : 4.5;
    char line[256];
    if (contrasts.empty()) {
      Fault(t.Who() + ": no text to be seen");
      inks.push_back({});
      continue;
    }
    // The strongest pixels are the strokes' cores; a few odd ones do not make a text readable.
    std::sort(contrasts.begin(), contrasts.end(), std::greater<>());
    const double contrast = contrasts[std::min(contrasts.size() - 1, contrasts.size() / 50)];
    // A disabled control's text may be faint by design: the guidelines leave it out.
    if (contrast < need && t.Control->Enabled() && !OnFadedCaption(t.Control)) {
      std::snprintf(line, sizeof line, ": contrast %.2f:1, less than %.1f:1", contrast, need);
      Fault(t.Who() + line);
    }
    const std::string key = (t.Control->Owner() ? t.Control->Owner()->Name() : std::string()) + "." + t.Control->Name();
    const double shown = ink.Right - ink.Left, tolerance = 3 + 0.04 * t.Width;
    if (!t.Wrapped && (shown + tolerance < t.Width || (t.Room > 0 && t.Width > t.Room + 1)) &&
        !EllipsisByDesign.count(key)) {
      std::snprintf(line, sizeof line, ": cut, %d of its %d pixels show", int(shown), int(std::ceil(t.Width)));
      Fault(t.Who() + line);
    }
    // Lines that run into a label's bottom edge go on below it, where no one sees them.
    if (t.Wrapped && t.Label && ink.Bottom >= t.Area.Bottom && t.Area.Bottom == ScreenRect(t.Control).Bottom)
      Fault(t.Who() + ": cut, its lines run past the label's bottom");
    inks.push_back(ink);
  }
  for (size_t i = 0; i < Texts.size(); ++i)
    for (size_t j = i + 1; j < Texts.size(); ++j) {
      const TRect o = Intersect(inks[i], inks[j]);
      if (!Empty(o) && o.Width() * o.Height() > 4)
        Fault(Texts[i].Who() + " and " + Texts[j].Who() + " overlap");
    }
  for (TCustomQuickBtn* b : Toggles) {
    TRect r = ScreenRect(b);
    if (auto* box = dynamic_cast<TQuickCheckBox*>(b)) {
      TRect g = box->GlyphRect({0, 0, b->Width(), b->Height()});
      if (auto* v = dynamic_cast<TVectorCheckBox*>(b); v && Empty(g)) {
        const int32_t s = v->CheckCellSize();
        g = {0, (b->Height() - s) / 2, s, (b->Height() - s) / 2 + s};
      }
      if (!Empty(g)) r = {r.Left + g.Left, r.Top + g.Top, r.Left + g.Right, r.Top + g.Bottom};
    }
    r = Intersect(r, ShotA.Area);
    double best = 1;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (Differs(ShotA.At(x, y), ShotC.At(x, y))) best = std::max(best, ContrastRatio(ShotA.At(x, y), ShotC.At(x, y)));
    if (best < kToggleContrast) {
      char line[128];
      std::snprintf(line, sizeof line, ": on and off look alike (contrast %.2f:1)", best);
      const std::string owner = b->Owner() ? b->Owner()->Name() : std::string();
      Fault(owner + "." + b->Name() + " \"" + ShownText(b->Caption()) + "\"" + line);
      toggleFault = true;
    }
  }
  const TRect window = Intersect(LookRect(), ShotA.Area);
  if (!row.Read.empty()) {
    const TRect area = row.ReadArea ? row.ReadArea() : window;
    const std::string read = ReadWithOcr(ShotA, area, OutDir + "/" + Tag + "-" + FileName(row.Name) + "-ocr.png");
    // Compared without case and spaces: the reader may join two words of a caption.
    auto plain = [](const std::string& text) {
      std::string out;
      for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += char(std::tolower(static_cast<unsigned char>(c)));
      return out;
    };
    const std::string lower = plain(read);
    for (const std::string& word : row.Read) {
      if (lower.find(plain(word)) == std::string::npos) Fault("tesseract does not read \"" + word + "\" (it read \"" + read + "\")");
    }
  }
  if (row.Extra)
    for (const std::string& f : row.Extra(ShotA)) Fault(f);
  // KW_LOOK_PICTURES set keeps every window's picture, for a developer to look at.
  const bool faulty = fFaults.size() != before;
  if (faulty || std::getenv("KW_LOOK_PICTURES")) {
    const std::string base = OutDir + "/" + Tag + "-" + FileName(row.Name);
    const TRect around = ShotA.Area;
    WritePng(ShotA, around, base + ".png");
    WritePng(ShotB, around, base + "-texts-hidden.png");
    if (toggleFault) WritePng(ShotC, around, base + "-toggled.png");
    if (faulty) Fault("pictures in " + base + "*.png");
  }
}

void TLookWalk::Poll() {
  if (InPoll || Done()) return;
  InPoll = true;
  // KW_LOOK_TRACE set prints how long each step and phase took, to find where a walk spends it.
  struct TTrace {
    TLookWalk* W;
    TPhase Was;
    size_t Row, Step;
    ~TTrace() {
      static TClock::time_point last = TClock::now();
      if (!std::getenv("KW_LOOK_TRACE") || (W->Phase == Was && W->Row == Row && W->StepIndex == Step)) return;
      std::fprintf(stderr, "[trace] row %zu phase %d->%d step %zu: %.0f ms\n", Row, int(Was), int(W->Phase), Step,
                   std::chrono::duration<double, std::milli>(TClock::now() - last).count());
      last = TClock::now();
    }
  } trace{this, Phase, Row, StepIndex};
  const TLookRow& row = Rows[Row];
  const auto now = TClock::now();
  auto runSteps = [&](const std::vector<TLookStep>& steps, const char* what) {
    if (StepIndex >= steps.size()) return true;
    if (steps[StepIndex]()) {
      ++StepIndex;
      Deadline = TClock::now() + kStepTime;
    } else if (now > Deadline) {
      Fault(std::string(what) + " step " + std::to_string(StepIndex + 1) + " did not succeed");
      Recover();
    }
    return false;
  };
  // once: the change was the walk's own and paints at once (the redraw before the picture
  // waits for it), so one picture is enough.
  auto startSettle = [&](bool once = false) {
    Last = TRootPixels();
    SettleEnd = TClock::now() + kSettleTime;
    SettleOnce = once;
  };
  // The window went away while it was looked at.
  if ((Phase == TPhase::Shown || Phase == TPhase::Hidden || Phase == TPhase::Flipped) &&
      (!row.Window || row.Window() != Form || !FormShows(Form))) {
    HiddenTexts.clear();
    ToggleWas.clear();
    Fault("the window closed while it was looked at");
    Recover();
    InPoll = false;
    return;
  }
  switch (Phase) {
    case TPhase::Reach:
      if (runSteps(row.Reach, "reach")) {
        Phase = TPhase::Appear;
        Deadline = now + kStepTime;
      }
      break;
    case TPhase::Appear: {
      TCustomForm* f = row.Window ? row.Window() : nullptr;
      if (FormShows(f)) {
        Form = f;
        // The pointer away, so that no control shows its hover look.
        if (!row.KeepPointer) {
          const TPoint park = RootSize();
          ToolOutput({"xdotool", "mousemove", std::to_string(park.X - 2), std::to_string(park.Y - 2)});
        }
        Phase = TPhase::Shown;
        startSettle();
      } else if (now > Deadline) {
        Fault("the window did not show");
        Recover();
      }
      break;
    }
    case TPhase::Shown:
      if (!Settle()) break;
      ShotA = Last;
      Collect();
      HideTexts();
      Phase = TPhase::Hidden;
      startSettle(true);
      break;
    case TPhase::Hidden:
      if (!Settle()) break;
      if (HideAnimatedLabels()) {
        startSettle(true);
        break;
      }
      ShotB = Last;
      RestoreTexts();
      FlipToggles();
      Phase = TPhase::Flipped;
      // Toggles may animate to their new state: their picture waits until it rests.
      startSettle(Toggles.empty());
      break;
    case TPhase::Flipped:
      // Without toggles there is nothing flipped to look at.
      if (!Toggles.empty() && !Settle()) break;
      ShotC = Toggles.empty() ? ShotB : Last;
      RestoreToggles();
      Analyse();
      ++fLooked;
      Phase = TPhase::Leave;
      StepIndex = 0;
      Deadline = now + kStepTime;
      break;
    case TPhase::Leave:
      if (runSteps(row.Leave, "leave")) {
        Phase = TPhase::Gone;
        Deadline = now + kStepTime;
      }
      break;
    case TPhase::Gone: {
      TCustomForm* f = row.Window ? row.Window() : nullptr;
      if (row.Leave.empty() || row.Stays || !FormShows(f)) NextRow();
      else if (now > Deadline) {
        Fault("the window did not close");
        Recover();
      }
      break;
    }
  }
  InPoll = false;
}

}  // namespace kw::test

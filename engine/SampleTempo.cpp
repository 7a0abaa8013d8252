/*
 * Asks the user how fast a channel's sample is and stores the answer as its tempo.
 * DetectSampleTempo clears an active stretch, lets AskTempoChoice show the dialog, and hands the
 * button code to ApplyTempoChoice, which writes the sample's tempo and returns the text of a
 * possible follow-up question. Depending on askProjectTempo, the result then goes to the song
 * tempo or to the channel's stretch length. The pitch, multiplier and stretch time set aside at
 * the start are put back at the end, also after a cancel.
 */
#include "engine/SampleTempo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "audio/DSP_TempoDetection3.h"
#include "core/MsgForm.h"
#include "core/UserQuestions.h"
#include "engine/Channel.h"
#include "engine/PublicChannel.h"
#include "song/Undo.h"
#include "song/SongClock.h"

namespace kw {

namespace {

double RealDetector(TWAVSample& sample) {
  TWaitCursorScope wait;
  TTempoDetectorEx detector;
  detector.Detect(&sample);
  return detector.BestTempo;
}

// Three decimals hide floating-point residue: 127.99996 becomes 128, which GeneralNumber then
// shows without decimals.
double Round3(double v) { return std::round(v * 1000) / 1000; }

// Up to 15 significant digits, no trailing zeros.
std::string GeneralNumber(double v) {
  std::ostringstream s;
  s.precision(15);
  s << v;
  return s.str();
}

// Unlike GeneralNumber this keeps trailing zeros, so 128 reads "128.000".
std::string Fixed3(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// Beats go in as 0 and the tempo as known, so the solver fills in the beats for the whole sample
// length.
double SampleBeats(const TWAVSample& s) {
  double beats = 0, tempo = s.Tempo;
  s.SolveBeatsOrTempo(beats, tempo, s.Length);
  return beats;
}

// Reads a number; the old value when the text is not one.
double ParseNumber(const std::string& text, double old) {
  try {
    // stod stops at the first character that doesn't fit, so "120 bpm" gives 120; text without a
    // leading number throws and ends in the handler below.
    size_t used = 0;
    const double v = std::stod(text, &used);
    return std::isfinite(v) ? v : old;
  } catch (const std::exception&) {
    return old;
  }
}

// Also changes its argument: the suffix is added to a only after the text has been built, so the
// sentence quotes the bare number and the caller's button label carries the suffix.
std::string Explanation(const TChanWAVSample& s, std::string& a) {
  const std::string beats = GeneralNumber(Round3(SampleBeats(s)));
  if (s.TempoAuto) {
    const std::string text = "This sample did not come with tempo information, so it is advised that you select a |range| "
                             "if the estimated tempo (" + a + " BPM, " + beats + " beats" + ") doesn't look correct.";
    a += " (estimated)";
    return text;
  }
  const std::string text = "This sample came with tempo information embedded (|" + a + "| BPM, |" + beats + "| beats" +
                           "), so it is advised that you keep the original value.";
  a += " (embedded)";
  return text;
}

int32_t AskTempoChoice(TChanWAVSample& s) {
  std::string a = GeneralNumber(Round3(s.Tempo));
  const std::string e = Explanation(s, a);
  const std::string p = GeneralNumber(Round3(SongTempo)) + " (project)";
  const std::string text =
      "Tempo detection - " + s.GetTitle() +
      "|Please select the tempo range (in BPM) this sample is the most likely to be in, or choose to keep the tempo "
      "this sample is currently assigned to.\r\r" + e + "\r\r" +
      "If you simply wish to synchronize this sample with the project, select the project's tempo." + "\r\r" +
      "If you believe this sample should not be tempo-synchronized, select no tempo.";
  // The order here is tied to ApplyTempoChoice, which reads the answer as 256 plus the button's
  // index: 256 keeps the tempo, 257 to 260 are the ranges, 263 is the project. Moving a button
  // means changing the codes there.
  const std::vector<std::string> buttons = {a, "50 to 100", "75 to 150", "100 to 200", "150 to 300",
                                            "Type in (BPM)", "Type in (beats)", p, "No tempo"};
  return MsgBoxEx(text, 262182, buttons, static_cast<int32_t>(buttons.size()) - 1, SetMsgTextHighlighted);
}

// The answer applied to the sample; the question about the project tempo that follows (empty
// none).
std::string ApplyTempoChoice(TChanWAVSample& s, int32_t answer) {
  const std::string ask = "Would you like to set the project tempo to this value?";
  if (answer >= 257 && answer <= 260) {
    static const double kLow[4] = {50, 75, 100, 150};
    const double low = kLow[answer - 257], high = low * 2;
    // The detected tempo is moved by octaves into the chosen range: with 75 to 150, 40 becomes 80
    // and 320 becomes 160. A result of 1 or less is stored as it is; doubling a 0 would never end.
    double tempo = DetectTempoOfSample(s);
    if (tempo > 1) {
      while (tempo < low) tempo *= 2;
      while (tempo > high) tempo /= 2;
    }
    s.Tempo = tempo;
    s.TempoAuto = true;
    return "The tempo for this sample has been detected as |" + Fixed3(tempo) + "| BPM.\r\r" +
           "Would you like to set the project tempo to this value (you might have to adjust decimals manually)?";
  }
  if (answer == 256) return "The tempo for this sample has been kept as |" + GeneralNumber(Round3(s.Tempo)) + "| BPM.\r\r" + ask;
  if (answer == 263) {
    s.Tempo = SongTempo;
    s.TempoAuto = true;
    return std::string();
  }
  if (answer == 261 || answer == 262) {
    const bool beats = answer == 262;
    const double old = beats ? SampleBeats(s) : s.Tempo;
    std::string text = s.Tempo == 0 ? std::string() : GeneralNumber(Round3(old));
    if (!EditText(beats ? "Length (beats)" : "Tempo value (BPM)", text)) return std::string();
    // Unreadable input falls back to the old value before the limits apply, and a negative entry
    // becomes 0.
    const double v = std::clamp(ParseNumber(text, old), 0.0, beats ? 8000.0 : 1000.0);
    if (beats) s.SetBeats(v);
    else s.Tempo = v;
    s.TempoAuto = true;
    return "The tempo for this sample has been set to |" + GeneralNumber(Round3(s.Tempo)) + "| BPM.\r\r" + ask;
  }
  // Whatever matched no case above ends here, including the last button, "No tempo".
  s.Tempo = 0;
  s.TempoAuto = true;
  return std::string();
}

}  // namespace

double (*DetectTempoOfSample)(TWAVSample& sample) = RealDetector;

bool DetectSampleTempo(TChannel& ch, bool askProjectTempo) {
  TChannelBlock& b = ch.Block;
  const int32_t pitch = b.PitchShift, multiplier = b.StretchMultiplier;
  int32_t stretch = b.StretchTime;
  // The sample is judged unstretched.
  if (ch.StretchActive()) {
    b.PitchShift = b.StretchMultiplier = 0;
    ch.SetStretchTime(0, true);
  }
  TChanWAVSample& s = *ch.Sample;
  s.UpdateAutoTempo();
  const int32_t answer = AskTempoChoice(s);
  const bool cancelled = answer == IDCANCEL;
  if (!cancelled) {
    const std::string question = ApplyTempoChoice(s, answer);
    // Rounded before the comparison, so the project question is skipped when the song already has
    // this tempo to three decimals.
    const double t = Round3(s.Tempo);
    if (askProjectTempo && !question.empty() && SongTempo != t &&
        MsgBox("Tempo detection|" + question, MB_YESNO | MB_ICONQUESTION, SetMsgTextHighlighted) == IDYES)
      SetTempo(t, true);
    if (!askProjectTempo) {
      double beats = SampleBeats(s);
      if (beats <= 0) beats = 4;
      // Stretch time counts 48ths of a step. With 96 ticks per beat and 24 per step, 4 beats give
      // 96 * 4 * 48 / 24 = 768. No tempo gives 0.
      stretch = s.Tempo == 0 ? 0 : static_cast<int32_t>(std::lround(TicksPerBeat * beats * 48 / TicksPerStep));
    }
  }
  // Pitch and multiplier return before SetStretchTime, so that call already works with the user's
  // values.
  b.PitchShift = pitch;
  b.StretchMultiplier = multiplier;
  ch.SetStretchTime(stretch, true);
  return !cancelled;
}

void TPublicChannel::DetectTempo() {
  SaveChannelUndo(GetName(1) + " - detect tempo", this);
  DetectSampleTempo(*this, false);
}

}  // namespace kw

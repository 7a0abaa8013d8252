// Streams and numbers through the clipboard, and the module's load-time set-up.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/CompressedWAVSample.h"
#include "audio/WAVFiles.h"
#include "core/Stream.h"

namespace kw {

// Returns true with the stream rewound, ready to be read from the start. False means no data in
// that format or a failed write, which may leave part of the block in the stream.
bool ReadClipboardStream(TClipboardFormat format, TStream& stream) {
  auto block = GetClipboardData(format);
  if (!block) return false;
  try {
    stream.WriteBuffer(block->data(), static_cast<int64_t>(block->size()));
  } catch (const EStreamError&) {
    return false;
  }
  stream.SetPosition(0);
  return true;
}

bool WriteClipboardStream(TClipboardFormat format, TStream& stream) {
  std::vector<uint8_t> bytes;
  try {
    // Sizing the buffer is inside the try because a failed allocation also has to end as false.
    bytes.resize(static_cast<size_t>(stream.Size()));
    // The whole stream is copied, wherever its position was; the old position is not restored.
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  } catch (const std::exception&) {
    return false;
  }
  return SetClipboardData(format, bytes.data(), bytes.size());
}

void CopyValueToClipboard(double value) {
  char text[64];
  // 15 significant digits keep 0.1 from being written as 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.15g", value);
  SetClipboardText(text);
}

namespace {

// The whole text as one finite number (blanks around it allowed).
bool ReadNumber(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // from_chars does not accept a leading plus, so it is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double v = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must use up the text, so "12abc" fails; "inf" and "nan" parse but are refused as
  // not finite. The output is untouched on failure.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

bool ParseValueText(const std::string& text, double& value) {
  if (text.empty() || text.size() > 63) return false;
  std::string_view view(text);
  size_t slash = view.find('/');
  // A fraction is taken as it stands, without the percentage rule below: "3/2" gives 1.5, whereas
  // "1.5" gives 0.015.
  if (slash != std::string_view::npos) {
    double numerator = 0, denominator = 0;
    if (!ReadNumber(view.substr(0, slash), numerator)) return false;
    // A zero or unreadable denominator falls back to the numerator, so "3/0" gives 3.
    const double quotient =
        ReadNumber(view.substr(slash + 1), denominator) && denominator != 0 ? numerator / denominator : numerator;
    // A quotient of two finite numbers can still overflow: no value then.
    if (!std::isfinite(quotient)) return false;
    value = quotient;
    return true;
  }
  bool percent = !view.empty() && view.back() == '%';
  if (percent) view.remove_suffix(1);
  double number = 0;
  if (!ReadNumber(view, number)) return false;
  // A plain number above 1 is a percentage too: 50 means 0.5.
  value = (percent || number > 1) ? number / 100 : number;
  return true;
}

bool GetClipboardValue(double& value) {
  auto text = GetClipboardText();
  return text && ParseValueText(*text, value);
}

bool GetClipboardNormValue(double& value) {
  bool found = GetClipboardValue(value);
  // Runs even when nothing was read, so the caller's incoming value is brought into 0..1 and must
  // be initialised. NaN is tested first because clamp would pass it through.
  value = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  return found;
}

void WAVFilesInitialize() {
  CF_AudioClipboardFile = RegisterClipboardFormat("Audio clipboard file");
  InitCompressedFormats();
}

}  // namespace kw

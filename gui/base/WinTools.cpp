/*
 * Collects small, mostly independent services: GUID texts, interface fonts, locale and date texts,
 * a remembered timer period and a thread count. InitWinTools sets up the forms, picks the fonts
 * and builds the file name table; DoneWinTools forgets the timer request and takes the forms down.
 * The chosen font names and the timer period are globals that stay until changed again.
 */
#include "gui/base/WinTools.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "core/CivilDays.h"
#include "core/FileNames.h"
#include "gui/vcl/Application.h"
#include "platform/LocaleInfo.h"
#include "platform/MessageBox.h"
#include "platform/TempFolder.h"
#include "platform/WinScreen.h"

namespace kw {

std::string NewGUIDString() {
  // One generator per thread, seeded once, so concurrent calls need no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  uint64_t a = rng(), b = rng();
  // Version 4, variant 1, as a random GUID carries.
  a = (a & ~0xF000ULL) | 0x4000ULL;
  // Sets the top two bits to binary 10, so the fourth group begins with 8, 9, A or B: a top byte
  // of FF becomes BF.
  b = (b & ~(0xC0ULL << 56)) | (0x80ULL << 56);
  char buf[40];
  // The text is 38 characters, 32 digits, 4 hyphens and 2 braces, which with the closing zero fits
  // the 40 bytes.
  std::snprintf(buf, sizeof(buf), "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  return buf;
}

std::string GetTempFolder() { return RunTempFolder(); }

// ---- fonts, system and text ------------------------------------------------------------------------

std::string UIFontName = "Arial", UIFontName2 = "Tahoma", UIFontName3 = "Trebuchet MS", UIFontName4 = "Calibri";
std::string UIFontFile = "arial";
char32_t MoreGlyph = U'\u22EF';

namespace {
int32_t gTimerResolution = -1;

// Days since 30 December 1899 from a civil date, and back.
int64_t DateTimeDays(int32_t y, int32_t m, int32_t d) { return DaysFromCivil(y, m, d) + kDateTimeEpochDays; }
void CivilFromDateTimeDays(int64_t days, int32_t& y, int32_t& m, int32_t& d) {
  CivilFromDays(days - kDateTimeEpochDays, y, m, d);
}

std::string TwoDigits(int32_t v) {
  char buf[8];
  std::snprintf(buf, sizeof(buf), "%02d", v);
  return buf;
}

}  // namespace

void DebugMessage(const std::string& text, bool show) {
  if (show) SystemMessageBox("Debug", text, MB_ICONASTERISK);
}

void ChooseUIFonts() {
  if (IsFontFamilyInstalled("Segoe UI")) {
    UIFontName = UIFontName2 = "Segoe UI";
    UIFontFile = "segoeui";
  } else {
    MoreGlyph = U'-';
  }
}

void GetVersionInfoString(const std::string&, int32_t, std::string& text) { text.clear(); }

void GetLocaleString(uint32_t type, std::string& text) { GetUserLocaleInfo(type, text); }

void DateToShortText(TDateTime date, std::string& text) {
  int32_t ty, tm, td;
  LocalToday(ty, tm, td);
  // The fraction is the time of day. Rounding down drops it, also before the epoch, where -0.25
  // belongs to day -1.
  const int64_t day = int64_t(std::floor(date));
  if (day == DateTimeDays(ty, tm, td)) {
    text = "Today";
    return;
  }
  int32_t y, m, d;
  CivilFromDateTimeDays(day, y, m, d);
  std::string pattern, separator;
  GetUserLocaleInfo(LOCALE_SSHORTDATE, pattern);
  GetUserLocaleInfo(LOCALE_SDATE, separator);
  // Only the pattern's first letter counts: "dd/MM/yyyy" gives 07/03 for 7 March, while
  // "M/d/yyyy", "yyyy-MM-dd" and an empty pattern give 03/07.
  const bool dayFirst = !pattern.empty() && std::tolower(static_cast<unsigned char>(pattern[0])) == 'd';
  text = dayFirst ? TwoDigits(d) + separator + TwoDigits(m) : TwoDigits(m) + separator + TwoDigits(d);
}

void LowerFirstLetter(const std::string& word, std::string& text) {
  text = word;
  // A capital in second place marks an abbreviation: "DVD" stays, "Open" becomes "open". The casts
  // matter because a negative char is undefined for these functions.
  if (word.size() < 2 || std::isupper(static_cast<unsigned char>(word[1]))) return;
  text[0] = char(std::tolower(static_cast<unsigned char>(word[0])));
}

void SetTimerResolution(int32_t ms) {
  if (ms == gTimerResolution) return;
  // Negative values all mean no request; 0 is raised to 1.
  gTimerResolution = ms < 0 ? -1 : std::clamp(ms, 1, 1000000);
}

int32_t RequestedTimerResolution() { return gTimerResolution; }

void YieldThread() { std::this_thread::yield(); }

int32_t CountProcessThreads() {
  std::error_code ec;
  int32_t n = 0;
  // Linux keeps one entry per thread in this folder. The error code form does not throw, and an
  // error midway discards the partial count.
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return ec || n == 0 ? -1 : n;
}

void InitWinTools() {
  // The application and the screen of the component model the windows stand on.
  InitForms();
  // Numbers are written with "." and no thousands separator everywhere already: the program
  // formats them itself, never through the locale.
  ChooseUIFonts();
  BuildFileNameCharTable();
}

void DoneWinTools() {
  SetTimerResolution(-1);
  DoneForms();
}

}  // namespace kw

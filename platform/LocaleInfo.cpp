/*
 * Turns what the C library knows of the user's locale into short texts and date patterns, chosen
 * by type. Each query opens a temporary locale object, reads formats and separators from it, and
 * takes language and country from the locale name in the environment. Nothing is kept between
 * calls.
 */
#include "platform/LocaleInfo.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace kw {

namespace {

// The user's locale for one query; the C locale when the environment names none that exists.
class TUserLocale {
 public:
  TUserLocale() : Loc(newlocale(LC_ALL_MASK, "", nullptr)) {}
  ~TUserLocale() {
    if (Loc) freelocale(Loc);
  }
  // The text is copied at once, as it belongs to the locale object, which the destructor frees.
  std::string Info(nl_item item) const { return Loc ? nl_langinfo_l(item, Loc) : nl_langinfo(item); }
  std::string Name() const {
    const char* n = Loc ? getenv_locale() : nullptr;
    return n ? n : "C";
  }

 private:
  locale_t Loc;
  static const char* getenv_locale() {
    // An empty variable counts as unset, so the next one is tried.
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"})
      if (const char* v = std::getenv(var); v && *v) return v;
    return nullptr;
  }
};

// "%d.%m.%Y" as "dd.MM.yyyy".
std::string DatePattern(const std::string& format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    // A lone % at the end has no letter after it and is copied like any other character.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    const char c = format[++i];
    switch (c) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "MM"; break;
      case 'y': out += "yy"; break;
      case 'Y': out += "yyyy"; break;
      case 'D': out += "MM/dd/yy"; break;
      case 'F': out += "yyyy-MM-dd"; break;
      default: break;
    }
  }
  return out;
}

// The first character between two fields of a pattern.
std::string SeparatorOf(const std::string& pattern, const char* fields) {
  for (char c : pattern)
    if (!std::strchr(fields, c)) return std::string(1, c);
  return std::string();
}

}  // namespace

bool GetUserLocaleInfo(uint32_t type, std::string& text) {
  const TUserLocale loc;
  text.clear();
  std::string name = loc.Name();
  // "de_DE.UTF-8" becomes "de_DE" with bar at 2, giving "de", "DE" and "de-DE" below; "C" has no
  // bar, so its country is empty.
  name = name.substr(0, name.find('.'));
  const size_t bar = name.find('_');
  switch (type) {
    case LOCALE_SDECIMAL: text = loc.Info(RADIXCHAR); break;
    case LOCALE_STHOUSAND: text = loc.Info(THOUSEP); break;
    case LOCALE_SSHORTDATE: text = DatePattern(loc.Info(D_FMT)); break;
    case LOCALE_SDATE: text = SeparatorOf(DatePattern(loc.Info(D_FMT)), "dMy"); break;
    // The time format is still raw here, so the % and its letters are skipped too: "%H:%M:%S"
    // gives ":".
    case LOCALE_STIME: text = SeparatorOf(loc.Info(T_FMT), "%HIMSpr"); break;
    case LOCALE_SISO639LANGNAME:
    case LOCALE_SLANGUAGE: text = name.substr(0, bar); break;
    case LOCALE_SISO3166CTRYNAME: text = bar == std::string::npos ? std::string() : name.substr(bar + 1); break;
    case LOCALE_SNAME:
      text = name;
      if (bar != std::string::npos) text[bar] = '-';
      break;
    default: return false;
  }
  return true;
}

void LocalToday(int32_t& year, int32_t& month, int32_t& day) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
  year = t.tm_year + 1900;
  month = t.tm_mon + 1;
  day = t.tm_mday;
}

}  // namespace kw

// Texts of the user's locale, from the C library: the locale named by the environment
// (LC_ALL, LC_TIME, LANG), asked afresh at every call.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The information types asked for.
constexpr uint32_t LOCALE_SLANGUAGE = 0x0002;
constexpr uint32_t LOCALE_SDECIMAL = 0x000E;
constexpr uint32_t LOCALE_STHOUSAND = 0x000F;
constexpr uint32_t LOCALE_SDATE = 0x001D;
constexpr uint32_t LOCALE_STIME = 0x001E;
constexpr uint32_t LOCALE_SSHORTDATE = 0x001F;
constexpr uint32_t LOCALE_SISO639LANGNAME = 0x0059;
constexpr uint32_t LOCALE_SISO3166CTRYNAME = 0x005A;
constexpr uint32_t LOCALE_SNAME = 0x005C;

// False (text empty) for a type not given here. The short date comes as a pattern of
// "d", "dd", "M", "MM", "yy", "yyyy" and the date separator.
bool GetUserLocaleInfo(uint32_t type, std::string& text);
// Local calendar date of now.
void LocalToday(int32_t& year, int32_t& month, int32_t& day);

}  // namespace kw

// The font families installed for the user, as fontconfig lists them.
#pragma once

#include <string>
#include <vector>

namespace kw {

// Sorted, each family once (a face with several names gives its first); empty when
// fontconfig cannot be asked.
std::vector<std::string> ListFontFamilies();

}  // namespace kw

// The browser's search terms: a strict search looks for the whole text, a smart one for words
// joined by AND (the default) and OR, with wildcard masks and double-quoted phrases. Tests
// build and match them without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

struct TSearchTerm {
  std::string Mask;  // "*" + word + "*" when the word holds a wildcard, else empty
  std::string Text;  // the upper-cased word, used without a mask
  int32_t Group = 0;
};

struct TSearchQuery {
  std::vector<TSearchTerm> Terms;
  int32_t GroupCount = 0;
  // A smart search leaves the current project out unless a word asks for it.
  bool SkipProject = false;
  // The one query that is answered, not searched.
  bool Rude = false;
};

TSearchQuery BuildSearchQuery(const std::string& query, bool smart);

// True when every group has a term matching one of the names (a row's own name and, in a
// smart search, its parents' names). counts is scratch space of GroupCount entries.
bool SearchNamesMatch(const TSearchQuery& query, const std::vector<const std::string*>& names,
                      std::vector<int32_t>& counts);

// The hint bar's report of a search that tested count rows.
std::string SearchReport(int32_t count, bool found);

}  // namespace kw

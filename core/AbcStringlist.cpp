/*
 * Keeps a list of texts in order by binary search. Adding and finding both prepare a key,
 * upper-cased when case is ignored, and pass it to Search, whose result is either the match or the
 * place to insert.
 */
#include "core/AbcStringlist.h"

#include "core/AllTools.h"

namespace kw {

int TAbcStringlist::Search(const std::string& key, bool& equal) const {
  equal = false;
  const int count = Count();
  int low = 0, high = count - 1;
  for (;;) {
    // Rounds up to the upper middle. With A, C, E and key D, i is 1, then 2, then low 2 passes
    // high 1 and 2 is returned, the place before E. An empty list gives i = 0 = count and returns
    // before Items is read.
    const int i = low + (high - low + 1) / 2;
    if (i == count || low > high) return i;
    // Items stored as given are compared upper-cased when the comparison ignores case.
    const std::string& item = Items[static_cast<size_t>(i)].Text;
    const int c = IgnoreCase && !UpperCaseItems ? UpperCaseAscii(item).compare(key) : item.compare(key);
    if (c < 0) {
      low = i + 1;
    } else if (c > 0) {
      high = i - 1;
    } else {
      equal = true;
      return i;
    }
  }
}

int TAbcStringlist::AddSorted(const std::string& text) {
  if (text.empty()) return -1;
  const std::string key = IgnoreCase ? UpperCaseAscii(text) : text;
  const std::string& stored = UpperCaseItems ? key : text;
  bool equal = false;
  const int i = Search(key, equal);
  if (equal) {
    if (Duplicates == TDuplicates::Ignore) return -1;
    if (Duplicates == TDuplicates::Error)
      throw EStringListError("An attempt was made to add a duplicate item to the list");
  }
  // Any other duplicate setting reaches this line, and the new item goes directly before the equal
  // one found.
  Items.insert(Items.begin() + i, TItem{stored, nullptr});
  return i;
}

int TAbcStringlist::AddSortedObject(const std::string& text, void* object) {
  const int i = AddSorted(text);
  if (i >= 0) SetObject(i, object);
  return i;
}

int TAbcStringlist::FindSorted(const std::string& text) const {
  if (text.empty()) return -1;
  bool equal = false;
  const int i = Search(IgnoreCase ? UpperCaseAscii(text) : text, equal);
  return equal ? i : -1;
}

void TAbcStringlist::SetUpperCaseItems(bool flag) {
  UpperCaseItems = flag;
  // Items are changed in place without sorting again, and a false flag does not bring back the
  // earlier case.
  if (flag)
    for (TItem& item : Items) item.Text = UpperCaseAscii(item.Text);
}

void TAbcStringlist::Delete(int index) {
  // Only the entry goes; its attached object is not freed, and later indexes move down by one.
  if (index >= 0 && index < Count()) Items.erase(Items.begin() + index);
}

}  // namespace kw

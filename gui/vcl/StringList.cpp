/*
 * Implements string lists in two layers. TStrings derives joined text, comma text, name=value
 * access and file transfer from a few virtual calls such as Get, Insert, Delete and Clear, and
 * TStringList supplies those over a vector of text and object pairs. TStringList brackets its
 * changes with Changing and Changed, which stay silent while the update count is above zero;
 * BeginUpdate and EndUpdate nest, and the outermost pair fires the events instead. A sorted
 * TStringList must keep the order CompareItems defines, because Find searches it by halves.
 */
#include "gui/vcl/StringList.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/FileReplace.h"

namespace kw {

namespace {

// Folds case one byte at a time, so a UTF-8 letter of several bytes is not folded as a letter.
// When one text is the start of the other, the shorter goes first: "ab" against "abc" gives -1.
int32_t CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast is needed because tolower takes unsigned char values; a negative char from a UTF-8
    // byte would be undefined behaviour.
    const int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

// ---- TStrings ----------------------------------------------------------------------------------

void TStrings::Put(int32_t index, const std::string& text) {
  // Read before Delete, which drops the object along with its line; InsertObject then gives it
  // back.
  TObject* object = GetObject(index);
  BeginUpdate();
  Delete(index);
  InsertObject(index, text, object);
  EndUpdate();
}

int32_t TStrings::Add(const std::string& text) {
  const int32_t index = Count();
  Insert(index, text);
  return index;
}

int32_t TStrings::AddObject(const std::string& text, TObject* object) {
  const int32_t index = Add(text);
  if (index >= 0) PutObject(index, object);
  return index;
}

void TStrings::InsertObject(int32_t index, const std::string& text, TObject* object) {
  Insert(index, text);
  PutObject(index, object);
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  for (int32_t i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetObject(i));
  EndUpdate();
}

bool TStrings::CompareTexts(const std::string& a, const std::string& b) const { return CompareNoCase(a, b) == 0; }

int32_t TStrings::IndexOf(const std::string& text) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (CompareTexts(Get(i), text)) return i;
  return -1;
}

int32_t TStrings::IndexOfObject(const TObject* object) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

void TStrings::Exchange(int32_t a, int32_t b) {
  BeginUpdate();
  const std::string ta = Get(a), tb = Get(b);
  TObject* oa = GetObject(a);
  TObject* ob = GetObject(b);
  Put(a, tb);
  PutObject(a, ob);
  Put(b, ta);
  PutObject(b, oa);
  EndUpdate();
}

void TStrings::Move(int32_t from, int32_t to) {
  if (from == to) return;
  BeginUpdate();
  const std::string text = Get(from);
  TObject* object = GetObject(from);
  Delete(from);
  InsertObject(to, text, object);
  EndUpdate();
}

bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

std::string TStrings::Text() const {
  std::string out;
  // The last line is ended too, which keeps a trailing empty line: "a" and "" give "a\n\n", and
  // SetText splits that back into the same two lines.
  for (int32_t i = 0; i < Count(); ++i) out += Get(i) + LineBreak;
  return out;
}

void TStrings::SetText(const std::string& text) {
  BeginUpdate();
  Clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    Add(text.substr(start, end - start));
    // CR LF counts as one break: in "a\r\nb" end moves from 1 to 2 and the next line starts at 3.
    // A break at the very end adds no further empty line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  EndUpdate();
}

std::string TStrings::CommaText() const {
  std::string out;
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string t = Get(i);
    if (i) out += ',';
    // An empty text is quoted as well, otherwise a list with one empty line would look the same as
    // an empty list.
    if (t.find_first_of(", \"") == std::string::npos && !t.empty()) {
      out += t;
      continue;
    }
    out += '"';
    for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out;
}

// Unquoted items end at a comma or a space, so both "a,b" and "a b" give two items. A quoted item
// runs to its closing quote, and whatever follows up to the next comma is dropped. For example, "x
// ""y""",z gives x "y" and z.
void TStrings::SetCommaText(const std::string& text) {
  BeginUpdate();
  Clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::string item;
    if (i < text.size() && text[i] == '"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        item += text[i];
      }
      while (i < text.size() && text[i] != ',') ++i;
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != ' ') item += text[i++];
      while (i < text.size() && text[i] == ' ') ++i;
    }
    Add(item);
    if (i < text.size() && text[i] == ',') {
      ++i;
      // The loop ends after a final comma, so the empty item behind it is added here: "a," gives
      // "a" and an empty text.
      if (i == text.size()) Add("");
    }
  }
  EndUpdate();
}

std::string TStrings::Names(int32_t index) const {
  const std::string t = Get(index);
  const size_t at = t.find(NameValueSeparator);
  return at == std::string::npos ? std::string() : t.substr(0, at);
}

std::string TStrings::ValueFromIndex(int32_t index) const {
  const std::string t = Get(index);
  // Splits at the first separator, so "a=b=c" has the value "b=c".
  const size_t at = t.find(NameValueSeparator);
  return at == std::string::npos ? std::string() : t.substr(at + 1);
}

int32_t TStrings::IndexOfName(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string t = Get(i);
    const size_t at = t.find(NameValueSeparator);
    if (at != std::string::npos && CompareTexts(t.substr(0, at), name)) return i;
  }
  return -1;
}

std::string TStrings::Values(const std::string& name) const {
  const int32_t i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(const std::string& name, const std::string& value) {
  const int32_t i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
  } else if (i >= 0) {
    // The line is written anew with the name as given: with "Size=1" stored, SetValue("size", "2")
    // leaves "size=2" when names compare without case.
    Put(i, name + NameValueSeparator + value);
  } else {
    Add(name + NameValueSeparator + value);
  }
}

void TStrings::BeginUpdate() {
  // Told before the count rises, so OnChanging still fires for the update as a whole.
  if (fUpdateCount == 0) SetUpdateState(true);
  ++fUpdateCount;
}

void TStrings::EndUpdate() {
  if (fUpdateCount > 0 && --fUpdateCount == 0) SetUpdateState(false);
}

bool TStrings::LoadFromFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream data;
  data << in.rdbuf();
  std::string text = data.str();
  // The UTF-8 byte order mark would otherwise become part of the first line and spoil comparisons
  // with it.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  SetText(text);
  return true;
}

bool TStrings::SaveToFile(const std::string& fileName) const {
  const std::string text = Text();
  return WriteFileReplacing(fileName, text.data(), text.size());
}

bool TStrings::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TStrings*>(source);
  if (!other) return TPersistent::Assign(source);
  BeginUpdate();
  Clear();
  LineBreak = other->LineBreak;
  NameValueSeparator = other->NameValueSeparator;
  AddStrings(*other);
  EndUpdate();
  return true;
}

// ---- TStringList -------------------------------------------------------------------------------

TStringList::~TStringList() {
  OnChange = {};
  OnChanging = {};
  if (OwnsObjects)
    for (TItem& item : fItems) delete item.Object;
}

void TStringList::Check(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// SetUpdateState calls this while the count is still 0, and Changed once it is back to 0, so the
// outermost update fires one of each.
void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) Changing();
  else Changed();
}

int32_t TStringList::CompareItems(const std::string& a, const std::string& b) const {
  if (fCaseSensitive) return a < b ? -1 : a == b ? 0 : 1;
  return CompareNoCase(a, b);
}

bool TStringList::CompareTexts(const std::string& a, const std::string& b) const { return CompareItems(a, b) == 0; }

std::string TStringList::Get(int32_t index) const {
  Check(index);
  return fItems[size_t(index)].Text;
}

void TStringList::Put(int32_t index, const std::string& text) {
  if (fSorted) throw EListError("Operation not allowed on sorted list");
  Check(index);
  Changing();
  fItems[size_t(index)].Text = text;
  Changed();
}

TObject* TStringList::GetObject(int32_t index) const {
  Check(index);
  return fItems[size_t(index)].Object;
}

void TStringList::PutObject(int32_t index, TObject* object) {
  Check(index);
  Changing();
  fItems[size_t(index)].Object = object;
  Changed();
}

// Callers pass an index from 0 to Count(), where Count() appends. Nothing is checked here, and a
// sorted Add comes through with the place Find gave.
void TStringList::InsertItem(int32_t index, const std::string& text, TObject* object) {
  Changing();
  fItems.insert(fItems.begin() + index, TItem{text, object});
  Changed();
}

void TStringList::Insert(int32_t index, const std::string& text) {
  if (fSorted) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  InsertItem(index, text, nullptr);
}

int32_t TStringList::Add(const std::string& text) {
  if (!fSorted) {
    InsertItem(Count(), text, nullptr);
    return Count() - 1;
  }
  int32_t index = 0;
  if (Find(text, index)) {
    if (Duplicates == TDuplicates::dupIgnore) return index;
    if (Duplicates == TDuplicates::dupError) throw EListError("String list does not allow duplicates");
  }
  InsertItem(index, text, nullptr);
  return index;
}

void TStringList::Delete(int32_t index) {
  Check(index);
  Changing();
  // The line is out of the list before its object is deleted, so a destructor that looks at the
  // list does not find it.
  TObject* object = fItems[size_t(index)].Object;
  fItems.erase(fItems.begin() + index);
  if (OwnsObjects) delete object;
  Changed();
}

void TStringList::Clear() {
  if (fItems.empty()) return;
  Changing();
  std::vector<TItem> old;
  old.swap(fItems);
  if (OwnsObjects)
    for (TItem& item : old) delete item.Object;
  Changed();
}

int32_t TStringList::IndexOf(const std::string& text) const {
  if (!fSorted) return TStrings::IndexOf(text);
  int32_t index = 0;
  return Find(text, index) ? index : -1;
}

void TStringList::Exchange(int32_t a, int32_t b) {
  Check(a);
  Check(b);
  Changing();
  std::swap(fItems[size_t(a)], fItems[size_t(b)]);
  Changed();
}

// Needs the list in CompareItems order. With dupAccept the search goes on to the left after a
// match and ends at the first equal: for b in [a, b, b, c], mid 1 matches, hi becomes 0, then lo
// becomes 1. Otherwise lo = mid ends the loop at the match. A missing text leaves lo at its
// insertion place: b in [a, c] gives 1.
bool TStringList::Find(const std::string& text, int32_t& index) const {
  int32_t lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int32_t c = CompareItems(fItems[size_t(mid)].Text, text);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (Duplicates != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  CustomSort([](const TStringList& list, int32_t a, int32_t b) {
    return list.CompareItems(list.fItems[size_t(a)].Text, list.fItems[size_t(b)].Text);
  });
}

void TStringList::CustomSort(const std::function<int32_t(const TStringList&, int32_t, int32_t)>& compare) {
  if (fItems.size() < 2) return;
  Changing();
  // Sort a permutation, so the comparison sees the list as it stands.
  std::vector<int32_t> order(fItems.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  // Equal items keep their order. The comparison must be a consistent strict order; items are
  // moved only after the sort, so it does not meet a moved-from text.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return compare(*this, a, b) < 0; });
  std::vector<TItem> sorted;
  sorted.reserve(fItems.size());
  for (int32_t i : order) sorted.push_back(std::move(fItems[size_t(i)]));
  fItems.swap(sorted);
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (fSorted == sorted) return;
  // Duplicates already in the list stay, whatever Duplicates says. Clearing the flag later leaves
  // the order as it is.
  if (sorted) Sort();
  fSorted = sorted;
}

void TStringList::SetCaseSensitive(bool on) {
  if (fCaseSensitive == on) return;
  fCaseSensitive = on;
  // The order depends on the comparison, so Find could miss items if the list were left in the old
  // order.
  if (fSorted) Sort();
}

}  // namespace kw

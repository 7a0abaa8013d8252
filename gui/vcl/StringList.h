// Lists of texts with an object each: the abstract TStrings that controls publish (items of
// a combo box, lines of a memo) and TStringList, which keeps them in memory, sorted or not,
// and tells OnChanging / OnChange around every change (held back inside BeginUpdate /
// EndUpdate). Texts are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Duplicates.h"
#include "gui/vcl/Component.h"

namespace kw {

// A bad index or a refused duplicate.
class EListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

class TStrings : public TPersistent {
 public:
  virtual int32_t Count() const = 0;
  virtual std::string Get(int32_t index) const = 0;
  virtual void Put(int32_t index, const std::string& text);
  virtual TObject* GetObject(int32_t index) const { return nullptr; }
  virtual void PutObject(int32_t index, TObject* object) {}
  virtual void Insert(int32_t index, const std::string& text) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;

  std::string operator[](int32_t index) const { return Get(index); }
  // The index the text went to.
  virtual int32_t Add(const std::string& text);
  int32_t AddObject(const std::string& text, TObject* object);
  void InsertObject(int32_t index, const std::string& text, TObject* object);
  void AddStrings(const TStrings& other);
  void Append(const std::string& text) { Add(text); }
  virtual int32_t IndexOf(const std::string& text) const;
  int32_t IndexOfObject(const TObject* object) const;
  virtual void Exchange(int32_t a, int32_t b);
  void Move(int32_t from, int32_t to);
  bool Equals(const TStrings& other) const;

  // The lines joined, each ended by LineBreak; setting splits at CR LF, LF or CR.
  std::string Text() const;
  void SetText(const std::string& text);
  std::string LineBreak = "\n";
  // The texts separated by commas, a text holding a comma, a space or a quote put in
  // double quotes (inner quotes doubled).
  std::string CommaText() const;
  void SetCommaText(const std::string& text);

  // "name=value" lines.
  char NameValueSeparator = '=';
  std::string Names(int32_t index) const;
  std::string ValueFromIndex(int32_t index) const;
  std::string Values(const std::string& name) const;
  // An empty value removes the line.
  void SetValue(const std::string& name, const std::string& value);
  int32_t IndexOfName(const std::string& name) const;

  // Changes inside an update are told once, at the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return fUpdateCount; }

  // UTF-8 text files; false when the file cannot be read or written.
  bool LoadFromFile(const std::string& fileName);
  bool SaveToFile(const std::string& fileName) const;

  bool Assign(const TPersistent* source) override;

 protected:
  // Called as updating begins (true) and ends (false).
  virtual void SetUpdateState(bool updating) {}
  virtual bool CompareTexts(const std::string& a, const std::string& b) const;

 private:
  int32_t fUpdateCount = 0;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  explicit TStringList(bool ownsObjects) : OwnsObjects(ownsObjects) {}
  ~TStringList() override;

  int32_t Count() const override { return int32_t(fItems.size()); }
  std::string Get(int32_t index) const override;
  void Put(int32_t index, const std::string& text) override;
  TObject* GetObject(int32_t index) const override;
  void PutObject(int32_t index, TObject* object) override;
  void Insert(int32_t index, const std::string& text) override;
  void Delete(int32_t index) override;
  void Clear() override;
  int32_t Add(const std::string& text) override;
  int32_t IndexOf(const std::string& text) const override;
  void Exchange(int32_t a, int32_t b) override;

  bool Sorted() const { return fSorted; }
  void SetSorted(bool sorted);
  bool CaseSensitive() const { return fCaseSensitive; }
  void SetCaseSensitive(bool on);
  TDuplicates Duplicates = TDuplicates::dupIgnore;
  // Objects are deleted with their lines.
  bool OwnsObjects = false;

  // Binary search of a sorted list: true when found; index: where it is or would go.
  bool Find(const std::string& text, int32_t& index) const;
  void Sort();
  // compare(list, a, b) < 0 when a goes before b.
  void CustomSort(const std::function<int32_t(const TStringList&, int32_t, int32_t)>& compare);

  TNotifyEvent OnChange, OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  bool CompareTexts(const std::string& a, const std::string& b) const override;
  virtual void Changing();
  virtual void Changed();

 private:
  struct TItem {
    std::string Text;
    TObject* Object = nullptr;
  };
  std::vector<TItem> fItems;
  bool fSorted = false;
  bool fCaseSensitive = false;

  void Check(int32_t index) const;
  int32_t CompareItems(const std::string& a, const std::string& b) const;
  void InsertItem(int32_t index, const std::string& text, TObject* object);
};

}  // namespace kw

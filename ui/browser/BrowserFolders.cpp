/*
 * Turns stored search path rows into folder and name pairs and back, and puts a new folder into
 * the first free row. ReadSearchPathRows parses the stored texts, ExtraFoldersOf drops rows
 * without a path, and AddSearchPathRow reads the rows afresh before it writes one. Nothing is
 * cached here, so a caller sees an added folder only after reading again. Without a settings store
 * the list is empty, which also keeps AddSearchPathRow from reaching its write.
 */
#include "ui/browser/BrowserFolders.h"

#include "core/QuickRegIniFile.h"

namespace kw {

namespace {
const char* const kSection = "Search paths";

// A lone "/" is kept, so the root never becomes an empty path.
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

TBrowserTreeModel::TExtraFolder ParseSearchPathRow(const std::string& text) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote, so this test must come before the one
      // for the closing quote.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  TBrowserTreeModel::TExtraFolder row;
  row.Path = fields[0] == " " ? std::string() : fields[0];
  // A name without a path is dropped, so such a row reads as empty and can be reused.
  if (fields.size() > 1 && !row.Path.empty()) row.Name = fields[1] == " " ? std::string() : fields[1];
  return row;
}

std::string SearchPathRowText(const TBrowserTreeModel::TExtraFolder& row) {
  const auto quote = [](const std::string& s) {
    if (s.find_first_of(" ,\"") == std::string::npos && !s.empty()) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  return quote(row.Path) + "," + quote(row.Name);
}

std::vector<TBrowserTreeModel::TExtraFolder> ReadSearchPathRows() {
  std::vector<TBrowserTreeModel::TExtraFolder> rows;
  if (!SettingsStore) return rows;
  rows.resize(kSearchPathRows);
  for (int32_t r = 0; r < kSearchPathRows; ++r) {
    try {
      rows[size_t(r)] = ParseSearchPathRow(SettingsStore->ReadString(kSection, std::to_string(r), ""));
    } catch (const std::exception&) {
      // An unreadable row stays empty.
    }
  }
  return rows;
}

std::vector<TBrowserTreeModel::TExtraFolder> ExtraFoldersOf(const std::vector<TBrowserTreeModel::TExtraFolder>& rows) {
  std::vector<TBrowserTreeModel::TExtraFolder> folders;
  for (const auto& row : rows)
    if (!row.Path.empty()) folders.push_back(row);
  return folders;
}

bool AddSearchPathRow(const std::string& folder) {
  std::vector<TBrowserTreeModel::TExtraFolder> rows = ReadSearchPathRows();
  const std::string wanted = WithoutSlash(folder);
  // Both sides lose their trailing slashes, so /kits and /kits/ count as the same folder.
  for (const auto& row : rows)
    if (!row.Path.empty() && WithoutSlash(row.Path) == wanted) return false;
  for (size_t r = 0; r < rows.size(); ++r)
    if (rows[r].Path.empty() && rows[r].Name.empty()) {
      try {
        SettingsStore->WriteString(kSection, std::to_string(r), SearchPathRowText({wanted + "/", ""}));
      } catch (const std::exception&) {
        return false;
      }
      return true;
    }
  return false;
}

}  // namespace kw

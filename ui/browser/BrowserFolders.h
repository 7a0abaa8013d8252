// The browser's extra folders: the rows of the "Search paths" section of the settings store,
// each a folder and the name the browser shows for it.
#pragma once

#include <string>
#include <vector>

#include "ui/browser/BrowserTree.h"

namespace kw {

// Rows the section holds ("0" .. "9"), one per row of the Settings dialog's folder list.
constexpr int32_t kSearchPathRows = 10;

// One stored row's text: the folder, then the name, as comma text (fields with blanks, commas
// or quotes are quoted, a quote doubled).
TBrowserTreeModel::TExtraFolder ParseSearchPathRow(const std::string& text);
std::string SearchPathRowText(const TBrowserTreeModel::TExtraFolder& row);
// The rows of the store, empty ones included (kSearchPathRows of them; none without a store).
std::vector<TBrowserTreeModel::TExtraFolder> ReadSearchPathRows();
// The rows that name a folder, in row order.
std::vector<TBrowserTreeModel::TExtraFolder> ExtraFoldersOf(const std::vector<TBrowserTreeModel::TExtraFolder>& rows);
// Puts the folder into the first empty row; false when a row holds it already or none is empty.
bool AddSearchPathRow(const std::string& folder);

}  // namespace kw

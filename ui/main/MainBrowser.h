// The main window's way into the browser for the other windows and programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class TCustomWPForm;

// Shows the file or folder in the browser (opening the browser first); false when it could not.
bool LocateInBrowser(const std::string& fileName);
// Shows the plugin database in the browser (opening the browser first); flags as
// TSampleListForm::RevealPluginDatabase.
void RevealPluginDatabaseInBrowser(int32_t flags);
// The plugin database's subcategory folders under root a favourite goes to, the browser shown
// first (TSampleListForm::PluginDatabaseTargets); false without a main window.
bool BrowserPluginDatabaseTargets(const std::string& root, std::vector<std::string>& targets,
                                  int32_t& subcategories);
// The browser's refresh (its folders read again) and home (every folder closed), for the
// keyboard's browser keys and the application commands alike; nothing without a browser.
void BrowserReread();
void BrowserHome();
// The window the browser's files go to and its focus goes to when it hides: the active window;
// when that is the main window, the work area's active child window, or the main window when
// none is. pluginWindow (when given) tells whether it is a plugin's window.
TCustomWPForm* BrowserTargetForm(bool* pluginWindow = nullptr);

}  // namespace kw

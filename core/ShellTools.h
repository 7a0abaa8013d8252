// The desktop's side of the program: special folders, launchers ("shortcuts"), file types
// with their default program and extra verbs, and opening documents and web addresses. This
// is the program's only writer of desktop files: shared-mime-info packages and desktop
// entries under $XDG_DATA_HOME, defaults in $XDG_CONFIG_HOME/mimeapps.list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// Folders. GetSpecialFolder takes the other system's folder numbers (0 desktop, 2 programs,
// 5 documents, 13 music, 14 videos, 16 desktop, 26 settings, 28 local data, 39 pictures) and
// gives the temporary folder for others; both add a trailing "/".
std::string GetSpecialFolder(int32_t folder);
// By value name: "Desktop", "Programs" / "Start Menu" (the applications folder), "Startup",
// "Personal", "My Music", "My Pictures", "My Video", "Templates", "AppData",
// "Local AppData"; empty for any other.
std::string GetShellFolder(const std::string& name);

// A launcher file "linkName.desktop" in the shell folder + subfolder (made when missing): an
// executable target runs with the parameters (a command line, blanks separate, quotes
// group) in its own folder; any other target opens as a document. False, doing nothing, when
// the shell folder is unknown or a value cannot be written safely.
bool CreateShortcut(const std::string& target, const std::string& linkName, const std::string& parameters,
                    const std::string& subfolder, const std::string& shellFolder);
bool CreateProgramShortcut(const std::string& target, const std::string& parameters, const std::string& shellFolder,
                           const std::string& subfolder);
void ClearShortcutFolder(const std::string& shellFolder, const std::string& subfolder);
// The hint message box "Error|Couldn't create the <file name> file.\rPlease check that no
// other application is currently using it." with the error icon.
void ShowCannotCreateFileError(const std::string& fileName);
// No properties dialog here.
inline bool ShowFileProperties(void* window, const std::string& file) { return false; }

// File types. RegisterFileType makes the type name's MIME type "application/x-" + lower-case
// name with the extension's glob and the description, a desktop entry "typeName.desktop"
// opening files with the program, and makes it the type's default; the MIME database and the
// entry cache are rebuilt when their tools exist.
bool RegisterFileType(const std::string& extension, const std::string& program, const std::string& typeName,
                      bool quote, const std::string& description);
// The Exec line of the extension type's default desktop entry; empty when none.
std::string GetOpenCommand(const std::string& extension);
// Whether that default runs the program (quoted) with the file.
bool IsFileTypeOurs(const std::string& extension, const std::string& program);
// Removes our desktop entry and MIME package of a type name, or of the type of an extension
// (".kwp").
void DeleteClassesKey(const std::string& name);
// An extra verb: a desktop entry "type-verb.desktop" for the type's MIME type; a type
// starting with "." is the extension's, named without the dot + "_auto_file"; an empty verb
// takes the caption. The command is a command line with "%1" for the file.
bool RegisterShellVerb(const std::string& type, const std::string& verb, const std::string& caption,
                       const std::string& command);
// The MIME type a file extension (".kwp") has here; empty when unknown.
std::string MimeTypeOfExtension(const std::string& extension);

// Opens a document or address with the desktop's opener (xdg-open): only an existing file or
// folder, or an http or https address; a target starting with "-" is refused. True when the
// opener started. The show command has no meaning here.
bool ShellOpen(const std::string& target, int32_t showCommand = 1);
// The same for single-byte (Windows-1252) text.
bool ShellOpenA(const std::string& target, int32_t showCommand = 1);
void OpenURLMaximized(const std::string& address);
void OpenDocumentMaximizedA(const std::string& document);

// What starts the opener: the argument vector. Tests install a recording one; null restores
// the real one. Returns the previous one (null: the real one).
using TShellRunner = bool (*)(const std::vector<std::string>& argv);
TShellRunner SetShellRunner(TShellRunner runner);

}  // namespace kw

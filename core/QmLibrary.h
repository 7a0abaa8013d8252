// Where the maker's shared libraries live and how they are loaded; version texts; the machine
// type of a library file; two folder helpers.
//
// Libraries load only by absolute path from the shared-library folder or the engine folder,
// never by a bare name and never from the current folder, and no search path is changed.
// A design name "X.dll" stands for the file "X.so" in those folders (".so" is also added to a
// name without extension). Paths use "/" as delimiter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DynLib.h"

namespace kw {

// Folder of the engine, with a trailing "/": the folder named by the "Veldane engine"
// registry value, else the program folder. Set at library load, cleared at unload.
extern std::string EngineFolder;
// The shared-library folder, with a trailing "/": the "Shared DLLs" registry value, else
// EngineFolder.
extern std::string SharedDllFolder;

// Load-time set-up and clean-up (row 3): fills and clears the two folders.
void InitQmLibrary();
void DoneQmLibrary();

// The folder of the binary that holds the engine's code (libKwEngine.so, or the test
// program that links it), with a trailing "/".
std::string ProgramFolder();

// The "Veldane engine" value turned into the engine library's path (its folder plus
// "libKwEngine.so"); empty when the value is missing, empty or not an absolute path.
std::string GetEngineDllPath();
// The folder of GetEngineDllPath, with a trailing "/"; empty when there is none.
std::string GetEngineFolder();
// The "Shared DLLs" value with a trailing "/"; empty when missing or not absolute.
std::string GetSharedDllFolder();
// A value under "Software\Quillmark\Shared\Paths": the current user's when set and not
// empty, else the machine's; empty when neither has one (or it is not a string).
std::string ReadSharedPath(const char* name);
// Appends the path delimiter "/" to a non-empty path that does not end with one.
void IncludeBackslash(std::string& path);

// The file name a design library name stands for: "X.dll" gives "X.so", "X" gives "X.so",
// any other extension is kept.
std::string SharedDllFileName(const std::string& name);
// SharedDllFolder + name when that file exists, else EngineFolder + name when that exists,
// else the (mapped) name unchanged. With fileNameOnly any folder part of the name is dropped.
// A name that climbs out of the folders ("..") or is absolute is never joined to them.
std::string FindSharedDll(const std::string& name, bool fileNameOnly = false);
// Loads the library that FindSharedDll finds in one of the two folders, restoring the
// floating-point state afterwards. A name found in neither folder is not loaded: null.
TLibHandle LoadSharedDll(const std::string& name, bool fileNameOnly = false);

// Splits "a.b.c.d" at "." into at most four 16-bit numbers; a part that is not a decimal
// number, and a missing part, gives 0.
void ParseVersion(const std::string& text, uint16_t (&parts)[4]);
// "a.b", then ".c" when c or d is non-zero, then ".d" when d is non-zero.
std::string VersionToText(const std::string& text);

// Machine kind of a library file from its ELF header: 1 for 32-bit x86, 2 for 64-bit
// (x86-64, AArch64), 0 for anything else or a file that cannot be read.
int GetDllMachine(const std::string& fileName);
bool IsDll64Bit(const std::string& fileName);
// The names a library file exports: the defined global and weak symbols of its dynamic
// symbol table (ELF, 32 or 64 bits, either byte order). Every offset and size is checked
// against the file, so a damaged file gives what it holds intact, or nothing.
std::vector<std::string> GetDllExportNames(const std::string& fileName);
std::vector<std::string> ElfExportNames(const uint8_t* data, size_t size);
// The file is an ELF shared object this process can load (64-bit, x86-64, ET_DYN).
bool IsLoadableModule(const std::string& file);
// A 64-bit process never runs under a 32-bit compatibility layer here.
inline bool IsWow64() { return false; }

// Whether the folder exists (links followed).
bool DirExists(const std::string& folder);
// Creates the folder and its missing parents; true when it exists afterwards.
bool ForceDirs(const std::string& folder);

}  // namespace kw

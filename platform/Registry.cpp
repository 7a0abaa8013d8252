/*
 * Keeps typed settings in one cache per root, each a map of keys backed by a text file, and serves
 * cursor objects that read and change them. An operation on a store builds a TSyncedStore, which
 * locks the cache and rereads the file if it changed; the work then runs on the map under that
 * lock. Changes end in SaveOrForget, which rewrites the file, defers that while a save hold lives,
 * or clears the cache when saving fails. The machine root is only read. The mutex is not
 * recursive, so methods built on other methods leave the locking to the inner one.
 */
#include "platform/Registry.h"

#include "platform/FileReplace.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace kw {

namespace {

struct TRegValueRec {
  std::string Name;
  TRegDataType Type = TRegDataType::String;
  // Text is kept as its bytes without a terminator; WriteInteger and Sync keep an integer as four
  // bytes in the machine's own byte order.
  std::vector<uint8_t> Data;
};

struct TRegKeyRec {
  std::string Path;  // as first written
  std::vector<TRegValueRec> Values;
};

// Only ASCII letters change, whatever the locale, and the length stays the same. ChildNames relies
// on that when it cuts a lower-cased prefix off a path in its original spelling.
std::string Lower(const std::string& s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Escapes quotes, backslashes and control bytes so that every name and text fits one line.
std::string Escape(const std::string& s) {
  std::string r;
  r.reserve(s.size() + 2);
  // The bytes must be unsigned: as signed chars, UTF-8 bytes from 0x80 up would compare below 0x20
  // and be escaped. A line feed becomes the four characters \x0A, which with the final zero fill
  // buf exactly.
  for (unsigned char c : s) {
    if (c == '\\' || c == '"' || c == ']' || c == '[') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[5];
      std::snprintf(buf, sizeof(buf), "\\x%02X", c);
      r += buf;
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an escaped text up to the closing delimiter; returns false on malformed input.
bool Unescape(const std::string& line, size_t& pos, char close, std::string& out) {
  out.clear();
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == close) return true;
    if (c == '\\') {
      if (pos >= line.size()) return false;
      char e = line[pos++];
      if (e == 'x') {
        // Exactly two digits belong to the escape: \x41B gives "A" followed by "B". Both must lie
        // inside the line.
        if (pos + 2 > line.size()) return false;
        int h = HexDigit(line[pos]), l = HexDigit(line[pos + 1]);
        if (h < 0 || l < 0) return false;
        out += static_cast<char>(h * 16 + l);
        pos += 2;
      } else {
        // Undoes the escapes of quotes, backslashes and brackets; an unknown escape gives the
        // character itself.
        out += e;
      }
    } else {
      out += c;
    }
  }
  return false;
}

// Identifies one state of a file. The inode takes part because a save renames a new file into
// place, which may have the old size and a very close time. Size -1 stands for a file that could
// not be examined.
struct TFileStamp {
  dev_t Dev = 0;
  ino_t Ino = 0;
  off_t Size = -1;
  int64_t MTimeNs = 0;
  bool operator==(const TFileStamp& o) const {
    return Dev == o.Dev && Ino == o.Ino && Size == o.Size && MTimeNs == o.MTimeNs;
  }
};

TFileStamp StampOf(const std::string& path) {
  TFileStamp s;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    s.Dev = st.st_dev;
    s.Ino = st.st_ino;
    s.Size = st.st_size;
    s.MTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return s;
}

// Creates missing parents first. For "/a/b/c" with only "/a" there, the call for "/a/b" finds its
// parent, makes "b", and then "c" is made. An empty path counts as present.
bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  // EEXIST is accepted since another process may have made the folder after the stat above.
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Whether the settings file and its folder are private enough to be trusted: each that
// exists belongs to the user (the machine file may also be root's) and no one else may write
// to it. Settings name folders that libraries are loaded from, so a file others can change
// must never be read.
bool LocationIsPrivate(TRegRoot root, const std::string& path) {
  if (path.empty()) return false;
  const uid_t me = geteuid();
  auto trusted = [&](const std::string& p, bool mustBeFolder) {
    struct stat st;
    // Something that does not exist yet passes, so that a first save can create it; any other
    // failure to examine it refuses the location.
    if (stat(p.c_str(), &st) != 0) return errno == ENOENT;
    if (mustBeFolder != S_ISDIR(st.st_mode)) return false;
    const bool owner = st.st_uid == me || (root == TRegRoot::LocalMachine && st.st_uid == 0);
    return owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  };
  // The folder part is "." for a bare file name, "/" for "/x" and "/a" for "/a/x".
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return trusted(dir, true) && trusted(path, false);
}

// Holds of the saves (TRegistrySaveHold) alive now.
std::atomic<int32_t> gSaveHolds{0};

// One root's keys, loaded from its file and saved after every change (or, while a hold lives,
// once when the last hold goes).
class TRegStore {
 public:
  explicit TRegStore(TRegRoot root) : Root(root) {}

  std::mutex Lock;

  // Brings the cache up to date with the file (another process may have written it).
  void Sync() {
    std::string path = RegistryFilePath(Root);
    if (!LocationIsPrivate(Root, path)) {
      // Refused: the defaults hold, and nothing is written there either.
      Reset();
      RefusedPath = path;
      return;
    }
    RefusedPath.clear();
    // Changes held back are the newest this file will see: they are not read over.
    if (Pending && path == LoadedPath) return;
    // The stamp is taken before the file is read. If the file is replaced in between, the newer
    // content is read under the old stamp, and the next Sync sees a difference and reads again.
    TFileStamp stamp = StampOf(path);
    if (path == LoadedPath && stamp == LoadedStamp) return;
    Keys.clear();
    LoadedPath = path;
    LoadedStamp = stamp;
    // No file: the store is empty, and the recorded stamp spares further work until one appears.
    if (stamp.Size < 0) return;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // The pointer stays valid while KeyFor adds further keys, because inserting into a std::map
    // does not move its elements.
    TRegKeyRec* key = nullptr;
    while (std::getline(in, line)) {
      // Accepts files edited with CRLF line ends. A carriage return that belongs to a value is
      // stored as \x0D, so none is lost here.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Comment lines, like lines that cannot be parsed, are not remembered: the next Save writes
      // only what is in Keys.
      if (line.empty() || line[0] == ';') continue;
      size_t pos = 0;
      if (line[0] == '[') {
        pos = 1;
        std::string keyPath;
        // A malformed header leaves no current key, so the values below it are skipped instead of
        // landing in the key before.
        key = Unescape(line, pos, ']', keyPath) ? &KeyFor(keyPath) : nullptr;
        continue;
      }
      if (!key || line[0] != '"') continue;
      pos = 1;
      TRegValueRec v;
      if (!Unescape(line, pos, '"', v.Name)) continue;
      if (pos >= line.size() || line[pos] != '=') continue;
      ++pos;
      // The search starts after the "=", so a colon in the value's name cannot be taken for the
      // end of the kind.
      auto colon = line.find(':', pos);
      if (colon == std::string::npos) continue;
      std::string kind = line.substr(pos, colon - pos);
      pos = colon + 1;
      if (kind == "sz" || kind == "expand") {
        v.Type = kind == "sz" ? TRegDataType::String : TRegDataType::ExpandString;
        if (pos >= line.size() || line[pos] != '"') continue;
        ++pos;
        std::string text;
        if (!Unescape(line, pos, '"', text)) continue;
        v.Data.assign(text.begin(), text.end());
      } else if (kind == "dword") {
        v.Type = TRegDataType::Integer;
        char* end = nullptr;
        long long n = std::strtoll(line.c_str() + pos, &end, 10);
        int32_t i = static_cast<int32_t>(n);
        v.Data.resize(4);
        std::memcpy(v.Data.data(), &i, 4);
      } else if (kind == "hex") {
        v.Type = TRegDataType::Binary;
        bool ok = true;
        // Reads two digits per byte: "0aff" gives 0x0A and 0xFF. An odd digit count or a foreign
        // character drops the whole value, while no digits at all give an empty one.
        for (; pos + 1 < line.size() + 1 && pos < line.size(); pos += 2) {
          int h = HexDigit(line[pos]), l = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
          if (h < 0 || l < 0) {
            ok = false;
            break;
          }
          v.Data.push_back(static_cast<uint8_t>(h * 16 + l));
        }
        if (!ok) continue;
      } else {
        continue;
      }
      // Names that differ only in case are one value, so the last such line in the file wins.
      SetValue(*key, std::move(v));
    }
  }

  // Writes the whole store to a temporary file beside the real one, flushes it and renames
  // it into place. Returns false when any step fails; the old file is then untouched.
  bool Save() {
    if (Root != TRegRoot::CurrentUser) return false;
    std::string path = RegistryFilePath(Root);
    if (!LocationIsPrivate(Root, path)) return false;
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!MakeDirs(dir)) return false;
    std::ostringstream out;
    // Sync passes over this line without checking it: it stands before the first key header and
    // begins with neither a bracket nor a quote.
    out << "KwRegistry 1\n";
    for (auto& [lower, key] : Keys) {
      out << '[' << Escape(key.Path) << "]\n";
      for (auto& v : key.Values) {
        out << '"' << Escape(v.Name) << "\"=";
        switch (v.Type) {
          case TRegDataType::String:
          case TRegDataType::ExpandString:
            out << (v.Type == TRegDataType::String ? "sz:\"" : "expand:\"")
                << Escape(std::string(v.Data.begin(), v.Data.end())) << '"';
            break;
          case TRegDataType::Integer: {
            int32_t i = 0;
            // WriteRaw takes data of any size for any type, so the copy is limited to what both
            // sides hold; missing bytes stay zero.
            std::memcpy(&i, v.Data.data(), std::min<size_t>(4, v.Data.size()));
            out << "dword:" << i;
            break;
          }
          // Types without a form of their own are also written as hex and are Binary when read
          // back.
          default: {
            out << "hex:";
            static const char* digits = "0123456789abcdef";
            for (uint8_t b : v.Data) out << digits[b >> 4] << digits[b & 15];
          }
        }
        out << '\n';
      }
    }
    const std::string text = out.str();
    // Settings may hold private paths and names: the file is the user's alone.
    if (!WriteFileReplacing(path, text.data(), text.size(), 0600)) return false;
    LoadedPath = path;
    // Taken after the rename, so that the next Sync recognizes the file just written and does not
    // read it again.
    LoadedStamp = StampOf(path);
    return true;
  }

  // Saves; when that fails the file is unchanged, so the unsaved change is forgotten too and
  // the next access reads the file again: memory never claims what the file does not hold.
  // While a hold lives a change to a location that takes writes waits for the hold's end.
  bool SaveOrForget() {
    // The caller holds Lock here. A hold that ends after this test has to wait for the lock in its
    // destructor, and then finds Pending set.
    if (gSaveHolds.load() > 0 && Root == TRegRoot::CurrentUser) {
      const std::string path = RegistryFilePath(Root);
      const auto slash = path.rfind('/');
      if (LocationIsPrivate(Root, path) && MakeDirs(slash == std::string::npos ? "." : path.substr(0, slash))) {
        Pending = true;
        // Sync leaves held changes alone only while this path matches the current one.
        LoadedPath = path;
        return true;
      }
    }
    if (Save()) return true;
    // Also drops changes held back earlier, as the whole cache goes.
    Reset();
    return false;
  }

  // The held changes written (the hold's end); forgotten when they cannot be.
  void SavePending() {
    if (!Pending) return;
    Pending = false;
    // No caller learns of this failure, since it happens in a hold's destructor; later reads show
    // the file's content again.
    if (!Save()) Reset();
  }

  bool Pending = false;  // changes held back by a hold

  TRegKeyRec* FindKey(const std::string& path) {
    auto it = Keys.find(Lower(path));
    return it == Keys.end() ? nullptr : &it->second;
  }

  TRegKeyRec& KeyFor(const std::string& path) {
    // Every parent exists whenever a child does.
    size_t from = 0;
    while (true) {
      auto sep = path.find('\\', from);
      std::string part = path.substr(0, sep);
      // Adds each level in turn: "A\B\C" makes entries for "a", "a\b" and "a\b\c". An existing
      // entry keeps the spelling it was first given.
      auto& k = Keys[Lower(part)];
      if (k.Path.empty()) k.Path = part;
      if (sep == std::string::npos) return k;
      from = sep + 1;
    }
  }

  // Replaces type and data of a value with the same name regardless of case, keeping its old
  // spelling and place; otherwise appends it.
  static void SetValue(TRegKeyRec& key, TRegValueRec v) {
    std::string lname = Lower(v.Name);
    for (auto& old : key.Values)
      if (Lower(old.Name) == lname) {
        old.Type = v.Type;
        old.Data = std::move(v.Data);
        return;
      }
    key.Values.push_back(std::move(v));
  }

  // Names of the direct children in their original spelling, ordered by lower-cased path. The map
  // is sorted, so keys with the prefix stand together and the scan stops at the first other one.
  // Below "A", "A\B" gives "B", while "A\B\C" is skipped for its further separator.
  std::vector<std::string> ChildNames(const std::string& path) {
    std::vector<std::string> names;
    std::string prefix = path.empty() ? std::string() : Lower(path) + "\\";
    for (auto it = Keys.lower_bound(prefix); it != Keys.end(); ++it) {
      if (it->first.compare(0, prefix.size(), prefix) != 0) break;
      std::string rest = it->second.Path.substr(prefix.size());
      if (rest.empty() || rest.find('\\') != std::string::npos) continue;
      names.push_back(rest);
    }
    return names;
  }

  void EraseTree(const std::string& path) {
    std::string lower = Lower(path);
    std::string prefix = lower + "\\";
    // The scan covers the whole map because a key and its children need not be neighbours: "a b"
    // sorts between "a" and "a\c", as a space comes before a backslash. The prefix ends in a
    // separator, so deleting "a" spares "ab".
    for (auto it = Keys.begin(); it != Keys.end();) {
      if (it->first == lower || it->first.compare(0, prefix.size(), prefix) == 0) it = Keys.erase(it);
      else ++it;
    }
  }

  // With no loaded path the next Sync reads the file anew. RefusedPath stays, as Sync alone
  // maintains it.
  void Reset() {
    Keys.clear();
    LoadedPath.clear();
    LoadedStamp = TFileStamp();
    Pending = false;
  }

  // The file last refused by Sync (empty when the last look found it private).
  std::string RefusedPath;

 private:
  TRegRoot Root;
  std::map<std::string, TRegKeyRec> Keys;  // by lower-cased full path
  std::string LoadedPath;
  TFileStamp LoadedStamp;
};

TRegStore& StoreFor(TRegRoot root) {
  static TRegStore user(TRegRoot::CurrentUser);
  static TRegStore machine(TRegRoot::LocalMachine);
  return root == TRegRoot::CurrentUser ? user : machine;
}

// A root's store, locked and brought up to date with its file for one operation.
struct TSyncedStore {
  // Store is declared before Guard because members are initialized in that order and the guard
  // needs the store's mutex. The lock lasts as long as this object, so a thread must not create a
  // second one for the same root meanwhile.
  explicit TSyncedStore(TRegRoot root) : Store(StoreFor(root)), Guard(Store.Lock) { Store.Sync(); }
  TRegStore& Store;
  std::lock_guard<std::mutex> Guard;
};

// Removes empty components and surrounding separators: "\A\\B\" is "A\B".
std::string NormalizePath(const std::string& path) {
  std::string r;
  size_t from = 0;
  while (from <= path.size()) {
    auto sep = path.find('\\', from);
    // The last component ends at the end of the text; from then becomes size + 1, which ends the
    // loop.
    if (sep == std::string::npos) sep = path.size();
    if (sep > from) {
      if (!r.empty()) r += '\\';
      r.append(path, from, sep - from);
    }
    from = sep + 1;
  }
  return r;
}

}  // namespace

std::string RegistryFilePath(TRegRoot root) {
  if (root == TRegRoot::LocalMachine) {
    const char* env = std::getenv("KW_MACHINE_SETTINGS_FILE");
    return env && *env ? env : "/etc/Quillmark/settings.reg";
  }
  const char* env = std::getenv("KW_SETTINGS_FILE");
  if (env && *env) return env;
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative path is treated as if the variable were unset, here and for HOME below. The two
  // variables naming a settings file directly are used as they stand.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string folder = home && *home == '/' ? std::string(home) : UserHomeFromPasswd();
    // Without a home of its own the user has no settings file; never a shared folder.
    if (folder.empty()) return std::string();
    base = folder + "/.config";
  }
  return base + "/Quillmark/settings.reg";
}

std::string UserHomeFromPasswd() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, hence the fallback size.
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::string();
  if (!found->pw_dir || found->pw_dir[0] != '/') return std::string();
  // pw_dir points into buffer, so the text is copied into the returned string before the buffer
  // goes.
  return found->pw_dir;
}

std::string RefusedRegistryFile(TRegRoot root) {
  // Building this runs Sync, so the answer reflects the file's present state, not an earlier look.
  TSyncedStore locked(root);
  return locked.Store.RefusedPath;
}

TRegistrySaveHold::TRegistrySaveHold() { gSaveHolds.fetch_add(1); }

TRegistrySaveHold::~TRegistrySaveHold() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last hold. Only
  // the user's store is written, as the machine's never has changes.
  if (gSaveHolds.fetch_sub(1) != 1) return;
  auto& s = StoreFor(TRegRoot::CurrentUser);
  std::lock_guard<std::mutex> g(s.Lock);
  s.SavePending();
}

// Changes still held back are discarded with the rest, so a hold that ends later has nothing to
// write for them.
void ResetRegistryCache() {
  for (TRegRoot r : {TRegRoot::CurrentUser, TRegRoot::LocalMachine}) {
    auto& s = StoreFor(r);
    std::lock_guard<std::mutex> g(s.Lock);
    s.Reset();
  }
}

// Escaping "%" as well keeps different texts apart: "a\b" becomes "a%5Cb", while a literal "a%5Cb"
// becomes "a%255Cb".
std::string RegKeyComponent(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (c == '%') r += "%25";
    else if (c == '\\') r += "%5C";
    else r += c;
  }
  return r;
}

TRegistry::TRegistry(TRegRoot root) : Root(root) {}
TRegistry::~TRegistry() = default;

// With "A\B" current, "C" gives "A\B\C", "\C" gives "C" and an empty key gives "A\B" itself. A
// result of "" is the root.
std::string TRegistry::Resolve(const std::string& key) const {
  if (!key.empty() && key[0] == '\\') return NormalizePath(key);
  if (Current.empty()) return NormalizePath(key);
  std::string n = NormalizePath(key);
  return n.empty() ? Current : Current + "\\" + n;
}

// A failed call leaves the cursor where it was. The root opens without having an entry, and a
// missing key is created with its parents and saved before the cursor moves to it.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::string path = Resolve(key);
  TSyncedStore locked(Root);
  TRegStore& s = locked.Store;
  if (!s.FindKey(path) && !path.empty()) {
    if (!canCreate || Root != TRegRoot::CurrentUser) return false;
    s.KeyFor(path);
    if (!s.SaveOrForget()) return false;
  }
  Current = path;
  Open = true;
  ReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  std::string path = Resolve(key);
  TSyncedStore locked(Root);
  TRegStore& s = locked.Store;
  if (!path.empty() && !s.FindKey(path)) return false;
  Current = path;
  Open = true;
  ReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  Current.clear();
  Open = false;
  ReadOnly = false;
}

// Returns true without saving when the key is already there, and does not move the cursor.
bool TRegistry::CreateKey(const std::string& key) {
  if (Root != TRegRoot::CurrentUser) return false;
  std::string path = Resolve(key);
  if (path.empty()) return false;
  TSyncedStore locked(Root);
  TRegStore& s = locked.Store;
  if (s.FindKey(path)) return true;
  s.KeyFor(path);
  return s.SaveOrForget();
}

bool TRegistry::DeleteKey(const std::string& key) {
  if (Root != TRegRoot::CurrentUser) return false;
  std::string path = Resolve(key);
  // The root itself cannot be deleted.
  if (path.empty()) return false;
  TSyncedStore locked(Root);
  TRegStore& s = locked.Store;
  if (!s.FindKey(path)) return false;
  // The cursor is not moved, even when its own key goes. Reads then find nothing, and a later
  // WriteRaw makes the key again through KeyFor.
  s.EraseTree(path);
  return s.SaveOrForget();
}

bool TRegistry::KeyExists(const std::string& key) const {
  std::string path = Resolve(key);
  TSyncedStore locked(Root);
  TRegStore& s = locked.Store;
  return path.empty() || s.FindKey(path) != nullptr;
}

bool TRegistry::HasSubKeys() const { return !GetKeyNames().empty(); }

std::vector<std::string> TRegistry::GetKeyNames() const {
  TSyncedStore locked(Root);
  TRegStore& s = locked.Store;
  // Open is not checked: a closed cursor has an empty path and lists the top-level keys.
  return s.ChildNames(Current);
}

std::vector<std::string> TRegistry::GetValueNames() const {
  TSyncedStore locked(Root);
  TRegStore& s = locked.Store;
  std::vector<std::string> names;
  if (auto* k = s.FindKey(Current))
    for (auto& v : k->Values) names.push_back(v.Name);
  return names;
}

// The base of the typed reads. It copies the data out under the lock, and leaves type and data
// untouched when it returns false.
bool TRegistry::ReadRaw(const std::string& name, TRegDataType& type, std::vector<uint8_t>& data) const {
  if (!Open) return false;
  TSyncedStore locked(Root);
  TRegStore& s = locked.Store;
  auto* k = s.FindKey(Current);
  if (!k) return false;
  std::string lname = Lower(name);
  for (auto& v : k->Values)
    if (Lower(v.Name) == lname) {
      type = v.Type;
      data = v.Data;
      return true;
    }
  return false;
}

void TRegistry::WriteRaw(const std::string& name, TRegDataType type, const void* data, size_t size) {
  if (!Open || ReadOnly || Root != TRegRoot::CurrentUser)
    throw ERegistryException("Failed to set data for '" + name + "'");
  TSyncedStore locked(Root);
  TRegStore& s = locked.Store;
  TRegValueRec v;
  v.Name = name;
  v.Type = type;
  v.Data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  // KeyFor rather than FindKey, since the current key may have been deleted since it was opened,
  // by this process or in the file.
  TRegStore::SetValue(s.KeyFor(Current), std::move(v));
  // By now the cache has been cleared, so the refused value cannot be read back either.
  if (!s.SaveOrForget()) throw ERegistryException("Failed to set data for '" + name + "'");
}

bool TRegistry::ValueExists(const std::string& name) const {
  TRegDataType t;
  std::vector<uint8_t> d;
  return ReadRaw(name, t, d);
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!Open || ReadOnly || Root != TRegRoot::CurrentUser) return false;
  TSyncedStore locked(Root);
  TRegStore& s = locked.Store;
  auto* k = s.FindKey(Current);
  if (!k) return false;
  std::string lname = Lower(name);
  auto it = std::find_if(k->Values.begin(), k->Values.end(),
                         [&](const TRegValueRec& v) { return Lower(v.Name) == lname; });
  if (it == k->Values.end()) return false;
  k->Values.erase(it);
  return s.SaveOrForget();
}

bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) const {
  TRegDataType t;
  std::vector<uint8_t> d;
  if (!ReadRaw(name, t, d)) {
    info = TRegDataInfo();
    return false;
  }
  info.RegData = t;
  info.DataSize = static_cast<int32_t>(d.size());
  return true;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
  TRegDataInfo info;
  // The result can be ignored: a missing value resets info, whose type is then Unknown.
  GetDataInfo(name, info);
  return info.RegData;
}

std::string TRegistry::ReadString(const std::string& name) const {
  TRegDataType t;
  std::vector<uint8_t> d;
  if (!ReadRaw(name, t, d)) return std::string();
  if (t != TRegDataType::String && t != TRegDataType::ExpandString)
    throw ERegistryException("Invalid data type for '" + name + "'");
  // Built from the byte range, so zero bytes inside the text are kept. An expandable text is
  // returned as stored, without expansion.
  return std::string(d.begin(), d.end());
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  WriteRaw(name, TRegDataType::String, value.data(), value.size());
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  WriteRaw(name, TRegDataType::ExpandString, value.data(), value.size());
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
  TRegDataType t;
  std::vector<uint8_t> d;
  if (!ReadRaw(name, t, d)) throw ERegistryException("Failed to get data for '" + name + "'");
  // The size is checked as well because WriteRaw can store an integer of another length, and the
  // copy below reads four bytes.
  if (t != TRegDataType::Integer || d.size() != 4)
    throw ERegistryException("Invalid data type for '" + name + "'");
  int32_t i;
  std::memcpy(&i, d.data(), 4);
  return i;
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  WriteRaw(name, TRegDataType::Integer, &value, 4);
}

std::vector<uint8_t> TRegistry::ReadBinaryData(const std::string& name) const {
  TRegDataType t;
  std::vector<uint8_t> d;
  if (!ReadRaw(name, t, d)) throw ERegistryException("Failed to get data for '" + name + "'");
  if (t != TRegDataType::Binary) throw ERegistryException("Invalid data type for '" + name + "'");
  return d;
}

void TRegistry::WriteBinaryData(const std::string& name, const void* data, size_t size) {
  WriteRaw(name, TRegDataType::Binary, data, size);
}

}  // namespace kw

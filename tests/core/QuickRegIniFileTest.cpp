/*
 * Exercises a settings store that maps INI-style sections and names to registry keys and values
 * below one store key. Integers, booleans and strings are kept as text, floats and date-times as
 * raw bytes. Tests write through the store, then read back through it or through a separate
 * TRegistry, often after ResetRegistryCache so that the value has to come from the file. A missing
 * value yields the caller's default, whereas a value of the wrong type or a write that cannot be
 * saved raises ERegistryException.
 */
#include "core/QuickRegIniFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace kw {
namespace {

class QuickRegIniFileTest : public ::testing::Test {
 protected:
  // The whole settings file as text, compared before and after to show that reads wrote nothing. A
  // file that does not exist reads as empty, so the comparison still works.
  std::string FileText() const {
    std::ifstream in(Settings.Path());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // A raw value below the store's key, as another writer would have left it.
  void PutRaw(const std::string& section, const std::string& name, TRegDataType type, const std::string& data) {
    // A separate TRegistry goes round the store's typed writers, which is how a test gets binary
    // values of a length WriteFloat would not produce. The path is given in full from the user's
    // root.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(std::string(SettingsKeyPath) + "\\" + section, true));
    reg.WriteRaw(name, type, data.data(), data.size());
  }

  test::TScopedSettingsFile Settings;
};

TEST_F(QuickRegIniFileTest, IntegersAndBooleansAreReadFromText) {
  TQuickRegIniFile ini(SettingsKeyPath);
  struct TCase {
    const char* Text;
    int32_t Integer;  // read with default 77
    bool Bool;        // read with default false
  };
  // The text must be a number as a whole: "12x" gives the default, not 12, and 99999999999, too
  // large for 32 bits, gives it as well instead of wrapping.
  for (const auto& c : std::vector<TCase>{{"abc", 77, true},
                                          {"-5", -5, true},
                                          {"2", 2, true},
                                          {"0", 0, false},
                                          {"", 77, true},
                                          {"12x", 77, true},
                                          {"99999999999", 77, true}}) {
    ini.WriteString("General", "Value", c.Text);
    EXPECT_EQ(ini.ReadInteger("General", "Value", 77), c.Integer) << c.Text;
    // Text that is no number gives the default (1 for true); any other non-zero is true.
    EXPECT_EQ(ini.ReadBool("General", "Value", true), c.Bool) << c.Text;
  }
  ini.WriteString("General", "Value", "2");
  // With a default of false, true can come just from the stored 2.
  EXPECT_TRUE(ini.ReadBool("General", "Value", false));
}

TEST_F(QuickRegIniFileTest, ValuesAreStoredInTheirEncodings) {
  {
    TQuickRegIniFile ini(SettingsKeyPath);
    ini.WriteInteger("General\\MIDIForm", "Count", -12);
    ini.WriteBool("General\\MIDIForm", "SplashBox", true);
    ini.WriteString("General", "Skin", "Default");
    ini.WriteFloat("General", "Tempo", 140.0);
  }
  // The store above is already destroyed; with the cache dropped as well, the reads below must get
  // their values from the file.
  ResetRegistryCache();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(std::string(SettingsKeyPath) + "\\General\\MIDIForm", false));
  EXPECT_EQ(reg.GetDataType("Count"), TRegDataType::String);
  EXPECT_EQ(reg.ReadString("Count"), "-12");
  EXPECT_EQ(reg.ReadString("SplashBox"), "1");
  // The leading backslash makes the path start at the root. Without it the path would be taken
  // from the current key, which is now the MIDIForm one.
  ASSERT_TRUE(reg.OpenKey("\\" + std::string(SettingsKeyPath) + "\\General", false));
  EXPECT_EQ(reg.ReadString("Skin"), "Default");
  // As a 64-bit pattern 140.0 is 0x4061800000000000, so with the low byte first the five zero
  // bytes come before 80 61 40.
  const std::vector<uint8_t> tempo = {0, 0, 0, 0, 0, 0x80, 0x61, 0x40};  // 140.0, little-endian
  EXPECT_EQ(reg.ReadBinaryData("Tempo"), tempo);

  TQuickRegIniFile again(SettingsKeyPath);
  EXPECT_EQ(again.ReadInteger("General\\MIDIForm", "Count", 0), -12);
  EXPECT_FALSE(again.ReadBool("general\\midiform", "Missing", false));
  EXPECT_EQ(again.ReadString("General", "Skin", "x"), "Default");
  EXPECT_EQ(again.ReadFloat("General", "Tempo", 0), 140.0);
}

// Bits are compared instead of values, because a NaN differs from itself and -0.0 equals 0.0. A
// signalling NaN also shows whether the bytes are moved untouched, as some floating-point
// operations turn it quiet.
TEST_F(QuickRegIniFileTest, DoublesRoundTripBitForBit) {
  TQuickRegIniFile ini(SettingsKeyPath);
  const uint64_t patterns[] = {
      0x8000000000000000ull,  // -0.0
      0x7FF0000000000001ull,  // signalling NaN with a payload
      0xFFF8DEADBEEF0001ull,  // negative quiet NaN with a payload
      0x7FF0000000000000ull,  // infinity
      0x0000000000000001ull,  // smallest denormal
      std::bit_cast<uint64_t>(1.0 / 3.0),
  };
  for (uint64_t bits : patterns) {
    ini.WriteFloat("Numbers", "Value", std::bit_cast<double>(bits));
    ResetRegistryCache();  // through the file, not just memory
    // The default 5.0 is not among the patterns, so a lost value cannot pass as a stored one.
    EXPECT_EQ(std::bit_cast<uint64_t>(ini.ReadFloat("Numbers", "Value", 5.0)), bits) << std::hex << bits;
    ini.WriteDateTime("Numbers", "When", std::bit_cast<double>(bits));
    ResetRegistryCache();
    EXPECT_EQ(std::bit_cast<uint64_t>(ini.ReadDateTime("Numbers", "When", 5.0)), bits) << std::hex << bits;
  }
}

TEST_F(QuickRegIniFileTest, FloatsOfAnotherTypeRaiseTheRegistryError) {
  TQuickRegIniFile ini(SettingsKeyPath);
  ini.WriteString("General", "Tempo", "140");
  // One value too short and one too long for the eight bytes of a double; "Tempo" has the wrong
  // type altogether. All three must raise and not quietly give the default.
  PutRaw("General", "Short", TRegDataType::Binary, std::string(4, '\0'));
  PutRaw("General", "Long", TRegDataType::Binary, std::string(9, '\0'));
  for (const char* name : {"Tempo", "Short", "Long"}) {
    // Caught by hand because the message, which names the value, is checked too.
    try {
      ini.ReadFloat("General", name, 1.0);
      ADD_FAILURE() << name << " raised nothing";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message, std::string("Invalid data type for '") + name + "'");
    }
    EXPECT_THROW(ini.ReadDateTime("General", name, 1.0), ERegistryException) << name;
  }
  ini.WriteFloat("General", "Ratio", 0.5);
  // The same holds the other way round: a binary value does not read as a string.
  EXPECT_THROW(ini.ReadString("General", "Ratio", ""), ERegistryException);
  // The section access left the store's own key current.
  EXPECT_EQ(ini.CurrentPath(), SettingsKeyPath);
}

TEST_F(QuickRegIniFileTest, ReadsOfMissingSectionsCreateNothing) {
  TQuickRegIniFile ini(SettingsKeyPath);
  const std::string before = FileText();
  EXPECT_EQ(ini.ReadString("Nowhere", "Name", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInteger("Nowhere\\Deeper", "Count", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Nowhere", "On", true));
  EXPECT_EQ(ini.ReadFloat("Nowhere", "Ratio", 0.25), 0.25);
  EXPECT_EQ(ini.ReadDateTime("Nowhere", "When", 45000.5), 45000.5);
  // Looked up directly, in case the reads had made an empty key; the file comparison below covers
  // what was saved.
  EXPECT_FALSE(ini.KeyExists("Nowhere"));
  EXPECT_EQ(FileText(), before);

  ini.WriteFloat("Nowhere\\Deeper", "Ratio", 0.75);  // a write makes the section
  EXPECT_TRUE(ini.KeyExists("\\" + std::string(SettingsKeyPath) + "\\Nowhere\\Deeper"));
  EXPECT_EQ(ini.ReadFloat("Nowhere\\Deeper", "Ratio", 0), 0.75);
  // The section exists now but the name does not, and the default is still returned.
  EXPECT_EQ(ini.ReadString("Nowhere\\Deeper", "Other", ""), "");
}

TEST_F(QuickRegIniFileTest, SectionsStayRelativeToTheStoreKey) {
  TQuickRegIniFile ini(SettingsKeyPath);
  ini.WriteInteger("General", "A", 1);
  ASSERT_TRUE(ini.OpenKey("General", false));  // a caller moves the current key
  // "General" is resolved from the store's key and not from the current one, so B lands beside A.
  // The caller's current key stays where it was moved.
  ini.WriteInteger("General", "B", 2);
  EXPECT_EQ(ini.CurrentPath(), std::string(SettingsKeyPath) + "\\General");
  // KeyExists, unlike the section calls, starts from the current key, so here it asks for a
  // "General" inside "General".
  EXPECT_FALSE(ini.KeyExists("General"));  // no "General\General"
  EXPECT_EQ(ini.ReadInteger("General", "B", 0), 2);

  // With an empty store key, a section is a full path from the user's root.
  TQuickRegIniFile shared("");  // the user's root serves the shared keys
  shared.WriteInteger("Software\\Quillmark\\Shared\\General", "Input device type", 1);
  EXPECT_EQ(shared.ReadInteger("Software\\Quillmark\\Shared\\General", "Input device type", 0), 1);
  EXPECT_EQ(ini.ReadInteger("General", "A", 0), 1);
}

TEST_F(QuickRegIniFileTest, EraseSectionRemovesTheSectionOnly) {
  TQuickRegIniFile ini(SettingsKeyPath);
  ini.WriteInteger("Recent\\Files", "Count", 3);
  ini.WriteInteger("Recent", "Keep", 1);
  ini.WriteInteger("Other", "Keep", 1);
  // Subkeys go with the section, so the count in Recent\Files is lost as well, while the
  // neighbouring section stays.
  ini.EraseSection("Recent");
  EXPECT_EQ(ini.ReadInteger("Recent\\Files", "Count", -1), -1);
  EXPECT_EQ(ini.ReadInteger("Recent", "Keep", -1), -1);
  // An empty section name would resolve to the store's own key, so the call must do nothing.
  ini.EraseSection("");  // never the whole store
  EXPECT_EQ(ini.ReadInteger("Other", "Keep", -1), 1);
}

TEST_F(QuickRegIniFileTest, WritesThatCannotBeSavedRaise) {
  test::TTempDir dir;
  test::PointSettingsAtUnwritablePath(dir);
  TQuickRegIniFile ini(SettingsKeyPath);
  // Reading still works when the file cannot be written, and gives the default.
  EXPECT_EQ(ini.ReadInteger("General", "Count", 4), 4);
  // The unary plus turns each lambda into a plain function pointer. The lambdas would otherwise
  // have three different types, and the braced list could not be deduced.
  for (auto write : {+[](TQuickRegIniFile& f) { f.WriteFloat("General", "Ratio", 1.0); },
                     +[](TQuickRegIniFile& f) { f.WriteDateTime("General", "Ratio", 1.0); },
                     +[](TQuickRegIniFile& f) { f.WriteInteger("General", "Ratio", 1); }}) {
    try {
      write(ini);
      ADD_FAILURE() << "a write that was never saved reported success";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message, "Failed to set data for 'Ratio'");
    }
  }
  // A failed write leaves nothing in memory either, so later reads cannot return a value that was
  // not saved.
  EXPECT_FALSE(ini.KeyExists("General"));
}

TEST_F(QuickRegIniFileTest, TheGlobalStoreOpensOnTheProgramKey) {
  // The store is one global pointer, so this test needs it unset at the start. A second create
  // keeps the existing object, and freeing sets the pointer back to null.
  ASSERT_EQ(SettingsStore, nullptr);
  CreateSettingsStore();
  ASSERT_NE(SettingsStore, nullptr);
  TQuickRegIniFile* first = SettingsStore;
  CreateSettingsStore();
  EXPECT_EQ(SettingsStore, first);
  EXPECT_EQ(SettingsStore->FileName(), "Software\\Quillmark\\Veldane 12");
  SettingsStore->WriteString("General", "Skin", "Default");
  FreeSettingsStore();
  EXPECT_EQ(SettingsStore, nullptr);
  TRegistry reg;
  // The value is read with the store gone, so it outlived the object that wrote it.
  ASSERT_TRUE(reg.OpenKey("Software\\Quillmark\\Veldane 12\\General", false));
  EXPECT_EQ(reg.ReadString("Skin"), "Default");
}

}  // namespace
}  // namespace kw

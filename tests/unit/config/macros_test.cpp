// Folder macros expanded from a real registry file and the system's folders.
#include "config/macros.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/folders.h"
#include "registry_sandbox.h"
#include "temp_folder.h"

namespace {

// The buffer starts zeroed, so a call that writes nothing yields an empty string, which the tests'
// ASSERT_FALSE checks catch.
std::string WindowsDirectory() {
  char buffer[260] = {};
  GetWindowsDirectoryA(buffer, sizeof buffer);
  return buffer;
}

std::string SystemDirectory() {
  char buffer[260] = {};
  GetSystemDirectoryA(buffer, sizeof buffer);
  return buffer;
}

class MacrosTest : public ::testing::Test {
 protected:
  // Plants one registry value for each folder macro the registry supplies. The macro table is
  // global and outlives a test, so the closing reset makes the next ExpandMacros read these values
  // rather than keep earlier ones.
  MacrosTest() {
    SetRegText(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", "/opt/orv");
    SetRegText(HKEY_CURRENT_USER, kShellFolders, "Start Menu", "/home/u/menu");
    SetRegText(HKEY_CURRENT_USER, kShellFolders, "Programs", "/home/u/menu/programs");
    SetRegText(HKEY_CURRENT_USER, kShellFolders, "Startup", "/home/u/autostart");
    SetRegText(HKEY_CURRENT_USER, kShellFolders, "Desktop", "/home/u/Desktop");
    ResetMacrosForTests();
  }
  // Clears the global table again, so folders loaded by one test don't reach later tests in the
  // same process.
  ~MacrosTest() override { ResetMacrosForTests(); }
};

struct ExpandCase {
  std::string text;
  std::string expected;
};

TEST_F(MacrosTest, ReplacesEveryOccurrenceOfEveryName) {
  const std::string win = WindowsDirectory();
  const std::string sys = SystemDirectory();
  ASSERT_FALSE(win.empty());
  ASSERT_FALSE(sys.empty());
  // Names match by exact case and need no word boundary: in "$ProgramFilesDirOrv" the macro is
  // replaced and "Orv" stays behind its value. A dollar sign that starts no known name is kept, so
  // "$$WinDir$" loses only its middle part.
  const std::vector<ExpandCase> cases = {
      {"$WinDir\\notes.txt", win + "\\notes.txt"},
      {"$SysDir$SysDir", sys + sys},
      {"$windir $WINDIR $Sysdir", "$windir $WINDIR $Sysdir"},
      {"$ProgramFilesDirOrv\\Tessline.str", "/opt/orvOrv\\Tessline.str"},
      {"$StartMenuDir|$ProgramsDir|$StartupDir|$DesktopDir",
       "/home/u/menu|/home/u/menu/programs|/home/u/autostart|/home/u/Desktop"},
      {"no macros: 100% $ plain", "no macros: 100% $ plain"},
      {"$$WinDir$", "$" + win + "$"},
      {"", ""},
  };
  for (const ExpandCase& c : cases) EXPECT_EQ(ExpandMacros(c.text.c_str()), c.expected) << c.text;
}

TEST_F(MacrosTest, TheFirstExpansionFillsTheTableOnce) {
  // Even an empty text loads the table, so the checks below need no macro in the input.
  EXPECT_EQ(ExpandMacros(""), "");
  EXPECT_EQ(g_bMacrosLoaded, 1);
  // The order matters beyond this comparison: names are expanded one pass at a time in this order,
  // and index 4 used below is $ProgramFilesDir.
  const std::vector<std::string> names = {"$WinDir",      "$SysDir",          "$StartMenuDir",
                                          "$ProgramsDir", "$ProgramFilesDir", "$StartupDir",
                                          "$DesktopDir",  "$CurrentPath"};
  EXPECT_EQ(g_astrMacroNames, names);
  ASSERT_EQ(g_astrMacroValues.size(), names.size());
  EXPECT_EQ(g_astrMacroValues[4], "/opt/orv");

  // Values are those of the first expansion.
  SetRegText(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", "/elsewhere");
  EXPECT_EQ(ExpandMacros("$ProgramFilesDir"), "/opt/orv");
  // A second load that appended to the table would show here as more than eight names.
  EXPECT_EQ(g_astrMacroNames.size(), names.size());
}

TEST_F(MacrosTest, CurrentPathIsTheFolderOfTheFirstExpansion) {
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the checks and before either TempFolder is destroyed.
  const std::filesystem::path before = std::filesystem::current_path();
  const TempFolder first;
  const TempFolder second;
  std::filesystem::current_path(first.path());
  // This first expansion fixes the value of $CurrentPath; the later change to the second folder
  // must not alter it.
  const std::string expanded = ExpandMacros("$CurrentPath/page.htm");
  std::filesystem::current_path(second.path());
  const std::string again = ExpandMacros("$CurrentPath");
  std::filesystem::current_path(before);
  EXPECT_EQ(expanded, first.path().string() + "/page.htm");
  EXPECT_EQ(again, first.path().string());
}

TEST_F(MacrosTest, AValueHoldingItsOwnNameIsInsertedOncePerOccurrence) {
  // The inserted text contains the name being replaced. The search has to go on behind the
  // insertion, or this pass would never end.
  SetRegText(HKEY_CURRENT_USER, kShellFolders, "Programs", "<$ProgramsDir>");
  // A value naming a later macro is expanded by that later name's pass; an earlier one is not.
  SetRegText(HKEY_CURRENT_USER, kShellFolders, "Startup", "$DesktopDir/auto $WinDir");
  ResetMacrosForTests();
  EXPECT_EQ(ExpandMacros("$ProgramsDir $ProgramsDir"), "<$ProgramsDir> <$ProgramsDir>");
  // The $StartupDir pass inserts "$DesktopDir/auto $WinDir". $DesktopDir comes later in the table
  // and is still expanded, while the $WinDir pass is already over, so that name stays as text.
  EXPECT_EQ(ExpandMacros("$StartupDir"), "/home/u/Desktop/auto $WinDir");
}

TEST_F(MacrosTest, AFolderThatCannotBeReadStandsForNothing) {
  // Missing values, a missing key, and a value too long for the 260-byte buffer: each gives the
  // empty text, never the folder of the macro before it.
  SetRegText(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", std::string(260, 'p'));
  {
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    // Deleting the key drops the four folders the constructor stored. Only Programs and Desktop
    // are written again, which leaves Start Menu and Startup without a value.
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, kShellFolders), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &hKey, &dwDisposition),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
  }
  // The one readable folder sits just before $ProgramFilesDir in the table, so a buffer left over
  // from it would show up as "/home/u/programs" in the third bracket.
  SetRegText(HKEY_CURRENT_USER, kShellFolders, "Programs", "/home/u/programs");
  SetRegText(HKEY_CURRENT_USER, kShellFolders, "Desktop", std::string(300, 'd'));
  ResetMacrosForTests();
  EXPECT_EQ(ExpandMacros("[$StartMenuDir][$ProgramsDir][$ProgramFilesDir][$StartupDir]"
                         "[$DesktopDir]"),
            "[][/home/u/programs][][][]");
  // Folders that can't be read keep their slots, so names and values still pair up by index.
  EXPECT_EQ(g_astrMacroNames.size(), 8u);
  EXPECT_EQ(g_astrMacroValues.size(), 8u);
}

TEST_F(MacrosTest, ValuesOfAnyTypeAreReadAsText) {
  // 259 characters and the terminator fill the 260-byte buffer exactly, the longest value that can
  // be read.
  SetRegText(HKEY_CURRENT_USER, kShellFolders, "Start Menu", std::string(259, 'm'));
  SetRegBytes(HKEY_CURRENT_USER, kShellFolders, "Programs", REG_BINARY, "/bin/ary");
  // Five bytes are stored, but the text ends at the embedded NUL, so "cd" is dropped.
  SetRegBytes(HKEY_CURRENT_USER, kShellFolders, "Startup", REG_BINARY, std::string("ab\0cd", 5));
  SetRegBytes(HKEY_CURRENT_USER, kShellFolders, "Desktop", REG_DWORD,
              std::string("\x41\x42\0\0", 4));
  ResetMacrosForTests();
  EXPECT_EQ(ExpandMacros("$StartMenuDir"), std::string(259, 'm'));
  EXPECT_EQ(ExpandMacros("$ProgramsDir"), "/bin/ary");
  EXPECT_EQ(ExpandMacros("$StartupDir"), "ab");
  EXPECT_EQ(ExpandMacros("$DesktopDir"), "AB");
}

TEST_F(MacrosTest, FolderValueReaderReportsTheBytesStored) {
  char buffer[260];
  // The filler shows which bytes a call wrote, and gives the missing-key check below something to
  // compare.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ReadFolderValue(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", buffer, 260),
            9u);  // "/opt/orv" and its terminator
  EXPECT_STREQ(buffer, "/opt/orv");

  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ReadFolderValue(HKEY_LOCAL_MACHINE, "Software\\No\\Such\\Key", "ProgramFilesDir",
                            buffer, 260),
            0u);
  EXPECT_EQ(std::string(buffer, 260), std::string(260, 'x'));  // a missing key leaves it alone
  EXPECT_EQ(ReadFolderValue(HKEY_LOCAL_MACHINE, kCurrentVersion, "NoSuchValue", buffer, 260), 0u);

  SetRegText(HKEY_CURRENT_USER, kShellFolders, "Desktop", std::string(300, 'd'));
  // A value that doesn't fit reports 0, the same as a missing one, not the size it would need.
  EXPECT_EQ(ReadFolderValue(HKEY_CURRENT_USER, kShellFolders, "Desktop", buffer, 260), 0u);
}

TEST_F(MacrosTest, ATextFullOfMacrosExpandsWhole) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "$SysDir;";
  const std::string expanded = ExpandMacros(text.c_str());
  // Each "$SysDir;" turns into the directory and one semicolon. A directory of 10 characters would
  // give 100000 * 11 = 1100000.
  EXPECT_EQ(expanded.size(), 100000 * (SystemDirectory().size() + 1));
  EXPECT_EQ(expanded.substr(0, SystemDirectory().size() + 1), SystemDirectory() + ";");
}

}  // namespace

// tarnview-reg run as a program: its output, its messages and its exit status, and what it left
// in the registry file.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "registry_fixture.h"

namespace {

// One tool run with its expected results. stdout must match in full, while stderr needs only to
// contain a part, so the wording around it may vary.
struct Step {
  std::vector<std::string> args;
  int status;
  std::string out;      // exactly
  std::string errPart;  // stderr holds this ("" means stderr is empty)
};

using ToolTest = RegistryTest;

// The root prefix is for the tool's arguments. The API takes the root as a handle, so in-process
// calls skip the five characters of "HKCU\" with kInternet + 5.
const char kInternet[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

TEST_F(ToolTest, CommandsPrintAndChangeTheRegistry) {
  // The steps share one registry and run in order, so later results depend on earlier writes.
  // Names are stored as N and Max but found as n or in another case. The list shows the direct
  // subkey Sub without Deep, then the default value, then the names in alphabetical order, not in
  // the order they were set. Deleting HKCU\t removes the key although it still has subkeys. For
  // numbers, 4294967295 is the largest 32-bit value and one more is refused; for binary data,
  // "0aff00" gives three bytes, while "0 1" is refused because each byte takes two digits.
  const Step steps[] = {
      {{"set", kInternet, "Security_RunScripts", "REG_BINARY", "01 00 00 00"}, 0, "", ""},
      {{"get", kInternet, "security_runscripts"}, 0, "01 00 00 00\n", ""},
      {{"set", "hkey_current_user\\T", "N", "reg_dword", "0x10"}, 0, "", ""},
      {{"get", "HKCU\\t\\", "n"}, 0, "16\n", ""},
      {{"set", "HKCU\\T", "Max", "REG_DWORD", "4294967295"}, 0, "", ""},
      {{"get", "HKCU\\T", "Max"}, 0, "4294967295\n", ""},
      {{"set", "HKCU\\T", "", "REG_SZ", "default text"}, 0, "", ""},
      {{"get", "HKCU\\T"}, 0, "default text\n", ""},
      {{"get", "HKCU\\T", ""}, 0, "default text\n", ""},
      {{"set", "HKCU\\T", "Bin", "REG_BINARY", "0aff00"}, 0, "", ""},
      {{"set", "HKCU\\T", "Empty", "REG_BINARY", ""}, 0, "", ""},
      {{"set", "HKCU\\T\\Sub\\Deep", "v", "REG_SZ", "x"}, 0, "", ""},
      {{"list", "HKCU\\T"},
       0,
       "HKCU\\T\\Sub\\\n"
       "(default) = REG_SZ default text\n"
       "Bin = REG_BINARY 0a ff 00\n"
       "Empty = REG_BINARY \n"
       "Max = REG_DWORD 4294967295\n"
       "N = REG_DWORD 16\n",
       ""},
      {{"delete", "HKCU\\T", "bin"}, 0, "", ""},
      {{"delete", "HKCU\\T", "Bin"}, 1, "", "not found"},
      {{"get", "HKCU\\T", "Bin"}, 1, "", "not found"},
      {{"get", "HKCU\\Missing", "x"}, 1, "", "HKCU\\Missing: not found"},
      {{"delete", "HKCU\\t"}, 0, "", ""},
      {{"list", "HKCU\\T"}, 1, "", "not found"},
      {{"delete", "HKCU\\T"}, 1, "", "not found"},
      // Bad arguments.
      {{}, 2, "", "usage:"},
      {{"get"}, 2, "", "usage:"},
      {{"fetch", "HKCU\\T"}, 2, "", "usage:"},
      {{"get", "HKCR\\T"}, 2, "", "usage:"},
      {{"get", "HKCU\\T", "a", "b"}, 2, "", "usage:"},
      {{"set", "HKCU\\T", "v", "REG_SZ"}, 2, "", "usage:"},
      {{"set", "HKCU\\T", "v", "REG_MULTI_SZ", "x"}, 2, "", "usage:"},
      {{"set", "HKCU\\T", "v", "REG_DWORD", "12a"}, 2, "", "usage:"},
      {{"set", "HKCU\\T", "v", "REG_DWORD", "4294967296"}, 2, "", "usage:"},
      {{"set", "HKCU\\T", "v", "REG_BINARY", "0 1"}, 2, "", "usage:"},
      {{"set", "HKCU\\T", "v", "REG_BINARY", "zz"}, 2, "", "usage:"},
      {{"delete", "HKCU"}, 2, "", "usage:"},
      {{"list", "HKCU\\T"}, 1, "", "not found"},  // none of the bad ones wrote anything
  };
  for (const Step& s : steps) {
    std::string label;
    for (const std::string& a : s.args) label += "[" + a + "] ";
    // Names the failing step by its arguments; brackets keep an empty argument visible as [].
    SCOPED_TRACE(label);
    ToolRun run = RunTool(m_dir, s.args);
    EXPECT_EQ(run.status, s.status);
    EXPECT_EQ(run.out, s.out);
    if (s.errPart.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(s.errPart), std::string::npos) << run.err;
    }
  }
}

// Checks that both sides agree on the stored form: the tool writes in its own process and the API
// reads here, then the tool reads a value that no step of this test has set.
TEST_F(ToolTest, WhatTheToolWritesIsWhatTheProgramReads) {
  ASSERT_EQ(RunTool(m_dir, {"set", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion",
                            "ProgramFilesDir", "REG_SZ", "/opt/orv"})
                .status,
            0);
  EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                      "ProgramFilesDir"),
            "/opt/orv");
  HKEY h = nullptr;
  ASSERT_EQ(RunTool(m_dir, {"set", kInternet, "Security_RunScripts", "REG_DWORD", "1"}).status, 0);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kInternet + 5, 0, KEY_READ, &h), ERROR_SUCCESS);
  // Larger than a DWORD, so that surplus bytes would show up in size.
  BYTE data[8];
  DWORD size = sizeof data;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExA(h, "Security_RunScripts", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  // The length is given because the text would otherwise end at its first zero byte. The number 1
  // is stored lowest byte first, as 01 00 00 00.
  EXPECT_EQ(std::string(data, data + size), std::string("\x01\x00\x00\x00", 4));
  RegCloseKey(h);
  // And the other way round: the seed, as a new registry has it.
  ToolRun run = RunTool(m_dir, {"get",
                                "HKLM\\Software\\Classes\\CLSID\\{EAB22AC3-30C1-11CF-A7EB-"
                                "0000C05BAE0B}\\InprocServer32"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "libwebkit2gtk-4.0.so.37\n");
}

// Reading, writing, listing and deleting must each fail with the file's path in the message, and
// none may replace or repair the file.
TEST_F(ToolTest, UnusableRegistrySaysWhatIsWrong) {
  WriteFileBytes(m_file, "not a database at all, just some text\n");
  const std::string before = ReadFileBytes(m_file);
  // The first element spells out its type so that the compiler can deduce the list's type; the
  // other braces then convert to it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"get", "HKCU\\T", "v"},
                                               {"set", "HKCU\\T", "v", "REG_SZ", "x"},
                                               {"list", "HKLM"},
                                               {"delete", "HKCU\\T"}}) {
    SCOPED_TRACE(args[0]);
    ToolRun run = RunTool(m_dir, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("is not a registry database"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(m_file), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFileBytes(m_file), before);
}

TEST_F(ToolTest, DebugMessagesOfAFailedRegistryShowOnlyWhenAskedFor) {
  WriteFileBytes(m_file, "not a database at all, just some text\n");
  // G_MESSAGES_DEBUG is a list of log domains separated by blanks, or "all". "gtk other" names two
  // domains without this one, so it must stay as quiet as no setting.
  const struct {
    const char* messagesDebug;
    bool shown;
  } cases[] = {{nullptr, false}, {"tarnview", true}, {"gtk other", false}, {"all", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.messagesDebug != nullptr ? c.messagesDebug : "(not set)");
    ToolRun run = RunTool(m_dir, {"set", "HKCU\\T", "v", "REG_SZ", "x"}, c.messagesDebug);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");  // debug messages never mix with the tool's output
    // The tool's own message comes in every case; the library's debug messages only when asked,
    // each with the mapped code and SQLite's own code and message.
    EXPECT_NE(run.err.find("is not a registry database"), std::string::npos) << run.err;
    // Both the log domain and the full message must be there. Error 1009 is the Windows code for a
    // corrupt registry database, and SQLite's 26 means that the file is not a database.
    const bool writeShown =
        run.err.find("tarnview-DEBUG") != std::string::npos &&
        run.err.find("registry: RegCreateKeyExA \"T\" failed: error 1009 (SQLite 26: " + m_file +
                     " cannot be used: file is not a database)") != std::string::npos;
    EXPECT_EQ(writeShown, c.shown) << run.err;
    // writeShown would also be false if the message were merely worded differently, so the quiet
    // cases check that no debug line of any kind appears.
    if (!c.shown) {
      EXPECT_EQ(run.err.find("DEBUG"), std::string::npos) << run.err;
    }
  }
}

}  // namespace

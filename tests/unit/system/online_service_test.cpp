// The online-service hand-off with test clients registered in App Paths: small scripts that
// write the arguments they were given to a file.
#include "system/online_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../../support/recording_program.h"
#include "../../support/registry_values.h"

namespace {

namespace fs = std::filesystem;

// Both key paths are relative to HKEY_LOCAL_MACHINE. The tests put the client's path in the key's
// default value, the one written with a null name.
constexpr const char* kAolKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Aol.exe";
constexpr const char* kCsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\cs.exe";

// A file that cannot be opened reads as an empty string, so a missing marker shows up as a failed
// comparison.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class HandOffTest : public ::testing::Test {
 protected:
  // Each test works in a folder named after itself, so recordings of one test are not found by
  // another. Keys left over from elsewhere are deleted first, because the probes would take them
  // for installed clients. The sandbox variable must be set.
  void SetUp() override {
    m_dir = fs::path(std::getenv("TARNVIEW_UNIT_TESTS_SANDBOX")) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_dir);
    DeleteKey(HKEY_LOCAL_MACHINE, kAolKey);
    DeleteKey(HKEY_LOCAL_MACHINE, kCsKey);
  }
  void TearDown() override {
    DeleteKey(HKEY_LOCAL_MACHINE, kAolKey);
    DeleteKey(HKEY_LOCAL_MACHINE, kCsKey);
  }

  // A client that records its arguments in <name>.args.
  fs::path MakeClient(const std::string& name, bool runnable = true) {
    const fs::path script = m_dir / (name + " client");  // a blank in the path, too
    // Mode 0644 keeps the script readable but not executable: the installed probe still accepts
    // it, while starting it fails.
    WriteRecordingProgram(script, m_dir / (name + ".args"), false, runnable ? 0755 : 0644);
    return script;
  }

  void Register(const char* key, const std::string& path) {
    // The value is written as raw bytes, so the terminating zero of a REG_SZ has to be added here.
    WriteValue(HKEY_LOCAL_MACHINE, key, nullptr, REG_SZ, path + std::string(1, '\0'));
  }

  // The arguments the client recorded; nullopt if it never ran.
  std::optional<std::vector<std::string>> ArgsOf(const std::string& name) {
    return ReadRecording(m_dir / (name + ".args"));
  }

  fs::path m_dir;
};

TEST_F(HandOffTest, ProbesNeedTheKeyAValueOfAtMost256BytesAndAReadableFile) {
  const fs::path client = MakeClient("aol");
  const std::string missing = (m_dir / "nothing here").string();
  const struct {
    const char* name;
    std::optional<StoredValue> value;  // nullopt: no key at all
    BOOL installed;
  } cases[] = {
      {"no key", std::nullopt, FALSE},
      {"key without a default value", StoredValue{REG_NONE, "-"}, FALSE},
      {"file present", StoredValue{REG_SZ, client.string() + '\0'}, TRUE},
      {"file present, value of another type", StoredValue{REG_BINARY, client.string()}, TRUE},
      {"file missing", StoredValue{REG_SZ, missing + '\0'}, FALSE},
      {"a folder", StoredValue{REG_SZ, m_dir.string() + '\0'}, FALSE},
      {"value longer than 256 bytes", StoredValue{REG_SZ, client.string() + std::string(300, '\0')},
       FALSE},
  };
  // Both keys get the same value in each row, so one table checks both probes. In the over-long
  // row the path before the first zero names an existing file; only the 300 added zeros make the
  // answer FALSE.
  for (const auto& c : cases) {
    DeleteKey(HKEY_LOCAL_MACHINE, kAolKey);
    DeleteKey(HKEY_LOCAL_MACHINE, kCsKey);
    for (const char* key : {kAolKey, kCsKey}) {
      if (!c.value) continue;
      // REG_NONE only marks this row and is never stored. The key gets a value named "Other" with
      // a good path, which must not stand in for the default value.
      if (c.value->type == REG_NONE) {
        WriteValue(HKEY_LOCAL_MACHINE, key, "Other", REG_SZ, client.string() + '\0');
      } else {
        WriteValue(HKEY_LOCAL_MACHINE, key, nullptr, c.value->type, c.value->bytes);
      }
    }
    EXPECT_EQ(IsAolInstalled(), c.installed) << c.name;
    EXPECT_EQ(IsCompuServeInstalled(), c.installed) << c.name;
  }
}

// Comparing with a one-element list catches splitting as well as loss. Pasted between plain
// quotes, the page with --evil would arrive as two arguments; the empty page must still arrive as
// one empty argument.
TEST_F(HandOffTest, PageReachesTheClientAsExactlyOneArgument) {
  const char* pages[] = {
      "C:\\pages\\start page.htm",
      "",
      "http://example.org/?a=\"b c\"&d=' e'",
      "page\" \"--evil; rm -rf ~ `id` $(id)",
      "trailing backslash\\",
      "\\\\server\\share\\\"quoted\\\"",
  };
  Register(kAolKey, MakeClient("aol").string());
  for (const char* page : pages) {
    // A recording left by the previous page must not pass for this one's.
    fs::remove(m_dir / "aol.args");
    // The hand-off ends its process on success, so it runs in a death-test child; the recording is
    // a file and outlives it.
    EXPECT_EXIT(HandOffToOnlineService(page), ::testing::ExitedWithCode(0), "") << page;
    EXPECT_EQ(ArgsOf("aol"), std::vector<std::string>{page}) << page;
  }
}

TEST_F(HandOffTest, AolGoesFirstAndCompuServeOnlyWhenAolIsNotInstalled) {
  const fs::path aol = MakeClient("aol");
  const fs::path cs = MakeClient("cs");
  const struct {
    const char* name;
    bool aolKey;
    bool aolFilePresent;
    bool csKey;
    const char* started;  // nullptr: none, the viewer goes on
  } cases[] = {
      {"both installed", true, true, true, "aol"},
      {"only CompuServe", false, false, true, "cs"},
      {"AOL key naming a missing file", true, false, true, "cs"},
      {"only AOL", true, true, false, "aol"},
      {"neither", false, false, false, nullptr},
  };
  // The row's name doubles as the page, so the recording also shows which row it came from.
  for (const auto& c : cases) {
    DeleteKey(HKEY_LOCAL_MACHINE, kAolKey);
    DeleteKey(HKEY_LOCAL_MACHINE, kCsKey);
    fs::remove(m_dir / "aol.args");
    fs::remove(m_dir / "cs.args");
    if (c.aolKey) Register(kAolKey, c.aolFilePresent ? aol.string() : (m_dir / "gone").string());
    if (c.csKey) Register(kCsKey, cs.string());
    if (c.started == nullptr) {
      HandOffToOnlineService(c.name);  // returns: the viewer shows the page itself
      EXPECT_FALSE(fs::exists(m_dir / "aol.args")) << c.name;
      EXPECT_FALSE(fs::exists(m_dir / "cs.args")) << c.name;
      continue;
    }
    EXPECT_EXIT(HandOffToOnlineService(c.name), ::testing::ExitedWithCode(0), "") << c.name;
    EXPECT_EQ(ArgsOf(c.started), std::vector<std::string>{c.name}) << c.name;
    const std::string other = std::string(c.started) == "aol" ? "cs" : "aol";
    EXPECT_FALSE(fs::exists(m_dir / (other + ".args"))) << c.name;
  }
}

TEST_F(HandOffTest, AFailedStartOfAolReturnsAndTriesNoOtherClient) {
  Register(kAolKey, MakeClient("aol", /*runnable=*/false).string());  // opens, does not run
  Register(kCsKey, MakeClient("cs").string());
  // This proves that the probe accepts the client, so the return below comes from the failed
  // start.
  ASSERT_TRUE(IsAolInstalled());
  HandOffToOnlineService("page.htm");
  // Had anything been started, this process would have ended above.
  EXPECT_FALSE(fs::exists(m_dir / "aol.args"));
  EXPECT_FALSE(fs::exists(m_dir / "cs.args"));
}

TEST_F(HandOffTest, TheHandOffRunsTheExitHandlers) {
  Register(kAolKey, MakeClient("aol").string());
  const fs::path marker = m_dir / "exit handler ran";
  // A handler for atexit cannot capture, so the path is static. It is constructed before the
  // handler is registered and is therefore destroyed after the handler has run.
  static std::string s_marker;
  s_marker = marker.string();
  EXPECT_EXIT(
      {
        atexit([] { std::ofstream(s_marker) << "ran"; });
        HandOffToOnlineService("");
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(marker), "ran");
  EXPECT_EQ(ArgsOf("aol"), std::vector<std::string>{""});
}

}  // namespace

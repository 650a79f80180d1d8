// Starting programs: what reaches the started program, the result codes of failures, and ended
// children reaped without waiting.
#include "platform/process/process.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../support/recording_program.h"
#include "../../../support/registry_values.h"

namespace {

namespace fs = std::filesystem;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(std::getenv("TARNVIEW_UNIT_TESTS_SANDBOX")) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_dir / "bin");
  }

  // A program that records its working folder and arguments.
  fs::path MakeProgram(const std::string& name, mode_t mode = 0755) {
    const fs::path script = m_dir / "bin" / name;
    WriteRecordingProgram(script, m_dir / (name + ".args"), true, mode);
    return script;
  }

  // The working folder and arguments the program recorded; nullopt if it never ran.
  std::optional<std::vector<std::string>> Written(const std::string& name) {
    return ReadRecording(m_dir / (name + ".args"));
  }

  fs::path m_dir;
};

TEST_F(ProcessTest, WinExecStartsTheProgramOfACommandLineWithItsArguments) {
  const fs::path program = MakeProgram("about");
  // The program's path written with backslashes, as the program writes its paths.
  std::string winPath = program.string();
  for (char& c : winPath) {
    if (c == '/') c = '\\';
  }
  const std::string line = winPath + " C:\\Orv\\Tessline.cfg \"two words\" a\\\"b";
  EXPECT_GT(WinExec(line.c_str(), SW_SHOW), 31u);
  const auto written = Written("about");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, (std::vector<std::string>{fs::current_path().string(),
                                                "C:\\Orv\\Tessline.cfg", "two words", "a\"b"}));
}

TEST_F(ProcessTest, WinExecFailuresGiveTheSystemsCodes) {
  const fs::path notRunnable = MakeProgram("plain", 0644);
  const struct {
    std::string line;
    UINT code;
  } cases[] = {
      {(m_dir / "bin" / "missing").string(), ERROR_FILE_NOT_FOUND},
      {(m_dir / "no folder" / "prog").string(), 3},
      {notRunnable.string(), 11},
      {"tarnview-no-such-program-anywhere arg", ERROR_FILE_NOT_FOUND},
      {"", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WinExec(("\"" + c.line + "\"").c_str(), SW_SHOW), c.code) << c.line;
  }
}

TEST_F(ProcessTest, ShellExecuteFindsABareNameInAppPathsThenInPath) {
  const fs::path viaAppPaths = MakeProgram("registered");
  const fs::path other = m_dir / "bin" / "inpath";
  MakeProgram("inpath");
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tool.exe";
  WriteValue(HKEY_LOCAL_MACHINE, key, nullptr, REG_SZ, "\"" + viaAppPaths.string() + "\"" + '\0');
  const std::string savedPath = std::getenv("PATH");
  setenv("PATH", (m_dir / "bin").c_str(), 1);

  SHELLEXECUTEINFOA sei{};
  sei.lpFile = "Tool.exe";
  sei.lpParameters = "\"a b\" c";
  sei.lpDirectory = m_dir.c_str();
  EXPECT_TRUE(ShellExecuteExA(&sei));
  EXPECT_EQ(sei.hProcess, nullptr);  // not asked for
  EXPECT_EQ(Written("registered"), (std::vector<std::string>{m_dir.string(), "a b", "c"}));

  SHELLEXECUTEINFOA byPath{};
  byPath.lpFile = "inpath";
  EXPECT_TRUE(ShellExecuteExA(&byPath));
  EXPECT_EQ(Written("inpath"), (std::vector<std::string>{fs::current_path().string()}));

  SHELLEXECUTEINFOA missing{};
  missing.lpFile = "nowhere.exe";
  EXPECT_FALSE(ShellExecuteExA(&missing));
  SHELLEXECUTEINFOA verb{};
  verb.lpFile = "inpath";
  verb.lpVerb = "print";
  EXPECT_FALSE(ShellExecuteExA(&verb));
  setenv("PATH", savedPath.c_str(), 1);
  DeleteKey(HKEY_LOCAL_MACHINE, key);
  (void)other;
}

TEST_F(ProcessTest, AnUnquotedProgramPathWithBlanksIsFoundAsWindowsFindsIt) {
  // Programs in folders whose names hold blanks; MakeProgram's name is relative to bin/.
  for (const char* folder : {"bin/My Apps/Tarn view/Orv", "My Apps/Tarn view/Orv", "bin/Short cut",
                             "Short cut", "bin/Plain dir", "Plain dir"}) {
    fs::create_directories(m_dir / folder);
  }
  const std::string bin = (m_dir / "bin").string();
  MakeProgram("My Apps/Tarn view/Orv/about");
  MakeProgram("Short");  // "bin/Short" is a program and also a prefix of "bin/Short cut/..."
  MakeProgram("Short cut/long");
  MakeProgram("Plain", 0644);  // a prefix that names a file, but no program
  MakeProgram("Plain dir/prog");
  const struct {
    const char* name;
    std::string line;
    std::string ran;  // which program wrote its arguments
    std::vector<std::string> args;
  } cases[] = {
      {"the one program file among the prefixes",
       bin + "/My Apps/Tarn view/Orv/about " + bin + "/My Apps/Tarn view/Orv/Tessline.cfg",
       "My Apps/Tarn view/Orv/about",
       {bin + "/My", "Apps/Tarn", "view/Orv/Tessline.cfg"}},
      {"the shortest prefix first", bin + "/Short cut/long x", "Short", {"cut/long", "x"}},
      {"a file that is no program is passed over",
       bin + "/Plain dir/prog  \"a b\"",
       "Plain dir/prog",
       {"a b"}},
  };
  for (const auto& c : cases) {
    fs::remove(m_dir / (c.ran + ".args"));
    EXPECT_GT(WinExec(c.line.c_str(), SW_SHOW), 31u) << c.name;
    std::vector<std::string> expected{fs::current_path().string()};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Written(c.ran), expected) << c.name;
  }
  // No prefix names a program: the first word is the program that is missing.
  EXPECT_EQ(WinExec((m_dir.string() + "/none here/prog a").c_str(), SW_SHOW), ERROR_FILE_NOT_FOUND);

  // ShellExecuteExA takes a path that names a program as a whole, even when a prefix of it is
  // a program too; one that names none as a whole is read as WinExec reads it.
  fs::remove(m_dir / "Short cut/long.args");
  SHELLEXECUTEINFOA whole{};
  const std::string wholeFile = bin + "/Short cut/long";
  whole.lpFile = wholeFile.c_str();
  whole.lpParameters = "p";
  EXPECT_TRUE(ShellExecuteExA(&whole));
  EXPECT_EQ(Written("Short cut/long"),
            (std::vector<std::string>{fs::current_path().string(), "p"}));
  fs::remove(m_dir / "My Apps/Tarn view/Orv/about.args");
  SHELLEXECUTEINFOA line{};
  const std::string lineFile = "\"" + bin + "/My Apps/Tarn view/Orv/about first\"";
  line.lpFile = lineFile.c_str();
  line.lpParameters = "p";
  EXPECT_TRUE(ShellExecuteExA(&line));
  EXPECT_EQ(Written("My Apps/Tarn view/Orv/about"),
            (std::vector<std::string>{fs::current_path().string(), "first", "p"}));
}

TEST_F(ProcessTest, EndedChildrenAreReapedWithoutWaiting) {
  MakeProgram("quick");
  SHELLEXECUTEINFOA sei{};
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  const std::string quick = (m_dir / "bin" / "quick").string();
  sei.lpFile = quick.c_str();
  ASSERT_TRUE(ShellExecuteExA(&sei));
  ASSERT_NE(sei.hProcess, nullptr);
  const pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(sei.hProcess));
  ASSERT_TRUE(Written("quick").has_value());
  // Once it has ended it lingers as a zombie until reaped.
  const fs::path proc = "/proc/" + std::to_string(pid);
  auto state = [&] {
    std::ifstream in(proc / "stat");
    std::string pidText, comm, st;
    in >> pidText >> comm >> st;
    return st;
  };
  for (int i = 0; i < 1000 && state() != "Z"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(state(), "Z");
  EXPECT_TRUE(CloseHandle(sei.hProcess));
  EXPECT_FALSE(fs::exists(proc));
  // Only our own children are ever waited for: another child of the process is left alone.
  const pid_t foreign = fork();
  if (foreign == 0) _exit(7);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  WinExec(quick.c_str(), SW_SHOW);
  int status = 0;
  EXPECT_EQ(waitpid(foreign, &status, 0), foreign);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(ProcessTest, AProgramStartedFromTheMainLoopIsReapedAsSoonAsItEnds) {
  // As the About entry starts its program: from a handler that the main loop runs. Nothing
  // else is started or closed afterwards, so only the loop can reap it.
  MakeProgram("about");
  const std::string about = (m_dir / "bin" / "about").string();
  struct Run {
    std::string command;
    GMainLoop* loop = nullptr;
    UINT result = 0;
    bool gone = false;
  } run{about, g_main_loop_new(nullptr, FALSE)};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* r = static_cast<Run*>(data);
        r->result = WinExec(r->command.c_str(), SW_SHOW);
        return G_SOURCE_REMOVE;
      },
      &run);
  // Watches the children of this process until none named "about" is left, zombie or not.
  auto aboutChildren = [] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream in(entry.path() / "stat");
      std::string pidText, comm, st;
      pid_t parent = 0;
      if (!(in >> pidText >> comm >> st >> parent)) continue;
      if (parent == getpid() && comm == "(about)") ++count;
    }
    return count;
  };
  struct Poll {
    Run* run;
    decltype(aboutChildren)* children;
    int ticks = 0;
  } poll{&run, &aboutChildren};
  g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Poll*>(data);
        ++p->ticks;
        // Give the program time to write its file and end; then it must not linger.
        if (p->run->result != 0 &&
            fs::exists(fs::path(p->run->command).parent_path().parent_path() / "about.args") &&
            (*p->children)() == 0) {
          p->run->gone = true;
        }
        if (p->run->gone || p->ticks > 1000) {
          g_main_loop_quit(p->run->loop);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &poll);
  g_main_loop_run(run.loop);
  g_main_loop_unref(run.loop);
  EXPECT_GT(run.result, 31u);
  ASSERT_TRUE(Written("about").has_value());
  EXPECT_TRUE(run.gone) << "the ended program is still a child of ours";
  // Children of the engine are waited for by their own watchers: SIGCHLD must not be ignored.
  struct sigaction current {};
  sigaction(SIGCHLD, nullptr, &current);
  EXPECT_NE(current.sa_handler, SIG_IGN);
}

TEST_F(ProcessTest, StartedProgramsDoNotInheritTheViewersOwnSettings) {
  // A program that writes its environment, one variable per zero byte.
  const fs::path script = m_dir / "bin" / "env";
  const std::string out = (m_dir / "env.out").string();
  std::ofstream(script) << "#!/bin/sh\n/usr/bin/env -0 > '" << out << ".tmp'\n/bin/mv '" << out
                        << ".tmp' '" << out << "'\n";
  chmod(script.c_str(), 0755);
  setenv("TARNVIEW_TEST_USERS_OWN", "kept", 1);
  SetOwnEnvironmentVariable("TARNVIEW_TEST_USERS_OWN", "replaced");  // the user's value wins
  SetOwnEnvironmentVariable("TARNVIEW_TEST_VIEWERS_OWN", "1");
  EXPECT_STREQ(std::getenv("TARNVIEW_TEST_VIEWERS_OWN"), "1");
  EXPECT_GT(WinExec(script.c_str(), SW_SHOW), 31u);
  for (int i = 0; i < 1000 && !fs::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(out, std::ios::binary);
  const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(env.empty());
  EXPECT_NE(env.find(std::string("TARNVIEW_TEST_USERS_OWN=kept") + '\0'), std::string::npos);
  EXPECT_EQ(env.find("TARNVIEW_TEST_VIEWERS_OWN="), std::string::npos);
  EXPECT_NE(env.find("PATH="), std::string::npos);
  unsetenv("TARNVIEW_TEST_USERS_OWN");
  unsetenv("TARNVIEW_TEST_VIEWERS_OWN");
}

}  // namespace

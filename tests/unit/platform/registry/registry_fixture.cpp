/*
 * Gives registry tests a database file of their own and ways to use it from this process and from
 * children. SetUp names the file in the environment, which forked children inherit, so tool runs
 * and in-process calls meet in the same registry. A forked check reports back through a pipe,
 * while the tool leaves its output in files that are read after it ends.
 */
#include "registry_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

void RegistryTest::SetUp() {
  char pattern[] = "/tmp/tarnview-registry-test.XXXXXX";
  // mkdtemp writes the final name into the array and creates the folder with mode 0700, hence the
  // wider mode below.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  m_dir = pattern;
  chmod(m_dir.c_str(), 0755);  // reachable by the unprivileged children
  m_file = m_dir + "/registry.db";
  setenv("TARNVIEW_REGISTRY", m_file.c_str(), 1);
  RegistryReopenForTests();
}

void RegistryTest::TearDown() {
  RegistryReopenForTests();
  std::error_code ignored;
  // Owner rights come back first because remove_all cannot empty a folder that a test has made
  // unwritable.
  std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(m_dir, ignored);
}

std::string RunInChild(const std::function<std::string()>& check, bool unprivileged) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    // The group changes first: once the user id is no longer root, setgid would be refused.
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      report = "could not become nobody";
    } else {
      report = check();
    }
    ssize_t written = write(fds[1], report.data(), report.size());
    // _exit skips the exit handlers and stdio buffers inherited from the test process.
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  // While the parent held this end open, its read loop would never see end of file. Reading comes
  // before waitpid, since a report larger than the pipe holds would block the child.
  close(fds[1]);
  std::string report;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A crashed check may have written nothing, which would otherwise pass as success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child ended abnormally)";
  return report;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string QueryText(HKEY root, const char* key, const char* name) {
  HKEY h = nullptr;
  LONG rc = RegOpenKeyExA(root, key, 0, KEY_READ, &h);
  if (rc != ERROR_SUCCESS) return "<error " + std::to_string(rc) + ">";
  char buffer[1024];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return "<error " + std::to_string(rc) + ">";
  if (type != REG_SZ) return "<type " + std::to_string(type) + ">";
  std::string text(buffer, size);
  // Just one zero goes, so zeros inside the value still show.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

LONG SetText(HKEY root, const char* key, const char* name, const std::string& text) {
  HKEY h = nullptr;
  LONG rc = RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>(text.size() + 1));
  RegCloseKey(h);
  return rc;
}

ToolRun RunTool(const std::string& dir, const std::vector<std::string>& args,
                const char* messagesDebug) {
  const std::string outFile = dir + "/tool.out";
  const std::string errFile = dir + "/tool.err";
  pid_t pid = fork();
  if (pid == 0) {
    if (messagesDebug != nullptr) {
      setenv("G_MESSAGES_DEBUG", messagesDebug, 1);
    } else {
      unsetenv("G_MESSAGES_DEBUG");
    }
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(TARNVIEW_REG_TOOL)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TARNVIEW_REG_TOOL, argv.data());
    // Reached only when execv fails. A tool killed by a signal leaves status at -1 instead.
    _exit(127);
  }
  ToolRun run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.out = ReadFileBytes(outFile);
  run.err = ReadFileBytes(errFile);
  return run;
}

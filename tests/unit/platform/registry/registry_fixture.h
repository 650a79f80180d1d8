// Each test gets its own registry file in its own temporary folder, chosen before the first call.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string m_dir;   // the test's folder
  std::string m_file;  // the registry file in it
};

// Runs `check` in a forked child (as the unprivileged user "nobody" when `unprivileged` and the
// tests run as root, so that file permissions hold) and returns what it reports: "" when all
// went as expected, else a description of what did not.
std::string RunInChild(const std::function<std::string()>& check, bool unprivileged = false);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs tarnview-reg as a program, its output and messages kept in files in `dir`;
// messagesDebug is its G_MESSAGES_DEBUG (nullptr: not set).
ToolRun RunTool(const std::string& dir, const std::vector<std::string>& args,
                const char* messagesDebug = nullptr);

// A REG_SZ value read back as text (without its zero), or "<error N>".
std::string QueryText(HKEY root, const char* key, const char* name);
// Sets a REG_SZ value with its terminator, creating the key.
LONG SetText(HKEY root, const char* key, const char* name, const std::string& text);

// A viewer dialog run against the recording desktop and toolkit, in the test's own registry and
// program folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/control/control.h"
#include "platform/dialog/win_app.h"
#include "recording_toolkit.h"

// No browser control can be made: the pane's part stays out of these tests.
class NoControls : public ControlFactory {
 public:
  std::unique_ptr<Control> Create(const ControlRequest&) override { return nullptr; }
};

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program folder of this run ($ProgramFilesDir), with an Orv folder in it.
  std::filesystem::path ProgramFiles() const;
  void WriteFile(const std::filesystem::path& path, const std::string& text) const;
  // The raw command text the application hands the viewer.
  void SetCommandLine(const std::string& text) { m_app.SetCommandLine(text); }
  // The HWND value of the instance key for the raw command line, 0 when there is none.
  HWND PublishedHandle(const std::string& rawText) const;

  CallLog log;
  RecordingDesktop desktop{log};
  RecordingToolkit toolkit{log};
  NoControls noControls;
  CWinApp m_app;
};

// A viewer dialog whose window is an in-memory recorder and whose browser engine is FakeEngine,
// in a registry and runtime folder of the test's own (pane_main.cpp). The test drives the pane
// with the messages the dialog runtime would send.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "viewer/browser_dlg.h"

class PaneTest : public ::testing::Test {
 protected:
  PaneTest();
  ~PaneTest() override;
  void SetUp() override;
  void TearDown() override;

  // A new dialog for the next case of a table, an empty log and an engine that refuses the
  // class ids given.
  void StartCase(const std::set<std::string>& refused = {});
  // The dialog, made on first use; its client area is clientWidth x clientHeight.
  CBrowserDlg& Dlg();
  void Size(int cx, int cy);
  void Show(BOOL bShow);
  void Click(UINT nID);
  LRESULT ExitSizeMove();

  // The log without the entries that begin with any of the prefixes.
  std::vector<std::string> LogWithout(const std::vector<std::string>& prefixes) const;
  // Entries that contain text.
  std::vector<std::string> LogWith(const std::string& text) const;

  FakeEngine engine;
  int clientWidth = 400;
  int clientHeight = 300;

 private:
  class Boxes;
  std::unique_ptr<Boxes> m_pBoxes;
  std::unique_ptr<CBrowserDlg> m_pDlg;
};

// The message box the pane shows when no control can be made, as the toolkit receives it.
extern const std::string kNoBrowserBox;

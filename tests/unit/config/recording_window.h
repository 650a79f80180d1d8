// A viewer window for the configuration tests: every call the layout makes, recorded as text.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/window_layout.h"

// Draws nothing: the overrides append one line to the same list in call order, so comparing the
// whole list also catches a missing, repeated or misplaced call.
class RecordingWindow : public LayoutWindow {
 public:
  // Given for whatever button is asked, and expected back as the toolbar height.
  int nButtonHeight = 23;
  std::vector<std::string> calls;

  void ShowButton(UINT nID) override { calls.push_back("ShowButton " + std::to_string(nID)); }
  int GetButtonHeight(UINT nID) override {
    calls.push_back("GetButtonHeight " + std::to_string(nID));
    return nButtonHeight;
  }
  void ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) override {
    calls.push_back("ModifyStyle " + Hex(dwRemove) + " " + Hex(dwAdd) + " " +
                    std::to_string(nFlags));
  }
  void SetWindowPosTopMost(int x, int y, int cx, int cy, UINT nFlags) override {
    calls.push_back("SetWindowPosTopMost " + Join({x, y, cx, cy}) + " " + std::to_string(nFlags));
  }
  void MoveWindow(int x, int y, int cx, int cy, BOOL bRepaint) override {
    calls.push_back("MoveWindow " + Join({x, y, cx, cy}) + " " + std::to_string(bRepaint));
  }

 private:
  // "0x", at most eight digits and the zero take 11 of the 16 bytes.
  static std::string Hex(DWORD n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", n);
    return buf;
  }
  // The comma waits for a first value, so 10, 20, 300, -5 reads "10,20,300,-5".
  static std::string Join(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
  }
};

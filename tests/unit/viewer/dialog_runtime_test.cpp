// The dialog runtime's own rules: dialog units to pixels, and the message box's line breaks.
#include <gtest/gtest.h>

#include "platform/dialog/dialog.h"
#include "platform/dialog/resources.h"
#include "viewer_fixture.h"

TEST(DialogUnits, RoundToTheNearestPixel) {
  struct Row {
    int du;
    int x;
    int y;
  };
  // x = du * 6 / 4, y = du * 13 / 8; halves go away from zero.
  const Row rows[] = {{0, 0, 0},       {1, 2, 2},       {14, 21, 23}, {50, 75, 81},
                      {217, 326, 353}, {318, 477, 517}, {-3, -5, -5}, {-1, -2, -2}};
  for (const Row& r : rows) {
    EXPECT_EQ(DialogUnitsToPixelsX(r.du), r.x) << r.du;
    EXPECT_EQ(DialogUnitsToPixelsY(r.du), r.y) << r.du;
  }
}

TEST_F(ViewerTest, MessageBoxBreaksLinesAtCarriageReturns) {
  struct Row {
    const char* text;
    const char* shown;
  };
  const Row rows[] = {{"one\rtwo", "one\ntwo"},
                      {"one\r\ntwo", "one\ntwo"},
                      {"one\ntwo", "one\ntwo"},
                      {"plain", "plain"},
                      {"\r", "\n"}};
  for (const Row& r : rows) {
    log.entries.clear();
    EXPECT_EQ(AfxMessageBox(r.text), IDOK);
    EXPECT_EQ(log.entries, std::vector<std::string>{std::string("MessageBox(") + r.shown + ")"});
  }
}

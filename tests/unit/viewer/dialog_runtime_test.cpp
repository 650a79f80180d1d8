// The dialog runtime's own rules: dialog units to pixels, the message box's line breaks, and
// errors that leave a handler.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/dialog/dialog.h"
#include "platform/dialog/handler_guard.h"
#include "platform/dialog/resources.h"
#include "program_resources.h"
#include "resource_ids.h"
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

// The box is captioned with the application's name: the class library's default, or the one the
// program gives its application object.
TEST_F(ViewerTest, MessageBoxIsCaptionedWithTheApplicationsName) {
  AfxMessageBox("text");
  EXPECT_EQ(toolkit.caption, "Tarnview");
  CWinApp named("Other Viewer");
  AfxMessageBox("text");
  EXPECT_EQ(toolkit.caption, "Other Viewer");
}

namespace {
// A window whose handler of WM_USER throws what it is given; every other message is answered.
class ThrowingWnd : public CWnd {
 public:
  std::function<void()> thrower;
  UINT lastHandled = 0;

 protected:
  BOOL OnWndMsg(UINT message, WPARAM, LPARAM, LRESULT* pResult) override {
    if (message == kThrowingMessage) {
      SendToHandlers(kInnerMessage, 0, 0);  // a message sent from inside the failing handler
      thrower();
    }
    lastHandled = message;
    *pResult = 7;
    return TRUE;
  }

 public:
  static constexpr UINT kThrowingMessage = 0x0400;
  static constexpr UINT kInnerMessage = 0x0401;
};
}  // namespace

TEST(HandlerBoundary, AnErrorLeavingAHandlerEndsWithItsMessage) {
  struct Row {
    const char* name;
    std::function<void()> thrower;
  };
  const Row rows[] = {
      {"the control's error", [] { throw CException("There is no earlier page."); }},
      {"a library's error", [] { throw std::runtime_error("out of range"); }},
      {"anything else", [] { throw 42; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ThrowingWnd wnd;
    wnd.thrower = r.thrower;
    const unsigned long nBefore = HandlerErrorCount();
    LRESULT result = -1;
    EXPECT_NO_THROW(result = wnd.SendToHandlers(ThrowingWnd::kThrowingMessage, 0, 0));
    EXPECT_EQ(result, 0) << "a failed handler has no result";
    EXPECT_EQ(HandlerErrorCount(), nBefore + 1);
    EXPECT_EQ(wnd.lastHandled, ThrowingWnd::kInnerMessage) << "the inner message was lost";
    // The window goes on handling messages.
    EXPECT_EQ(wnd.SendToHandlers(WM_PAINT, 0, 0), 7);
    EXPECT_EQ(wnd.lastHandled, static_cast<UINT>(WM_PAINT));
  }
}

TEST_F(ViewerTest, TheRuntimeFindsOnlyTheResourcesTheProgramHandsOver) {
  // Without the program's table the runtime has no template, icon or string: no window is made.
  static const ResourceTable kNone{};
  AfxSetResources(kNone);
  CDialog empty(102);
  EXPECT_EQ(empty.DoModal(), -1);
  EXPECT_EQ(FindIconResource(128), nullptr);
  std::string text = "unchanged";
  EXPECT_FALSE(LoadStringResource(101, text));
  EXPECT_EQ(log.StartingWith("Dialog."), std::vector<std::string>{}) << "a window was made";

  // The program's table: template 102 with its button row, icon 128 and string 101.
  AfxSetResources(ProgramResources());
  const DialogTemplate* pTemplate = FindDialogTemplate(102);
  ASSERT_NE(pTemplate, nullptr);
  EXPECT_EQ(pTemplate->strCaption, "<No document>");
  std::vector<UINT> ids;
  for (const DialogItemTemplate& item : pTemplate->items) ids.push_back(item.nID);
  EXPECT_EQ(ids, (std::vector<UINT>{IDC_BACK, IDC_FORWARD, IDC_HOME}));
  ASSERT_NE(FindIconResource(128), nullptr);
  EXPECT_EQ(FindIconResource(128)->nWidth, 32);
  EXPECT_TRUE(LoadStringResource(101, text));
  EXPECT_EQ(text, "&About Tarnview...");
}

// The time a launcher's startup id carries, and the latest user action the process knows of.
#include "platform/x11/startup_id.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupId, TheTimeIsTheNumberAfterTheLastTimeMark) {
  const struct {
    const char* id;
    unsigned long time;
  } cases[] = {
      {"launcher-42-host-tarnview-0_TIME1234567", 1234567},
      {"a_TIME1_TIME99", 99},
      {"_TIME4294967295", 4294967295ul},
      {"_TIME4294967296", 0},  // beyond 32 bits
      {"_TIME99999999999", 0},
      {"no-time", 0},
      {"x_TIME", 0},
      {"x_TIME12ab", 0},
      {"x_TIME-5", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StartupIdTime(c.id), c.time) << c.id;
}

TEST(StartupId, OnlyALaterUserActionReplacesTheKnownOne) {
  // No launcher id in the test's environment: nothing is known at first.
  ASSERT_EQ(LatestUserActionTime(), StartupIdTime(LauncherStartupId()));
  NoteUserAction(5000);
  EXPECT_EQ(LatestUserActionTime(), 5000u);
  NoteUserAction(4000);  // an older event
  EXPECT_EQ(LatestUserActionTime(), 5000u);
  NoteUserAction(0);  // CurrentTime names no moment
  EXPECT_EQ(LatestUserActionTime(), 5000u);
  NoteUserAction(6000);
  EXPECT_EQ(LatestUserActionTime(), 6000u);
  NoteUserAction(0xFFFFFF00ul);  // more than half the range ahead: from before a wrap
  EXPECT_EQ(LatestUserActionTime(), 6000u);
}

}  // namespace

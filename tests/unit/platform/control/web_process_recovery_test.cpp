// When an ended web process costs a reload and when the stopped page, over a run's timeline.
#include "platform/control/web_process_recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t kSecond = 1'000'000;

// One step of a run: the page finished loading, a page was asked for, or the process ended
// (its failure dated at the step's time) with the action expected.
struct Step {
  enum Kind { kFinished, kAsked, kEnded } kind;
  double at;  // seconds into the run
  WebProcessRecovery::Action expected = WebProcessRecovery::Action::kReload;
};

constexpr auto kReload = WebProcessRecovery::Action::kReload;
constexpr auto kStopped = WebProcessRecovery::Action::kShowStoppedPage;

TEST(WebProcessRecoveryTest, ReloadsOnceThenShowsTheStoppedPageForARepeat) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"one end reloads", {{Step::kFinished, 0}, {Step::kEnded, 50, kReload}}},
      {"an end while the reloaded page loads",
       {{Step::kFinished, 0}, {Step::kEnded, 50, kReload}, {Step::kEnded, 80, kStopped}}},
      {"an end soon after the reloaded page finished",
       {{Step::kFinished, 0},
        {Step::kEnded, 50, kReload},
        {Step::kFinished, 51},
        {Step::kEnded, 60.5, kStopped}}},
      {"an end after a quiet while reloads again",
       {{Step::kFinished, 0},
        {Step::kEnded, 50, kReload},
        {Step::kFinished, 51},
        {Step::kEnded, 61.5, kReload},
        {Step::kEnded, 62, kStopped}}},
      {"after the stopped page, an end is a first one again",
       {{Step::kEnded, 1, kReload}, {Step::kEnded, 2, kStopped}, {Step::kEnded, 3, kReload}}},
      {"a page asked for starts afresh",
       {{Step::kEnded, 1, kReload}, {Step::kAsked, 2}, {Step::kEnded, 3, kReload}}},
  };
  for (const Case& c : cases) {
    WebProcessRecovery recovery;
    for (const Step& step : c.steps) {
      const auto at = static_cast<int64_t>(step.at * kSecond);
      if (step.kind == Step::kFinished) recovery.OnLoadFinished(at);
      if (step.kind == Step::kAsked) recovery.OnPageAsked();
      if (step.kind == Step::kEnded) {
        EXPECT_EQ(recovery.OnProcessEnded(at), step.expected) << c.name << " at " << step.at;
      }
    }
  }
}

}  // namespace

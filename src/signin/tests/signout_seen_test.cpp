// The watcher's decision on the sign-out marker: which values are sign-outs
// made elsewhere that this shell must follow.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "signout.h"

namespace talvo::signin {
namespace {

// Launch runs account_launch, Own runs account_own, and Watch runs follow, whose answer is
// checked.
enum class Event { Launch, Own, Watch };

struct Step {
  Event event;
  std::int64_t stamp;
  bool follows = false;  // for Watch: whether the watcher follows the value
};

// A value refused before the launch value is known is not recorded: Watch 5 fails, Launch 0
// arrives, and the same 5 is then followed, once. The launch value can only raise what was
// accounted for: after Own 20, Launch 10 leaves 20 in place, so 15 and 20 are refused and 21
// passes.
TEST(SignoutSeen, FollowsEachSignOutMadeElsewhereOnce) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"nothing counts before the launch value is known",
       {{Event::Watch, 5, false},
        {Event::Launch, 0},
        {Event::Watch, 5, true},
        {Event::Watch, 5, false},
        {Event::Watch, 4, false},
        {Event::Watch, 6, true}}},
      {"a sign-out made before this launch is not followed",
       {{Event::Launch, 10},
        {Event::Watch, 10, false},
        {Event::Watch, 9, false},
        {Event::Watch, 11, true}}},
      {"no marker at launch, none since",
       {{Event::Launch, 0}, {Event::Watch, 0, false}, {Event::Watch, 0, false}}},
      {"this shell's own sign-out after launch is not followed",
       {{Event::Launch, 1}, {Event::Own, 30}, {Event::Watch, 30, false}, {Event::Watch, 31, true}}},
      {"an own sign-out before the launch value arrives keeps its newer value",
       {{Event::Own, 20},
        {Event::Launch, 10},
        {Event::Watch, 15, false},
        {Event::Watch, 20, false},
        {Event::Watch, 21, true}}},
      {"a launch value newer than the own sign-out is accounted for",
       {{Event::Own, 20},
        {Event::Launch, 25},
        {Event::Watch, 25, false},
        {Event::Watch, 26, true}}},
  };
  for (const auto& c : cases) {
    // Each case needs its own object, starting at 0 with the launch value unknown; its steps then
    // share that state, so their order matters.
    SignoutSeen seen;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      switch (step.event) {
        case Event::Launch:
          seen.account_launch(step.stamp);
          break;
        case Event::Own:
          seen.account_own(step.stamp);
          break;
        case Event::Watch:
          // A followed value is stored by the call itself, so this check also sets up the steps
          // after it.
          EXPECT_EQ(seen.follow(step.stamp), step.follows)
              << c.name << ", step " << i << ", value " << step.stamp;
          break;
      }
    }
  }
}

}  // namespace
}  // namespace talvo::signin

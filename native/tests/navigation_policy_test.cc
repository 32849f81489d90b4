#include <gtest/gtest.h>

#include "platform/navigation_policy.h"

namespace {

using kcrm::platform::decide_navigation;
using kcrm::platform::NavigationCause;
using kcrm::platform::NavigationTarget;
using kcrm::platform::NavigationVerdict;

TEST(NavigationPolicy, FramesStayOnTheAppSchemeAndClickedWebLinksGoToTheOpener) {
  struct Case {
    const char* uri;
    NavigationTarget target;
    NavigationCause cause;
    NavigationVerdict verdict;
  };
  constexpr auto Frame = NavigationTarget::ExistingFrame;
  constexpr auto NewWindow = NavigationTarget::NewWindow;
  constexpr auto Click = NavigationCause::LinkClick;
  constexpr auto Other = NavigationCause::Other;
  const Case cases[] = {
      {"kalderovin://localhost/index.html", Frame, Other, NavigationVerdict::Load},
      {"KALDEROVIN://localhost/index.html#/orders", Frame, Click, NavigationVerdict::Load},
      {"about:blank", Frame, Other, NavigationVerdict::Load},
      {"about:srcdoc", Frame, Other, NavigationVerdict::Load},
      {"https://example.org/", Frame, Click, NavigationVerdict::OpenExternally},
      {"HTTP://example.org/", Frame, Click, NavigationVerdict::OpenExternally},
      {"mailto:a@example.org", Frame, Click, NavigationVerdict::OpenExternally},
      {"tel:+79990000000", Frame, Click, NavigationVerdict::OpenExternally},
      // Script, form, redirect or a dropped link: the page stays, nothing opens.
      {"https://example.org/", Frame, Other, NavigationVerdict::Drop},
      {"mailto:a@example.org", Frame, Other, NavigationVerdict::Drop},
      // Dropped files and other schemes never load.
      {"file:///etc/passwd", Frame, Other, NavigationVerdict::Drop},
      {"file:///home/user/photo.jpg", Frame, Click, NavigationVerdict::Drop},
      {"javascript:alert(1)", Frame, Click, NavigationVerdict::Drop},
      // Files the page made: its own blobs load (the view saves them as downloads), inline data is
      // only ever saved, so a page cannot show script from a data: address.
      {"blob:kalderovin://localhost/1234", Frame, Other, NavigationVerdict::Load},
      {"data:text/csv;charset=utf-8,%EF%BB%BF%22a%22", Frame, Click, NavigationVerdict::Download},
      {"DATA:text/html,<script>1</script>", Frame, Other, NavigationVerdict::Download},
      {"data:text/html,<script>1</script>", NewWindow, Click, NavigationVerdict::Drop},
      {"blob:https://example.org/1234", Frame, Click, NavigationVerdict::Drop},
      {"blob:", Frame, Other, NavigationVerdict::Drop},
      {"about:config", Frame, Other, NavigationVerdict::Drop},
      {"ftp://example.org/", Frame, Click, NavigationVerdict::Drop},
      {"kalderovin-evil://localhost/", Frame, Other, NavigationVerdict::Drop},
      {"//example.org/", Frame, Click, NavigationVerdict::Drop},
      {"", Frame, Other, NavigationVerdict::Drop},
      // No second window, whatever it would show.
      {"kalderovin://localhost/index.html", NewWindow, Click, NavigationVerdict::Drop},
      {"https://example.org/", NewWindow, Click, NavigationVerdict::Drop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation(c.uri, "kalderovin", c.target, c.cause), c.verdict) << c.uri;
  }
}

}  // namespace

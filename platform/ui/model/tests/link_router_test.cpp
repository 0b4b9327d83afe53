/*
 * Checks how LinkRouter sorts each href by its scheme into one route and sends it to one place.
 * Links in the app's own scheme go to the command sink with the origin preview. Web and mail links
 * go to the shell as a URL click, and file and relative links go to it as a document path. Bare
 * anchors go to the anchor callback, and anything else is refused with a single log line. Each
 * case builds a fresh sink, shell and router, so recorded calls never pile up across rows.
 */
#include "platform/ui/model/controls/link_router.h"

#include <gtest/gtest.h>

#include "platform/sys/shell.h"
#include "platform/ui/model/controls/command_sink.h"

namespace lumora::ui {
namespace {

struct RecordingSink : ICommandSink {
  // Origin and URL are joined by a space, which is the form the case table expects.
  void execute(const std::string& url, const std::string& origin) override { Calls.push_back(origin + " " + url); }
  std::vector<std::string> Calls;
};

TEST(LinkRouter, DispatchesByScheme) {
  struct Case {
    const char* href;
    TLinkRoute route;
    const char* command;  // what the sink gets
    const char* shell;    // what the shell records
  };
  // Scheme matching ignores case. File URLs are percent-decoded, and a host other than none or
  // localhost is refused. Relative links resolve against the base folder with the fragment cut,
  // and ../ climbs above that folder.
  const Case cases[] = {
      {"lumora://RefID=12", TLinkRoute::lrCommand, "preview lumora://RefID=12", nullptr},
      {"LUMORA://TaskSQL=select%20*&hiwords=a+b", TLinkRoute::lrCommand,
       "preview LUMORA://TaskSQL=select%20*&hiwords=a+b", nullptr},
      {"https://example.org/a?b=1", TLinkRoute::lrWeb, nullptr, "url click https://example.org/a?b=1"},
      {"http://example.org", TLinkRoute::lrWeb, nullptr, "url click http://example.org"},
      {"mailto:someone@example.org", TLinkRoute::lrWeb, nullptr, "url click mailto:someone@example.org"},
      {"file:///home/u/My%20Paper.pdf", TLinkRoute::lrFile, nullptr, "document link /home/u/My Paper.pdf"},
      {"file://localhost/tmp/a.pdf", TLinkRoute::lrFile, nullptr, "document link /tmp/a.pdf"},
      {"other.htm#part", TLinkRoute::lrFile, nullptr, "document link /inst/temp/other.htm"},
      {"../escape.htm", TLinkRoute::lrFile, nullptr, "document link /inst/escape.htm"},
      {"#top", TLinkRoute::lrAnchor, nullptr, nullptr},
      {"javascript:alert(1)", TLinkRoute::lrRefused, nullptr, nullptr},
      {"JavaScript:alert(1)", TLinkRoute::lrRefused, nullptr, nullptr},
      {"ftp://example.org/x", TLinkRoute::lrRefused, nullptr, nullptr},
      {"data:text/html,<b>x</b>", TLinkRoute::lrRefused, nullptr, nullptr},
      {"gopher2:x", TLinkRoute::lrRefused, nullptr, nullptr},
      {"file://otherhost/share/x", TLinkRoute::lrRefused, nullptr, nullptr},
      {"", TLinkRoute::lrRefused, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    sys::RecordingShell shell;
    std::vector<std::string> anchors, log;
    LinkRouter router(&sink, &shell);
    // Relative hrefs in the table resolve against this folder.
    router.SetBaseFolder("/inst/temp");
    router.SetAnchorFunction([&](const std::string& name) { anchors.push_back(name); });
    router.SetLog([&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(router.Route(c.href).Route, c.route) << c.href;
    EXPECT_EQ(sink.Calls, c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{}) << c.href;
    EXPECT_EQ(shell.Calls, c.shell ? std::vector<std::string>{c.shell} : std::vector<std::string>{}) << c.href;
    // The anchor callback gets the name without its #.
    EXPECT_EQ(anchors, c.route == TLinkRoute::lrAnchor ? std::vector<std::string>{"top"} : std::vector<std::string>{});
    // Each refusal writes exactly one log line; no other route logs anything.
    EXPECT_EQ(log.size(), c.route == TLinkRoute::lrRefused ? 1u : 0u) << c.href;
  }
}

}  // namespace
}  // namespace lumora::ui

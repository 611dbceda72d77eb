// The pure parts of the two processes: the refusal URL, whether a document
// has its URL's origin, the main-frame and local host name tests of the
// navigation guard, the judgement of link
// activations, where a window goes from an empty page, and the window's
// answer to new-window requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/ipc_messages.h"
#include "framework/extension/document_origin.h"
#include "framework/extension/link_activation.h"
#include "framework/extension/local_host_names.h"
#include "framework/extension/main_frame_load.h"
#include "framework/gtk/blank_page_step.h"
#include "framework/gtk/new_window_default.h"
#include "framework/gtk/user_gesture_allowance.h"

namespace kestrel {
namespace {

// Each URL is packed with a secret by refusal_uri and unpacked by parse_refusal_uri. Both must
// come back unchanged: queries, spaces, fragments, an IP host, and a string built with an explicit
// length of four bytes.
TEST(RefusalUri, CarriesAnyUrlBackUnchanged) {
  for (const std::string& url : std::vector<std::string>{
           "https://example.com/a?b=c&d=%20e#f", "mailto:a@b.c?subject=x y", "tel:+1 (555) 010",
           "http://198.51.100.7/far", std::string("\xc3\xa9\0x", 4)}) {
    auto parsed = ipc::parse_refusal_uri(ipc::refusal_uri("0123abcd", url));
    ASSERT_TRUE(parsed) << url;
    EXPECT_EQ(parsed->secret, "0123abcd");
    EXPECT_EQ(parsed->url, url);
  }
}

// Besides another scheme, refusal URIs whose query holds a percent sign not followed by two hex
// digits ("%zz", a cut-off "%4") must be rejected.
TEST(RefusalUri, RejectsOtherUris) {
  for (const char* uri :
       {"https://example.com/", "kestrel-refused://navigation/abc",
        "kestrel-refused://navigation/abc?%zz", "kestrel-refused://navigation/abc?%4"}) {
    EXPECT_FALSE(ipc::parse_refusal_uri(uri)) << uri;
  }
}

TEST(DocumentOrigin, OnlyATupleOriginWithTheUrlsSchemeHostAndPortIsItsOwn) {
  struct Case {
    const char* origin;  // self.origin of the document
    const char* url;
    bool own;
  };
  const Case cases[] = {
      {"http://localhost:3000", "http://localhost:3000/en/inbox?x=1#y", true},
      {"https://mail.example.com", "https://mail.example.com:443/", true},
      {"kestrel://localhost", "kestrel://localhost/index.html", true},
      {"http://[::1]:8080", "http://[::1]:8080/a", true},
      // Opaque: sandboxed, CSP sandbox, data:.
      {"null", "http://localhost:3000/en/attachment", false},
      {"null", "data:text/html,x", false},
      {"", "http://localhost:3000/", false},
      // Another origin than the URL names.
      {"http://localhost:3000", "about:srcdoc", false},
      {"http://localhost:3000", "about:blank", false},
      {"http://localhost:3000", "http://localhost:3001/", false},
      {"http://localhost:3000", "https://localhost:3000/", false},
      {"http://localhost:3000", "http://127.0.0.1:3000/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extension::has_own_url_origin(c.origin, c.url), c.own) << c.origin << " " << c.url;
  }
}

// When the destination header is present, only "document" counts as a main-frame load, even when
// the request equals the page (the third row). Without the header, the load is main only when the
// request equals the page URI exactly. Without a page URI it is never main.
TEST(MainFrameLoad, HeaderWhenPresentElsePageUriEquality) {
  struct Case {
    std::optional<std::string_view> dest, page;
    std::string_view request;
    bool main;
  };
  const Case cases[] = {
      {"document", "https://a.test/", "https://a.test/next", true},
      {"iframe", "https://a.test/", "https://b.test/frame", false},
      {"iframe", "https://b.test/frame", "https://b.test/frame", false},
      {"script", "https://a.test/", "https://a.test/app.js", false},
      {std::nullopt, "http://198.51.100.7/far", "http://198.51.100.7/far", true},
      {std::nullopt, "mailto:a@b.c", "mailto:a@b.c", true},
      {std::nullopt, "https://a.test/", "http://198.51.100.7/frame", false},
      {std::nullopt, std::nullopt, "http://198.51.100.7/far", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extension::is_main_frame_document_load(c.dest, c.page, c.request), c.main)
        << c.request;
  }
}

// Refuses what holds "/refuse", lets everything else go ahead.
bool refuse_marked(const char* url, size_t len) {
  // Returns false for a URL whose first len bytes hold "/refuse"; the callers treat false as a
  // refusal. The length bounds the view, so the URL need not end in a NUL.
  return std::string_view(url, len).find("/refuse") == std::string_view::npos;
}

// Only navigations to a new document consult the predicate. javascript: URLs and the empty URL are
// never refused.
TEST(LinkActivation, OnlyRefusedNewDocumentsAreRefused) {
  struct Case {
    std::string_view url;
    bool fragment_possible;
    bool refused;
  };
  // The page's own URL holds "/refuse". Fragment changes on it pass, which shows that
  // same-document moves skip the predicate.
  const std::string_view page = "https://a.test/refuse/inbox?x=1#top";
  const Case cases[] = {
      {"https://b.test/refuse", true, true},
      {"https://a.test/inbox", true, false},
      // Same document, another fragment: only scrolls.
      {"https://a.test/refuse/inbox?x=1#part", true, false},
      {"https://a.test/refuse/inbox?x=1#", true, false},
      // No fragment, or another query: a new document.
      {"https://a.test/refuse/inbox?x=1", true, true},
      {"https://a.test/refuse/inbox?x=2#part", true, true},
      // A POST form to the same document with a fragment still loads.
      {"https://a.test/refuse/inbox?x=1#part", false, true},
      {"javascript:location='https://b.test/refuse'", true, false},
      {"", true, false},
  };
  // With fragment_possible false (a POST form), even an identical URL plus a fragment is a new
  // load and is refused.
  for (const Case& c : cases) {
    EXPECT_EQ(
        extension::refuses_main_frame_activation(c.url, page, c.fragment_possible, refuse_marked),
        c.refused)
        << c.url << " " << c.fragment_possible;
  }
  // Without a page URI nothing is the same document.
  EXPECT_TRUE(
      extension::refuses_main_frame_activation("https://a.test/refuse#x", "", true, refuse_marked));
}

// The step depends on which history entry equals the last page. Back is preferred to forward when
// both match (the fifth row). A mismatch gives load_last, and an empty last page gives stay.
// may_return false always gives show_error. Coming from the error page gives load_last instead of
// go_back.
TEST(BlankPage, ReturnsToThePageItLeft) {
  using gtk::BlankPageStep;
  struct Case {
    std::optional<std::string_view> back, forward;
    std::string_view last;
    bool leaving_page, may_return;
    BlankPageStep step;
    bool from_error_page = false;
  };
  const std::string_view left = "https://a.test/en/inbox";
  const std::string_view login = "https://a.test/en/login";
  const Case cases[] = {
      {left, std::nullopt, left, false, true, BlankPageStep::go_back},     // pushed by script
      {login, left, left, false, true, BlankPageStep::go_forward},         // went back into it
      {login, std::nullopt, left, false, true, BlankPageStep::load_last},  // replaced
      {std::nullopt, std::nullopt, left, false, true, BlankPageStep::load_last},  // first entry
      {left, left, left, false, true, BlankPageStep::go_back},
      {std::nullopt, std::nullopt, "", false, true, BlankPageStep::stay},  // never left a page
      // A refused redirect committed its answer's document after the page left.
      {left, std::nullopt, left, true, true, BlankPageStep::go_back},
      // ... and the first page of the window was that document.
      {std::nullopt, std::nullopt, "", true, true, BlankPageStep::show_error},
      // No return left: the page kept sending the window away.
      {left, std::nullopt, left, false, false, BlankPageStep::show_error},
      {std::nullopt, std::nullopt, left, true, false, BlankPageStep::show_error},
      // Retry on the error page: the page anew, not its history entry.
      {left, std::nullopt, left, false, true, BlankPageStep::load_last, true},
      {left, std::nullopt, left, false, false, BlankPageStep::show_error, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gtk::blank_page_step(c.back, c.forward, c.last, c.leaving_page, c.may_return,
                                   c.from_error_page),
              c.step)
        << c.back.value_or("-") << " " << c.forward.value_or("-") << " " << c.last << " "
        << c.leaving_page << c.may_return;
  }
  // A fragment still counts as the blank page. "about:blank" inside another URL's path does not.
  EXPECT_TRUE(gtk::is_blank_page("about:blank"));
  EXPECT_TRUE(gtk::is_blank_page("about:blank#x"));
  EXPECT_FALSE(gtk::is_blank_page("https://a.test/about:blank"));
}

// The cases fit three granted returns in any 10000 ms. At 9999 the grants at 0, 1 and 2 all count,
// so it is refused. At 10000 the grant at 0 has aged out. Refused returns add nothing to the
// count.
TEST(BlankPage, AFewReturnsInAShortTimeAtMost) {
  using gtk::RecentReturns;
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    std::vector<int> at_ms;     // the returns asked for
    std::vector<bool> allowed;  // what each was answered
  };
  const Case cases[] = {
      {"every 20 ms", {0, 20, 40, 60, 80}, {true, true, true, false, false}},
      {"a refused return is not counted",
       {0, 1, 2, 3, 9999, 10000},
       {true, true, true, false, false, true}},
      {"spread out", {0, 6000, 12000, 18000, 24000}, {true, true, true, true, true}},
      {"a burst after a pause",
       {0, 1, 2, 30000, 30001, 30002, 30003},
       {true, true, true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    RecentReturns returns;
    // A fixed start an hour past the clock's epoch keeps the results independent of the real time.
    const auto start = RecentReturns::Clock::time_point() + std::chrono::hours(1);
    for (size_t i = 0; i < c.at_ms.size(); ++i) {
      EXPECT_EQ(returns.take(start + milliseconds(c.at_ms[i])), c.allowed[i])
          << c.what << ", return " << i;
    }
  }
}

// A URI is refused when it is http or https and its host equals one of the names, whatever the
// case, percent-encoding, port or user info. Subdomains, longer suffixes, and other schemes such
// as ws or kestrel are not refused.
TEST(LocalHostNames, EveryWebUrlOfTheNamesWhateverItsPortOrSpelling) {
  const std::vector<std::string> names = {"kestrel.localhost", "other.localhost"};
  struct Case {
    std::string_view uri;
    bool refused;
  };
  const Case cases[] = {
      {"http://kestrel.localhost/", true},
      {"https://kestrel.localhost/index.html", true},
      {"http://kestrel.localhost:3001/frame?x#y", true},
      {"https://user:pw@kestrel.localhost:443/", true},
      {"HTTP://KESTREL.LOCALHOST:8080/", true},
      {"http://kestrel%2Elocalhost/", true},
      {"http://other.localhost:1/", true},
      // Other hosts, and the local content's own scheme, are not at stake.
      {"http://localhost:3000/", false},
      {"http://a.kestrel.localhost/", false},
      {"http://kestrel.localhost.example/", false},
      {"kestrel://localhost/", false},
      {"ws://kestrel.localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extension::targets_local_host_name(c.uri, names), c.refused) << c.uri;
  }
  // An empty name list refuses nothing.
  EXPECT_FALSE(extension::targets_local_host_name("http://kestrel.localhost/", {}));
}

// The URL comes back unchanged only with a gesture, for http, https, mailto or tel, with method
// GET or empty, as the mailto and tel rows use. POST, other schemes, and unparsable text give
// nothing.
TEST(NewWindowDefault, OnlyGestureStartedGetLoadsOfTheFourSchemesAreHandedOut) {
  struct Case {
    std::string_view url;
    bool gesture;
    std::string_view method;
    bool handed_out;
  };
  const Case cases[] = {
      {"https://example.org/a?b#c", true, "GET", true},
      {"http://example.org/", true, "GET", true},
      {"mailto:ana@example.org", true, "", true},
      {"tel:+15550100", true, "", true},
      {"https://example.org/", false, "GET", false},
      {"https://example.org/form", true, "POST", false},
      {"file:///etc/passwd", true, "GET", false},
      {"javascript:alert(1)", true, "", false},
      {"data:text/html,x", true, "GET", false},
      {"about:blank", true, "", false},
      {"", true, "", false},
      {"not a url", true, "GET", false},
  };
  for (const Case& c : cases) {
    auto out = gtk::new_window_hand_out(c.url, c.gesture, c.method);
    EXPECT_EQ(out.has_value(), c.handed_out) << c.url;
    if (out) {
      EXPECT_EQ(*out, c.url);
    }
  }
}

// Control or Shift on a link click opens elsewhere. Caps Lock is ignored, and Alt, Meta or Super
// alongside them cancel it. Other navigation types never open elsewhere.
TEST(NewWindowDefault, OnlyCtrlOrShiftClickedLinksOpenElsewhere) {
  struct Case {
    WebKitNavigationType type;
    guint modifiers;
    bool elsewhere;
  };
  constexpr WebKitNavigationType kLink = WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const Case cases[] = {
      {kLink, GDK_CONTROL_MASK, true},
      {kLink, GDK_SHIFT_MASK, true},
      {kLink, GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_LOCK_MASK, true},
      {kLink, 0, false},
      {kLink, GDK_LOCK_MASK, false},
      {kLink, GDK_CONTROL_MASK | GDK_ALT_MASK, false},
      {kLink, GDK_SHIFT_MASK | GDK_META_MASK, false},
      {kLink, GDK_CONTROL_MASK | GDK_SUPER_MASK, false},
      {WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED, GDK_CONTROL_MASK, false},
      {WEBKIT_NAVIGATION_TYPE_OTHER, GDK_SHIFT_MASK, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gtk::link_click_opens_elsewhere(c.type, c.modifiers), c.elsewhere)
        << "type " << c.type << ", modifiers " << c.modifiers;
  }
}

// grant sets a single allowance rather than adding to a count, and take spends it. Two grants
// therefore still allow only one take.
TEST(UserGestureAllowance, OneGestureOneHandOutAndGesturesDoNotAddUp) {
  gtk::UserGestureAllowance allowance;
  EXPECT_FALSE(allowance.take()) << "no gesture yet";
  allowance.grant();
  EXPECT_TRUE(allowance.take());
  EXPECT_FALSE(allowance.take()) << "the gesture is spent";
  allowance.grant();
  allowance.grant();
  EXPECT_TRUE(allowance.take());
  EXPECT_FALSE(allowance.take()) << "two presses that opened nothing leave one";
}

}  // namespace
}  // namespace kestrel

// Which failed loads get the window's error page, and what the page says.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/core/ipc_messages.h"
#include "framework/gtk/load_error_page.h"
#include "framework/gtk/load_failure.h"

namespace kestrel::gtk {
namespace {

// Checks which failed loads earn the error page, and what that page says. classify_load_failure
// takes the failing URI, a GError and whether the network is up, and returns an optional
// LoadFailure. An empty result means no error page: the window keeps what it already shows.
// load_error_html turns a product name and a LoadFailure into the page's markup. The page tests
// search that markup for plain substrings.
constexpr const char* kPage = "https://mail.example.com/inbox";

// One table row: the failing URI, the error's domain and code, whether the network counts as
// available, and the expected kind. std::nullopt means no error page.
struct FailureCase {
  const char* what;
  const char* uri;
  GQuark domain;
  int code;
  bool network_available;
  std::optional<LoadFailure> expected;
};

TEST(LoadFailure, ClassifiesMainFrameFailures) {
  const std::vector<FailureCase> cases = {
      {"refused connection", kPage, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true,
       LoadFailure::connection_refused},
      {"unknown host", kPage, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true,
       LoadFailure::name_not_found},
      {"lookup while offline", kPage, G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, false,
       LoadFailure::offline},
      {"refused while offline", kPage, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, false,
       LoadFailure::offline},
      {"network unreachable", kPage, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, true,
       LoadFailure::offline},
      {"timed out", kPage, G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true, LoadFailure::unreachable},
      {"bad certificate", kPage, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, true,
       LoadFailure::certificate},
      {"certificate even offline", kPage, G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, false,
       LoadFailure::certificate},
      {"transport", kPage, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, true,
       LoadFailure::unreachable},
      {"network failure offline", kPage, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, false,
       LoadFailure::offline},
      // The window keeps what it shows.
      {"stopped load", kPage, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, true,
       std::nullopt},
      {"stopped load offline", kPage, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false,
       std::nullopt},
      {"cancelled request", kPage, G_IO_ERROR, G_IO_ERROR_CANCELLED, false, std::nullopt},
      {"scheme nobody serves", "mirel://auth", WEBKIT_NETWORK_ERROR,
       WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, true, std::nullopt},
      {"policy change", kPage, WEBKIT_POLICY_ERROR,
       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, true, std::nullopt},
      {"download", kPage, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, true,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // g_autoptr frees each row's error when the loop body ends, so no row leaks it.
    g_autoptr(GError) error = g_error_new_literal(c.domain, c.code, "failed");
    EXPECT_EQ(classify_load_failure(c.uri, error, c.network_available), c.expected) << c.what;
  }
}

TEST(LoadFailure, RefusedNavigationIsNoFailureWhateverTheError) {
  // The URI is built from a token and the refused target. Each error tried below must give no
  // failure for it, with the network up or down.
  std::string refused = ipc::refusal_uri("0123abcd", "https://elsewhere.example/");
  for (auto [domain, code] :
       {std::pair<GQuark, int>{WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND}}) {
    g_autoptr(GError) error = g_error_new_literal(domain, code, "failed");
    EXPECT_EQ(classify_load_failure(refused, error, true), std::nullopt);
    EXPECT_EQ(classify_load_failure(refused, error, false), std::nullopt);
  }
  // An ordinary page with a null error is no failure either.
  EXPECT_EQ(classify_load_failure(kPage, nullptr, true), std::nullopt);
}

TEST(LoadErrorHtml, NamesTheProductSaysWhatFailedAndOffersRetry) {
  struct PageCase {
    LoadFailure failure;
    const char* says;
  };
  for (const auto& c : std::vector<PageCase>{{LoadFailure::offline, "offline"},
                                             {LoadFailure::name_not_found, "could not be found"},
                                             {LoadFailure::connection_refused, "refused"},
                                             {LoadFailure::certificate, "not secure"},
                                             {LoadFailure::unreachable, "could not be loaded"},
                                             {LoadFailure::refused, "cannot be shown"}}) {
    std::string html = load_error_html("Mirelhub Desktop", c.failure);
    EXPECT_NE(html.find("<title>Mirelhub Desktop</title>"), std::string::npos) << c.says;
    // The wording is found as a plain substring, so any phrasing holding these words passes.
    EXPECT_NE(html.find(c.says), std::string::npos) << c.says;
    EXPECT_NE(html.find(">Retry</button>"), std::string::npos) << c.says;
    // One button, one action: never a way to go on past the failure.
    EXPECT_EQ(html.find("<button"), html.rfind("<button")) << c.says;
    EXPECT_EQ(html.find("<a "), std::string::npos) << c.says;
  }
}

TEST(LoadErrorHtml, EscapesTheProductName) {
  // Every <, >, & and " in the name must come out as its entity, and no raw <b> may survive.
  std::string html = load_error_html("A <b>&\"Mail\"", LoadFailure::offline);
  EXPECT_NE(html.find("A &lt;b&gt;&amp;&quot;Mail&quot;"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::gtk

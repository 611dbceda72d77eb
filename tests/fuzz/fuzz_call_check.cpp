// The permission check of page calls on arbitrary calls: the command authority
// of the real application context, with the command name, window label and
// calling page URL from the input ("<command>\n<window label>\n<page URL>").
// Properties: a call is allowed exactly when a grant matched (or it needs
// none), a refusal carries the refusal text, and classification never fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "context/app_context.h"
#include "framework/access/call_origin.h"
#include "framework/access/command_authority.h"
#include "framework/url/url.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const kestrel::AppContext& context() {
  static const kestrel::AppContext instance =
      mirel::build_app_context(mirel::embedded_asset_table());
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using mirel::fuzz::require;
  auto [command, rest] = mirel::fuzz::split_once(mirel::fuzz::as_text(data, size), '\n');
  auto [label, page] = mirel::fuzz::split_once(rest, '\n');
  const kestrel::CommandAuthority& authority = context().authority;

  static const auto content_url = kestrel::url::parse("http://kestrel.localhost/");
  auto page_url = kestrel::url::parse(page);
  kestrel::CallOrigin origin = kestrel::CallOrigin::make_local();
  if (page_url) {
    static const std::string schemes[] = {"kestrel"};
    origin = kestrel::classify_call_origin(*page_url, "kestrel.localhost", *content_url, schemes);
  }

  auto grants = authority.resolve(command, label, label, origin);
  require(!grants || !grants->empty(), "resolve gave an empty grant list", command);
  kestrel::AccessDecision decision = authority.check(command, label, label, origin);
  if (decision.allowed) {
    require(decision.refusal.empty(), "allowed call carries a refusal", command);
  } else {
    require(decision.refusal == kestrel::not_allowed_text(command), "refusal text is wrong",
            command, decision.refusal);
    require(!grants || !command.starts_with("plugin:"), "granted plug-in call refused", command);
  }
  return 0;
}

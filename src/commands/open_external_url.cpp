#include "framework/plugins/opener.h"
#include "src/commands/command_args.h"
#include "src/commands/commands.h"
#include "src/commands/external_link_rule.h"

namespace mirel {
namespace {
constexpr std::string_view kCommand = "open_external_url";

// "Not allowed to open url {}{}": the text as received, the second part empty.
std::string refused_url_text(std::string_view url) {
  std::string text = "Not allowed to open url ";
  text += url;
  return text;
}
}  // namespace

// The call carries the application handle as every command's does; the
// opener keeps no state, so it is not read.
void open_external_url(kestrel::CommandCall call) {
  auto url = read_string_arg(call, kCommand, "url");
  if (!url) return call.reply.reject(url.error());
  if (!is_allowed_external_url(*url)) return call.reply.reject(refused_url_text(*url));
  kestrel::Status opened = kestrel::plugins::open_url(*url);
  if (!opened) return call.reply.reject(opened.error());
  call.reply.respond(kestrel::Reply::success_text("null"));
}

}  // namespace mirel

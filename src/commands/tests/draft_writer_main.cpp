// A second program on the same store file, for the tests of concurrent
// instances and of crash safety: saves drafts through the whole command
// route and prints one line per answer, flushed at once:
//   ok <id>      the save was answered with the id (the file holds it)
//   err <text>   the save was refused with the text
//
// Usage: commands_draft_writer [--as-nobody] <prefix> <count | forever>
// --as-nobody drops root privileges first (uid/gid 65534), so that folder
// permissions apply to it as they would to a user.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "src/commands/tests/draft_test_app.h"

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--as-nobody") == 0) {
    ++arg;
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      std::perror("setuid");
      return 2;
    }
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: %s [--as-nobody] <prefix> <count|forever>\n", argv[0]);
    return 2;
  }
  const std::string prefix = argv[arg];
  const bool forever = std::strcmp(argv[arg + 1], "forever") == 0;
  const long count = forever ? 0 : std::strtol(argv[arg + 1], nullptr, 10);

  mirel::draft_testing::DraftTestApp app = mirel::draft_testing::build_draft_test_app();
  if (!app.app) {
    std::fprintf(stderr, "could not build the application\n");
    return 2;
  }
  for (long i = 0; forever || i < count; ++i) {
    const std::string id = prefix + "-" + std::to_string(i);
    kestrel::Json payload = {{"id", id},
                             {"from", "writer@example.com"},
                             {"to", {"someone@example.com"}},
                             {"subject", "draft " + id},
                             {"html_body", "<p>" + id + "</p>"}};
    kestrel::Reply reply = app.call("save_offline_draft", {{"payload", payload}});
    auto value = kestrel::parse_json(reply.json);
    const std::string text = value && value->is_string() ? value->get<std::string>() : reply.json;
    std::printf("%s %s\n", reply.ok ? "ok" : "err", text.c_str());
    std::fflush(stdout);
  }
  return 0;
}

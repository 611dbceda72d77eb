// The deep-link and navigate-event handlers of the shell on arbitrary input,
// through the functions themselves on the framework's in-memory backend (no
// window system).
//
// Input: the whole text is the navigate event's payload; each line is also a
// deep-link URL. Properties: each handled link or event loads one page of the
// service in the window "main" and shows it (4 window requests), anything
// else makes no request.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.h"
#include "framework/core/builder.h"
#include "framework/testing/memory_backend.h"
#include "src/lib/deep_link_handlers.h"
#include "src/lib/shell_constants.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using mirel::fuzz::require;
namespace shell = mirel::shell;

// An application with the window "main". The backend logs every window
// request, so the fixture is rebuilt now and then to bound memory.
class Fixture {
 public:
  Fixture() {
    backend_ = std::make_shared<kestrel::testing::MemoryBackend>();
    auto app =
        kestrel::Builder(backend_).build(mirel::build_app_context(mirel::embedded_asset_table()));
    require(app.ok(), "application does not build", app ? "" : app.error());
    app_.emplace(std::move(*app));
    auto start = kestrel::url::parse(std::string(shell::kServiceOrigin) + "/en/login");
    auto window =
        kestrel::WindowBuilder(app_->handle(), std::string(shell::kMainWindowLabel), *start)
            .build();
    require(window.ok(), "window does not build", window ? "" : window.error());
    window_.emplace(*window);
  }

  kestrel::AppHandle handle() const { return app_->handle(); }
  std::vector<kestrel::testing::WindowOp> ops() const { return backend_->ops(); }
  bool worn_out() { return ++runs_ > 256; }

 private:
  std::shared_ptr<kestrel::testing::MemoryBackend> backend_;
  std::optional<kestrel::App> app_;
  std::optional<kestrel::Window> window_;
  size_t runs_ = 0;
};

std::unique_ptr<Fixture>& fixture() {
  static std::unique_ptr<Fixture> instance;
  if (!instance || instance->worn_out()) {
    instance.reset();
    instance = std::make_unique<Fixture>();
  }
  return instance;
}

// The requests made since `before`: groups of load_url (a service page that
// begins with `page_prefix`), unminimize, show, set_focus.
size_t loads_since(const Fixture& f, size_t before, std::string_view page_prefix) {
  auto ops = f.ops();
  size_t made = ops.size() - before;
  require(made % 4 == 0, "handler made a partial set of window requests");
  for (size_t i = before; i < ops.size(); i += 4) {
    require(ops[i].op == "load_url" && ops[i].window == shell::kMainWindowLabel,
            "first request is not a load of main", ops[i].op);
    require(std::string_view(ops[i].arg).starts_with(page_prefix), "loaded page is wrong",
            ops[i].arg, page_prefix);
    auto page = kestrel::url::parse(ops[i].arg);
    require(page.ok() && page->hostname() == shell::kServiceDomain,
            "loaded page leaves the service", ops[i].arg);
  }
  return made / 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = mirel::fuzz::as_text(data, size);
  Fixture& f = *fixture();

  size_t before = f.ops().size();
  mirel::handle_navigate_event(
      f.handle(), kestrel::Event{std::string(shell::kNavigateEvent), 1, std::string(text)});
  require(loads_since(f, before, std::string(shell::kServiceOrigin) + "/en/account/thread/") <= 1,
          "navigate event loaded more than once", text);

  std::vector<kestrel::url::Url> urls;
  for (std::string_view line : mirel::fuzz::split_all(text, '\n')) {
    if (auto url = kestrel::url::parse(line)) urls.push_back(std::move(*url));
  }
  before = f.ops().size();
  mirel::handle_deep_link_urls(f.handle(), urls);
  size_t loads = loads_since(
      f, before, std::string(shell::kServiceOrigin) + "/api/auth/desktop/complete?code=");
  require(loads <= urls.size(), "more sign-ins than links", text);

  before = f.ops().size();
  mirel::handle_deep_link_event(f.handle(), std::move(urls));
  require(
      loads_since(f, before,
                  std::string(shell::kServiceOrigin) + "/api/auth/desktop/complete?code=") == loads,
      "event and direct call disagree", text);
  return 0;
}

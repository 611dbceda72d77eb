#include "src/lib/bridge_script.h"

#include "framework/page_scripts/global_api_scripts.h"

namespace mirel {
namespace {

// The script reads the framework's global API object by name; keep the text
// in step with the framework.
static_assert(kestrel::kGlobalApiObject == "__KESTREL__");

// The fixed text around the one placeholder (the default notification title).
// Installation is tried at document start and then every 100 ms, at most 50
// times, in case the global API object is not there yet.
constexpr std::string_view kBeforeTitle = R"js((function () {
  var retries = 0;
  var timer = null;

  function install() {
    var api = window.__KESTREL__;
    if (!api) {
      return false;
    }
    var invoke = api.core.invoke;
    var listen = api.event.listen;
    window.__MIREL_DESKTOP__ = {
      version: "1.0.7",
      notify: function (options) {
        return invoke("show_notification", {
          title: options.title || ")js";

constexpr std::string_view kAfterTitle = R"js(",
          body: options.body || "",
          threadId: options.threadId || null
        });
      },
      saveOfflineDraft: function (payload) {
        return invoke("save_offline_draft", { payload: payload });
      },
      listOfflineDrafts: function () {
        return invoke("list_offline_drafts");
      },
      deleteOfflineDraft: function (id) {
        return invoke("delete_offline_draft", { id: id });
      },
      getNetworkStatus: function () {
        return invoke("get_network_status");
      },
      openExternal: function (url) {
        return invoke("open_external_url", { url: url });
      },
      onNavigate: function (callback) {
        return listen("mirel-desktop-navigate", function (event) {
          callback(event.payload || {});
        });
      }
    };
    return true;
  }

  if (install()) {
    return;
  }
  timer = setInterval(function () {
    if (install()) {
      clearInterval(timer);
      return;
    }
    retries += 1;
    if (retries >= 50) {
      clearInterval(timer);
    }
  }, 100);
})();
)js";

}  // namespace

std::string bridge_script(std::string_view product_name) {
  std::string out;
  out.reserve(kBeforeTitle.size() + product_name.size() + kAfterTitle.size());
  out.append(kBeforeTitle).append(product_name).append(kAfterTitle);
  return out;
}

}  // namespace mirel

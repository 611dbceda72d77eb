(function () {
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
      version: "@PROJECT_VERSION@",
      notify: function (options) {
        return invoke("show_notification", {
          title: options.title || "{{PRODUCT_NAME}}",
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

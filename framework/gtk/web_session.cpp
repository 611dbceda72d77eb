#include "framework/gtk/web_session.h"

#include <sys/random.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "framework/core/ipc_messages.h"
#include "framework/gtk/private_files.h"

namespace kestrel::gtk {
namespace {

Result<std::string> make_secret() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    return fail(std::string("no random bytes for the navigation secret: ") + std::strerror(errno));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

bool has_module(const std::string& dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".so") return true;
  }
  return false;
}

std::string missing_extension_text(const WebSessionConfig& config) {
  std::vector<std::string> searched = config.web_extension_searched;
  if (!config.web_extension_dir.empty() &&
      std::find(searched.begin(), searched.end(), config.web_extension_dir) == searched.end()) {
    searched.push_back(config.web_extension_dir);
  }
  if (searched.empty()) return "the web process extension is missing (no folder to look in)";
  std::string text = "the web process extension is missing (looked in ";
  for (size_t i = 0; i < searched.size(); ++i) {
    text += (i ? ", \"" : "\"") + searched[i] + "\"";
  }
  return text + ")";
}

void finish_not_found(WebKitURISchemeRequest* request) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
}

}  // namespace

Result<std::unique_ptr<WebSession>> WebSession::create(WebSessionConfig config) {
  if (config.web_extension_dir.empty() || !has_module(config.web_extension_dir)) {
    return fail(missing_extension_text(config));
  }
  std::unique_ptr<WebSession> self(new WebSession(std::move(config)));
  auto secret = make_secret();
  if (!secret) return fail(secret.error());
  self->secret_ = std::move(*secret);

  // The application's data and cache folders hold the mail session and the
  // pages' storage: they are the user's alone before WebKit's network
  // process (started with the network session) writes anything there, and
  // so is the cookie database, which WebKit would create with the umask.
  // Whatever WebKit creates inside is out of others' reach through them.
  const std::string& id = self->config_.app_identifier;
  const std::string data_root = std::string(g_get_user_data_dir()) + "/" + id;
  const std::string cache_root = std::string(g_get_user_cache_dir()) + "/" + id;
  std::string data_dir = data_root + "/webkit";
  std::string cache_dir = cache_root + "/webkit";
  std::string process_cache_dir = cache_dir + "/web-process";
  for (const auto& dir : {data_root, cache_root, data_dir, cache_dir, process_cache_dir}) {
    if (auto made = make_private_folder(dir); !made) return fail(made.error());
  }
  std::string cookie_file = data_dir + "/cookies.sqlite";
  if (auto made = make_private_file(cookie_file); !made) return fail(made.error());

  self->network_ = adopt(webkit_network_session_new(data_dir.c_str(), cache_dir.c_str()));
  WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(self->network_.get());
  webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // WebKitGTK 2.50 always runs its web processes in the bubblewrap sandbox;
  // the extension folder must be mapped in or the module is not loaded.
  self->context_ = adopt(webkit_web_context_new());
  WebKitWebContext* context = self->context_.get();
  webkit_web_context_set_web_process_extensions_directory(context,
                                                          self->config_.web_extension_dir.c_str());
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE_STRING_ARRAY);
  for (const auto& name : self->config_.local_host_names) {
    g_variant_builder_add(&names, "s", name.c_str());
  }
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context, g_variant_new(ipc::kInitType, self->secret_.c_str(), &names));
  webkit_web_context_add_path_to_sandbox(context, self->config_.web_extension_dir.c_str(), TRUE);
  webkit_web_context_add_path_to_sandbox(context, process_cache_dir.c_str(), FALSE);

  webkit_web_context_register_uri_scheme(context, kLocalScheme, serve_local, self.get(), nullptr);
  const std::string refusal(ipc::kRefusalScheme);
  webkit_web_context_register_uri_scheme(context, refusal.c_str(), serve_refusal, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalScheme);
  return self;
}

WebSession::~WebSession() = default;

void WebSession::serve_local(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebSession*>(data);
  g_autoptr(GUri) uri =
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (!uri || g_strcmp0(g_uri_get_host(uri), kLocalHost) != 0 || !self->config_.local_asset) {
    finish_not_found(request);
    return;
  }
  std::string path = g_uri_get_path(uri);
  if (path.empty() || path == "/") path = "/index.html";
  auto bytes = self->config_.local_asset(path);
  if (!bytes) {
    finish_not_found(request);
    return;
  }
  size_t size = bytes->size();
  g_autofree char* type = g_content_type_guess(path.c_str(), bytes->data(), size, nullptr);
  g_autofree char* mime = g_content_type_get_mime_type(type);
  GBytes* body = g_bytes_new(bytes->data(), size);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size),
                                   mime ? mime : "application/octet-stream");
}

void WebSession::serve_refusal(WebKitURISchemeRequest* request, gpointer) {
  if (std::string_view(webkit_uri_scheme_request_get_uri(request)) == ipc::kBlockedUri) {
    // A load of a local content host name, in any frame: an error of its
    // own, not a cancellation, so the page's other loads go on.
    g_autoptr(GError) error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "blocked");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  // Always failed: failing the load keeps the current page. The window reads
  // the refused URL from the failure (load-failed), which also covers refused
  // redirect targets, where WebKit fails the redirect before asking us.
  g_autoptr(GError) error =
      g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "navigation refused");
  webkit_uri_scheme_request_finish_error(request, error);
}

}  // namespace kestrel::gtk

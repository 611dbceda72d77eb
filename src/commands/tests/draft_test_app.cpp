/*
 * Gives the tests one temporary data folder per process, the store paths under it, and a real
 * application with the notification, opener and store plug-ins and the program's dispatcher, run
 * on an in-memory backend. private_data_home must run before build_draft_test_app so that the
 * application reads the new XDG_DATA_HOME, and the store folder and file path are built from that
 * folder. call and call_text send each request from window "main" on the service page through the
 * backend. read_file and write_file let tests read or plant the store file directly on disk.
 */
#include "src/commands/tests/draft_test_app.h"

#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "build_settings.h"
#include "context/app_context.h"
#include "framework/plugins/notification.h"
#include "framework/plugins/opener.h"
#include "framework/plugins/store.h"
#include "src/commands/dispatch_command.h"

namespace mirel::draft_testing {

const std::string& private_data_home() {
  // The lambda runs only on the first call, so the folder is made and the variable is set once,
  // and every later call returns the same path; mkdtemp fills in the XXXXXX part of the pattern in
  // place.
  static const std::string home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirel-drafts-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    // When mkdtemp fails the path stays empty, and no error is raised here.
    std::string path = made != nullptr ? made : "";
    setenv("XDG_DATA_HOME", path.c_str(), 1);
    // Kept on the heap: the handler runs after static strings are destroyed.
    static const std::string* const cleanup_path = new std::string(path);
    // Removes the folder and everything in it at process exit; errors go into `ignored`, so the
    // handler does not throw.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*cleanup_path, ignored);
    });
    return path;
  }();
  return home;
}

std::string draft_store_folder() {
  return private_data_home() + "/" + std::string(build::kAppIdentifier);
}

std::string draft_store_path() { return draft_store_folder() + "/offline-drafts.json"; }

std::string service_page() { return std::string(build::kServiceOrigin) + "/en/login"; }

kestrel::Reply DraftTestApp::call(std::string_view command, kestrel::Json args) const {
  return backend->call("main", std::string(command), std::move(args), service_page());
}

kestrel::Reply DraftTestApp::call_text(std::string_view command, std::string json_text) const {
  return backend->call_text("main", std::string(command), std::move(json_text), service_page());
}

DraftTestApp build_draft_test_app() {
  DraftTestApp out{std::make_shared<kestrel::testing::MemoryBackend>(), std::nullopt};
  kestrel::Builder builder(out.backend);
  builder.plugin(std::make_shared<kestrel::plugins::NotificationPlugin>())
      .plugin(std::make_shared<kestrel::plugins::OpenerPlugin>(true))
      .plugin(kestrel::plugins::StoreBuilder().build())
      .invoke_handler(dispatch_command);
  auto app = builder.build(build_app_context(embedded_asset_table()));
  // When the build fails, the returned struct still has its backend but no app, and callers check
  // this with has_value.
  if (!app) return out;
  out.app.emplace(std::move(*app));
  auto window =
      kestrel::WindowBuilder(out.app->handle(), "main", *kestrel::url::parse(service_page()))
          .build();
  // Calls are routed through window "main", so a failed window build also leaves `app` empty.
  if (!window) out.app.reset();
  return out;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  // Missing parent folders are made first, so a test can plant a store file before the application
  // has made its folder; trunc replaces any earlier contents.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace mirel::draft_testing

// The program's commands on a real application (in-memory windowing backend,
// the program's own context and permission check, the store plug-in), and a
// private XDG data folder for the store file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/builder.h"
#include "framework/testing/memory_backend.h"

namespace mirel::draft_testing {

// A temporary XDG_DATA_HOME for this process, made and set on the first call
// (before GLib reads and caches the variable). Returns its path.
const std::string& private_data_home();

// The folder of the store file: the data home + the application identifier.
std::string draft_store_folder();
std::string draft_store_path();

// The page the test calls come from: the service's login page.
std::string service_page();

struct DraftTestApp {
  std::shared_ptr<kestrel::testing::MemoryBackend> backend;
  std::optional<kestrel::App> app;

  // A page call from the service's login page in window "main", answered
  // through the whole route (permission check, dispatcher, command task).
  kestrel::Reply call(std::string_view command, kestrel::Json args) const;
  // The same with the arguments as the page's JSON text, as the transport
  // hands them on.
  kestrel::Reply call_text(std::string_view command, std::string json_text) const;
};

// Builds the application on the calling thread (which becomes the event-loop
// thread) with window "main". Empty `app` when the build failed. It uses the
// XDG data folder of the environment: tests call private_data_home() first.
DraftTestApp build_draft_test_app();

// The file's bytes; nullopt when it does not exist.
std::optional<std::string> read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

}  // namespace mirel::draft_testing

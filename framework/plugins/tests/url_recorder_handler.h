// A URL handler installed in a temporary XDG folder: a desktop entry for the
// https, mailto and tel schemes whose program appends the URL it got to a file.
// Install it before anything asks GIO for applications.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/testing/temp_folder.h"

namespace kestrel::plugins::testing {

class UrlRecorderHandler {
 public:
  static constexpr const char* kDesktopId = "kestrel-test-recorder.desktop";

  UrlRecorderHandler() {
    const std::string data = home_ / "data";
    const std::string config = home_ / "config";
    std::filesystem::create_directories(data + "/applications");
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(home_ / "empty");
    const std::string script = home_ / "record-url.sh";
    std::filesystem::create_directories(opened_folder());
    // One file a launch, renamed into place once complete.
    write_text(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + (home_ / "part.") + "'$$\n" + "mv '" +
                           (home_ / "part.") + "'$$ '" + opened_folder() + "/'$$\n");
    ::chmod(script.c_str(), 0755);
    write_text(data + "/applications/" + kDesktopId,
               "[Desktop Entry]\nType=Application\nName=URL recorder\nExec=" + script +
                   " %u\nNoDisplay=true\n"
                   "MimeType=x-scheme-handler/https;x-scheme-handler/http;"
                   "x-scheme-handler/mailto;x-scheme-handler/tel;\n");
    const std::string defaults =
        std::string("[Default Applications]\n") + "x-scheme-handler/https=" + kDesktopId + "\n" +
        "x-scheme-handler/http=" + kDesktopId + "\n" + "x-scheme-handler/mailto=" + kDesktopId +
        "\n" + "x-scheme-handler/tel=" + kDesktopId + "\n";
    write_text(config + "/mimeapps.list", defaults);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // No system-wide handlers: only ours can answer.
    ::setenv("XDG_DATA_DIRS", (home_ / "empty").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home_ / "empty").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "", 1);
  }

  std::string opened_folder() const { return home_ / "opened"; }

  void forget() const {
    std::filesystem::remove_all(opened_folder());
    std::filesystem::create_directories(opened_folder());
  }

  // The URLs recorded so far (sorted), waiting (bounded) until there are `count`.
  std::vector<std::string> wait_for(size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> lines;
    for (;;) {
      lines.clear();
      for (const auto& entry : std::filesystem::directory_iterator(opened_folder())) {
        lines.push_back(read_text(entry.path().string()));
      }
      std::sort(lines.begin(), lines.end());
      if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  TempFolder home_;
};

}  // namespace kestrel::plugins::testing

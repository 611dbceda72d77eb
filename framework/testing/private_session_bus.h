// A session bus of the test's own: a dbus-daemon started for the test
// process, whose address goes into DBUS_SESSION_BUS_ADDRESS before anything
// connects to the session bus.
#pragma once

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace kestrel::plugins::testing {

// Starts a dbus-daemon in the constructor and stops it in the destructor, so the bus lives as long
// as the object. Copying is deleted because two copies would each signal and reap the same child.
class PrivateSessionBus {
 public:
  // With `max_message_size`, the daemon drops every connection that sends a
  // larger message (a session daemon's limit, made small).
  explicit PrivateSessionBus(std::optional<size_t> max_message_size = std::nullopt) {
    // Without a size limit, the daemon uses its stock session configuration; with one, a generated
    // config file replaces it.
    std::string config_option = "--session";
    if (max_message_size) {
      g_autofree char* dir = g_dir_make_tmp("kestrel-bus-XXXXXX", nullptr);
      if (!dir) throw std::runtime_error("no folder for the bus configuration");
      config_dir_ = dir;
      const std::string config = config_dir_ + "/session.conf";
      // The generated config listens on a fresh socket under /tmp, authenticates with EXTERNAL,
      // and lets any connection own any name and send to any destination. It puts the given number
      // into the limit, e.g. 4096 gives <limit name="max_message_size">4096</limit>.
      const std::string text =
          "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
          "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
          "<auth>EXTERNAL</auth><policy context=\"default\">"
          "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
          "<allow own=\"*\"/></policy><limit name=\"max_message_size\">" +
          std::to_string(*max_message_size) + "</limit></busconfig>\n";
      if (!g_file_set_contents(config.c_str(), text.c_str(), -1, nullptr)) {
        throw std::runtime_error("cannot write the bus configuration");
      }
      config_option = "--config-file=" + config;
    }
    // --nofork keeps the daemon as the spawned child, so the destructor's kill and waitpid reach
    // it. --print-address=1 writes the address to stdout, which is the pipe read below.
    const char* argv[] = {"dbus-daemon", config_option.c_str(), "--nofork", "--print-address=1",
                          nullptr};
    int out = -1;
    g_autoptr(GError) error = nullptr;
    // DO_NOT_REAP_CHILD leaves reaping to the waitpid in the destructor.
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(argv), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
            nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      throw std::runtime_error(error->message);
    }
    // The daemon prints its address once it listens.
    std::string line;
    // Reads byte by byte up to the first newline or end of file, so the constructor blocks until
    // the daemon prints or exits. The newline itself is not kept.
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') line += c;
    ::close(out);
    // An empty line means the daemon closed stdout before printing an address, e.g. because it
    // could not start.
    if (line.empty()) throw std::runtime_error("dbus-daemon printed no address");
    // The address also overwrites DBUS_SESSION_BUS_ADDRESS in the process environment, so later
    // session-bus connections in this process reach this daemon.
    address_ = line;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  // Sends SIGTERM and waits for the child to exit. The config folder is removed only when one was
  // made, the file first because rmdir removes only empty folders.
  ~PrivateSessionBus() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    if (!config_dir_.empty()) {
      ::unlink((config_dir_ + "/session.conf").c_str());
      ::rmdir(config_dir_.c_str());
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  GPid pid_ = 0;
  std::string address_;
  std::string config_dir_;
};

}  // namespace kestrel::plugins::testing

// A small HTTP/1.1 server on 127.0.0.1 for the tests' pages (GIO sockets,
// one thread per connection, an ephemeral port).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>

namespace kestrel::testing {

struct HttpResponse {
  HttpResponse() = default;
  HttpResponse(int status_, std::string content_type_, std::string location_, std::string body_,
               std::string csp_ = {})
      : status(status_),
        content_type(std::move(content_type_)),
        location(std::move(location_)),
        body(std::move(body_)),
        csp(std::move(csp_)) {}

  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string location;  // for redirects
  std::string body;
  std::string csp;  // Content-Security-Policy, when not empty
};

// (method, path with query) -> response; called on the server's threads.
using HttpHandler =
    std::function<HttpResponse(const std::string& method, const std::string& target)>;

class TestServer {
 public:
  explicit TestServer(HttpHandler handler);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  uint16_t port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  static gboolean on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                         gpointer self);
  HttpHandler handler_;
  GSocketService* service_ = nullptr;
  uint16_t port_ = 0;
};

}  // namespace kestrel::testing

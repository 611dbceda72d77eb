/*
 * Serves HTTP for the tests on a GThreadedSocketService bound to 127.0.0.1. The constructor binds
 * port 0, records the port the system chose, and starts the service. For each accepted connection,
 * on_run runs on one of the service's threads: it reads the request line and headers, reads and
 * discards any body, asks the handler for a response, writes it with "Connection: close", and
 * closes the connection. The handler can run on several threads at once, up to the service's
 * thread limit. The destructor stops and closes the listener before it drops the service.
 */
#include "framework/gtk/tests/test_server.h"

#include <cstdlib>
#include <sstream>

namespace kestrel::testing {

TestServer::TestServer(HttpHandler handler) : handler_(std::move(handler)) {
  // At most 8 connections are served at once, each on its own thread.
  service_ = g_threaded_socket_service_new(8);
  g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free port; the address actually bound is returned in `bound`.
  g_autoptr(GSocketAddress) address = g_inet_socket_address_new(loopback, 0);
  g_autoptr(GSocketAddress) bound = nullptr;
  g_autoptr(GError) error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error)) {
    // g_error aborts the process, so a failed bind ends the test run.
    g_error("test server: %s", error->message);
  }
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  // Connected before the service starts, so no connection arrives without a handler.
  g_signal_connect(service_, "run", G_CALLBACK(on_run), this);
  g_socket_service_start(service_);
}

TestServer::~TestServer() {
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
}

gboolean TestServer::on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                            gpointer data) {
  auto* self = static_cast<TestServer*>(data);
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  g_autoptr(GDataInputStream) reader = g_data_input_stream_new(in);
  // Freeing the reader must not close the connection's input stream; the whole connection is
  // closed after the reply.
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(reader), FALSE);
  // Lines end in "\r\n" and are returned without it.
  g_data_input_stream_set_newline_type(reader, G_DATA_STREAM_NEWLINE_TYPE_CR_LF);

  g_autofree char* request_line = g_data_input_stream_read_line(reader, nullptr, nullptr, nullptr);
  // A null line means end of stream or an error: no reply is written. Returning TRUE still marks
  // the connection as handled.
  if (!request_line) return TRUE;
  size_t content_length = 0;
  for (;;) {
    g_autofree char* header = g_data_input_stream_read_line(reader, nullptr, nullptr, nullptr);
    // An empty line ends the headers; a null one means the stream ended early.
    if (!header || !*header) break;
    // The match ignores case, and 15 is the length of "content-length:". For "Content-Length: 42",
    // strtoul skips the space and gives 42.
    if (g_ascii_strncasecmp(header, "content-length:", 15) == 0) {
      content_length = std::strtoul(header + 15, nullptr, 10);
    }
  }
  if (content_length > 0) {
    std::string body(content_length, '\0');
    // The body is read through the reader, which may already hold buffered bytes, and then
    // dropped; the handler only sees the method and target.
    g_input_stream_read_all(G_INPUT_STREAM(reader), body.data(), content_length, nullptr, nullptr,
                            nullptr);
  }
  // "GET /a?b HTTP/1.1" gives method "GET" and target "/a?b". The version is ignored.
  std::istringstream line(request_line);
  std::string method, target;
  line >> method >> target;
  HttpResponse response = self->handler_(method, target);

  std::ostringstream head;
  // Only 200 gets "OK"; every other status gets "Other", leaving clients to go by the code.
  head << "HTTP/1.1 " << response.status << (response.status == 200 ? " OK" : " Other") << "\r\n"
       << "Content-Type: " << response.content_type << "\r\n"
       << "Content-Length: " << response.body.size() << "\r\n"
       << "Cache-Control: no-store\r\n"
       << "Connection: close\r\n";
  if (!response.location.empty()) head << "Location: " << response.location << "\r\n";
  if (!response.csp.empty()) head << "Content-Security-Policy: " << response.csp << "\r\n";
  // The blank line ends the head, and the body follows.
  head << "\r\n" << response.body;
  std::string bytes = head.str();
  g_output_stream_write_all(out, bytes.data(), bytes.size(), nullptr, nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  // TRUE stops any other handler of the "run" signal from seeing this connection.
  return TRUE;
}

}  // namespace kestrel::testing

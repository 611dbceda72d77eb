"""The local stand-in of the web mail service, and a second, foreign origin.

Every page it serves loads /agent.js, which reports the page to the service
(POST /report) and then long-polls /command for script to run, so a test can
drive whatever page the program's window shows. Both answer any origin, so
documents of an opaque origin (sandboxed ones) can be driven too; pages with a
/sandboxed/ segment are served with a CSP sandbox that gives them such an origin.
"""

import base64
import http.server
import json
import socket
import socketserver
import sys
import threading
import time
import urllib.parse
from pathlib import Path

from recorded import Recorded

PAGES = Path(__file__).resolve().parent / "pages"
ATTACHMENTS = "/en/api/attachments/"
# The body of an attachment: "<name>, copy <n>\n" written over and over.
ATTACHMENT_LINES = 2000


# A green image of one pixel, for pages that show an image.
PIXEL_PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC")

class Reports(Recorded):
    """Everything the pages told the services, in arrival order."""

    def describe(self, items):
        return "reports so far: " + json.dumps(items[-10:], indent=1)


class Commands:
    """Script waiting for the page agents. A command stays queued until its
    agent polls past it, so a poll whose answer is lost (the web view may
    drop a pending request when a navigation is refused) costs nothing: the
    next poll gets the same command again."""

    def __init__(self):
        self._commands = {}  # agent id -> list of command dicts, in id order
        self._cond = threading.Condition()

    def put(self, agent, command):
        with self._cond:
            self._commands.setdefault(agent, []).append(command)
            self._cond.notify_all()

    def next_after(self, agent, after, timeout):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for command in self._commands.get(agent, []):
                    if command["id"] > after:
                        return command
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(left)


class Service:
    """One origin: a threading HTTP server on a loopback port."""

    def __init__(self, host, port, reports, commands, label):
        self.reports = reports
        self.commands = commands
        self.label = label
        self.requests = []  # raw request targets, in order
        self.stopped = False
        self.user_agents = []  # (target, User-Agent header), in the same order
        # The broken attachment: its first half went out; it breaks off when
        # the test releases it.
        self.broken_half_sent = threading.Event()
        self.break_off = threading.Event()
        self.referers = []  # (target, Referer header or None), in the same order
        # Paths answered with a redirect to about:blank or data: ("blank" or
        # "data"), as an open redirect of the service would.
        self.send_away = {}
        self._lock = threading.Lock()
        handler = self._make_handler()
        family = socket.AF_INET6 if ":" in host else socket.AF_INET

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            address_family = family
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request, client_address):
                # The web view drops requests of a page whose navigation it
                # refuses; the page asks again, so a lost answer is no error.
                if isinstance(sys.exc_info()[1], ConnectionError):
                    return
                super().handle_error(request, client_address)

        try:
            self.server = Server((host, port), handler)
        except OSError as e:
            raise AssertionError(f"cannot listen on {host}:{port} ({e.strerror}); the stand-in "
                                 "service needs ports 3000 and 3001 to itself") from None
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        # Connections kept alive from before are dropped at their next request.
        self.stopped = True
        if self.thread.is_alive():
            self.server.shutdown()
        self.server.server_close()

    def saw(self, predicate):
        with self._lock:
            return any(predicate(target) for target in self.requests)

    def agents_of(self, predicate):
        """The User-Agent headers of the requests whose target matches."""
        with self._lock:
            return [agent for target, agent in self.user_agents if predicate(target)]

    def _make_handler(self):
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _send(self, status, body=b"", content_type="text/html; charset=utf-8",
                      extra=(), cache="no-store"):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", cache)
                for name, value in extra:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

            def _attachment(self, parsed):
                """/en/api/attachments/<name>[?copy=<n>]: a file to download
                as <name>; .../attachments/broken/<name> sends half of its
                body, then closes the connection once the test says so."""
                rest = urllib.parse.unquote(parsed.path[len(ATTACHMENTS):])
                broken = rest.startswith("broken/")
                name = rest[len("broken/"):] if broken else rest
                copy = urllib.parse.parse_qs(parsed.query).get("copy", ["1"])[0]
                body = f"{name}, copy {copy}\n".encode() * ATTACHMENT_LINES
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Content-Disposition",
                                 "attachment; filename*=UTF-8''" + urllib.parse.quote(name))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                if not broken:
                    self.wfile.write(body)
                    return
                self.wfile.write(body[:len(body) // 2])
                self.wfile.flush()
                service.broken_half_sent.set()
                service.break_off.wait(120)
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)

            def do_GET(self):
                if service.stopped:
                    self.close_connection = True
                    return
                with service._lock:
                    service.requests.append(self.path)
                    service.user_agents.append((self.path, self.headers.get("User-Agent")))
                    service.referers.append((self.path, self.headers.get("Referer")))
                parsed = urllib.parse.urlsplit(self.path)
                if parsed.path.startswith(ATTACHMENTS):
                    return self._attachment(parsed)
                if parsed.path == "/agent.js":
                    return self._send(200, (PAGES / "agent.js").read_bytes(),
                                      "text/javascript; charset=utf-8")
                if parsed.path == "/command":
                    query = urllib.parse.parse_qs(parsed.query)
                    agent = query.get("agent", [""])[0]
                    after = int(query.get("after", ["0"])[0])
                    command = service.commands.next_after(agent, after, timeout=2)
                    anyone = [("Access-Control-Allow-Origin", "*")]
                    if command is None:
                        return self._send(204, extra=anyone)
                    return self._send(200, json.dumps(command).encode(), "application/json",
                                      extra=anyone)
                if parsed.path == "/slow":
                    # Answers after a delay: a request still in flight when
                    # the page does something else.
                    query = urllib.parse.parse_qs(parsed.query)
                    time.sleep(int(query.get("ms", ["1500"])[0]) / 1000)
                    return self._send(200, b"slow answer", "text/plain; charset=utf-8")
                if parsed.path == "/favicon.ico":
                    return self._send(404)
                if parsed.path == "/pixel.png":
                    return self._send(200, PIXEL_PNG, "image/png")
                if parsed.query == "slow":
                    time.sleep(10)  # a load the next one cancels before it answers
                if parsed.path.startswith("/static/"):
                    # The sub-resources of a page with sub-resources: a web
                    # cache keeps them a day, once per Referer.
                    kind = {"js": "text/javascript", "css": "text/css",
                            "png": "image/png"}[parsed.path.rsplit(".", 1)[-1]]
                    body = PIXEL_PNG if kind == "image/png" else b"/* static */"
                    return self._send(200, body, kind, extra=[("Vary", "Referer")],
                                      cache="public, max-age=86400")
                away = service.send_away.get(parsed.path)
                if parsed.path.startswith("/en/account/redirect-to-"):
                    away = parsed.path[len("/en/account/redirect-to-"):]
                if away:
                    # An allowed route sent on somewhere the window must not go.
                    target = {"blank": "about:blank",
                              "data": "data:text/html,<p>redirected</p>"}[away]
                    return self._send(302, extra=[("Location", target)])
                if parsed.path == "/redirect-local":
                    return self._send(302, extra=[
                        ("Location", "http://kestrel.localhost:3001/local-redirect")])
                # Answers a web cache would keep for a day: the sign-in
                # completion with a code that asks for them, and a control page.
                query = urllib.parse.parse_qs(parsed.query)
                code = query.get("code", [""])[0]
                cache = "no-store"
                if code.startswith("cache301-"):
                    return self._send(301, extra=[("Location", "/en/login?signed-in")],
                                      cache="public, max-age=86400")
                if code.startswith("cache200-") or "/cacheable-control" in parsed.path:
                    cache = "public, max-age=86400"
                name = "frame.html" if parsed.path == "/frame.html" else "page.html"
                body = (PAGES / name).read_text().replace("{{label}}", service.label)
                body = body.replace("{{path}}", parsed.path)
                if parsed.path.endswith("/blank-at-once"):
                    # Sends the window to an empty page while it loads.
                    body = body.replace("</head>",
                                        "<script>location.href = 'about:blank';</script></head>")
                if parsed.path.endswith("/blank-after-load"):
                    body = body.replace("</head>", "<script>addEventListener('load', function () {"
                                        " setTimeout(function () { location.href = 'about:blank';"
                                        " }, 20); });</script></head>")
                if code.startswith("subres-"):
                    # A completion page that loads a script, a style and an
                    # image of its own and an image of another host.
                    tags = ('<script src="/static/app.js"></script>'
                            '<link rel="stylesheet" href="/static/app.css">'
                            '<img src="/static/logo.png" alt="">'
                            '<img src="http://127.0.0.1:3001/static/far.png" alt="">')
                    body = body.replace("</body>", tags + "</body>")
                extra = []
                if "/sandboxed/" in parsed.path:
                    extra.append(("Content-Security-Policy", "sandbox allow-scripts"))
                return self._send(200, body.encode(), cache=cache, extra=extra)

            def do_POST(self):
                if service.stopped:
                    self.close_connection = True
                    return
                length = int(self.headers.get("Content-Length", "0"))
                data = self.rfile.read(length)
                if urllib.parse.urlsplit(self.path).path == "/report":
                    try:
                        item = json.loads(data)
                    except ValueError:
                        item = {"kind": "unreadable", "data": data.decode(errors="replace")}
                    item["service"] = service.label
                    service.reports.add(item)
                    return self._send(204, extra=[("Access-Control-Allow-Origin", "*")])
                return self._send(404)

            def do_OPTIONS(self):
                self._send(204, extra=[("Access-Control-Allow-Origin", "*"),
                                       ("Access-Control-Allow-Headers", "Content-Type"),
                                       ("Access-Control-Allow-Methods", "POST")])

        return Handler


class StandIn:
    """The service on localhost:3000 and the foreign origin on
    127.0.0.1:3001, sharing one list of reports and one set of command
    queues. The service listens on the IPv4 loopback only: a connection
    attempt to [::1] is refused at once and the client goes on to 127.0.0.1."""

    def __init__(self):
        self.reports = Reports()
        self.commands = Commands()
        self.service = Service("127.0.0.1", 3000, self.reports, self.commands, "service")
        self.foreign = Service("127.0.0.1", 3001, self.reports, self.commands, "foreign")
        self._next_id = 0
        self._id_lock = threading.Lock()

    def __enter__(self):
        self.service.start()
        self.foreign.start()
        return self

    def __exit__(self, *exc):
        self.service.stop()
        self.foreign.stop()

    def stop_service(self):
        """The service goes down: connections to localhost:3000 are refused."""
        self.service.stop()

    def start_service(self):
        """The service comes back on the same port, with the same reports."""
        requests = self.service.requests
        self.service = Service("127.0.0.1", 3000, self.reports, self.commands, "service")
        self.service.requests = requests
        self.service.start()

    def send(self, agent, code):
        """Queues script for the page of `agent`; gives the command id."""
        with self._id_lock:
            self._next_id += 1
            command_id = self._next_id
        self.commands.put(agent, {"id": command_id, "code": code})
        return command_id


def main():
    """Serves the stand-in by itself, for trying a program built with
    MIREL_SERVICE_ORIGIN=http://localhost:3000 by hand; prints what the
    pages report."""
    with StandIn() as stand_in:
        print("stand-in service on http://localhost:3000 (foreign origin on "
              "http://127.0.0.1:3001); Ctrl-C ends it", flush=True)
        seen = 0
        try:
            while True:
                items = stand_in.reports.snapshot()
                for item in items[seen:]:
                    print(json.dumps(item), flush=True)
                seen = len(items)
                time.sleep(0.2)
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()

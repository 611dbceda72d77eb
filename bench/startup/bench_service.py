"""The local service of the start-up benchmark.

Serves one page at /en/login on localhost: the ~50 KB login page (with a large
block of one colour the screen watcher looks for, and a first-animation-frame
report), the bridge round-trip page or the page of calls of every size
(calls.py), and collects what the pages post to /bench/report. Listens on
127.0.0.1 and ::1, since "localhost" may resolve to either; or, given a
certificate and its key, speaks HTTPS on 127.0.0.1 only (behind the delaying
proxy of the TLS benchmark), offering HTTP/1.1.
"""

import http.server
import json
import socket
import socketserver
import ssl
import threading
import time
from pathlib import Path

PAGES = Path(__file__).resolve().parent / "pages"
BRAND_COLOUR = "c8177b"  # the .brand-panel block of the login page
BRAND_AREA = 560 * 400
LOGIN_PAGE_TARGET_BYTES = 50 * 1024


def _style_padding(budget):
    """Style rules a real sign-in page carries for the rest of the site."""
    rules, i = [], 0
    spaces = [0, 2, 4, 8, 12, 16, 24, 32]
    while sum(map(len, rules)) < budget:
        s = spaces[i % len(spaces)]
        rules.append(
            f".mh-c{i}{{margin:{s}px {s // 2}px;padding:{s // 2}px {s}px;"
            f"color:#{(i * 2654435761) % 0xFFFFFF:06x};border-radius:{i % 9}px}}\n"
            f".mh-c{i}:hover>.mh-t{i % 97}{{opacity:.{i % 10};transform:translateY({i % 5}px)}}\n")
        i += 1
    return "".join(rules)


def _script_padding(budget):
    """A string table and the code that applies it, run at start as sites do."""
    entries, i = [], 0
    words = ["inbox", "draft", "folder", "label", "thread", "message", "contact", "filter"]
    while sum(map(len, entries)) < budget:
        w = words[i % len(words)]
        entries.append(f'  "{w}.{i}": "The {w} number {i} in the interface of the mail service",\n')
        i += 1
    return ("var strings = {\n" + "".join(entries) + '  "end": ""\n};\n'
            "document.querySelectorAll('[data-i18n]').forEach(function (el) {\n"
            "  var key = el.getAttribute('data-i18n');\n"
            "  if (strings[key]) el.textContent = strings[key];\n"
            "});\n")


def build_login_page():
    template = (PAGES / "login.html").read_text()
    budget = LOGIN_PAGE_TARGET_BYTES - len(template)
    page = (template.replace("/*@@STYLE_PADDING@@*/", _style_padding(budget // 2))
            .replace("/*@@SCRIPT_PADDING@@*/", _script_padding(budget // 2)))
    return page.encode()


class Reports:
    def __init__(self):
        self._items = []
        self._cond = threading.Condition()

    def clear(self):
        with self._cond:
            self._items = []

    def add(self, item):
        with self._cond:
            self._items.append(item)
            self._cond.notify_all()

    def of_kind(self, kind):
        with self._cond:
            return [item for item in self._items if item.get("kind") == kind]

    def items(self):
        with self._cond:
            return list(self._items)

    def wait(self, kinds, timeout):
        """The first report of one of `kinds`, or None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for item in self._items:
                    if item.get("kind") in kinds:
                        return item
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(left)


class BenchService:
    def __init__(self, port, tls=None):
        self.port = port
        self.tls = None
        if tls:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(*tls)
            self.tls.set_alpn_protocols(["http/1.1"])
        self.reports = Reports()
        self.pages = {"login": build_login_page(), "bridge": (PAGES / "bridge.html").read_bytes(),
                      "calls": (PAGES / "calls.html").read_bytes()}
        self.mode = "login"
        self._servers = []

    def __enter__(self):
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                # The handshake runs on the connection's own thread, so that
                # one slow handshake does not hold up the next accept.
                if service.tls:
                    self.request.settimeout(30)
                    try:
                        self.request = service.tls.wrap_socket(self.request, server_side=True)
                    except (ssl.SSLError, OSError):
                        self.request.close()
                        raise
                    service.reports.add({"kind": "handshake", "epoch_ms": time.time() * 1000})
                super().setup()

            def _send(self, status, body=b"", kind="text/plain"):
                self.send_response(status)
                if service.mode in ("bridge", "calls"):
                    # Cross-origin isolation: WebKit then gives performance.now()
                    # a fine resolution instead of whole milliseconds.
                    self.send_header("Cross-Origin-Opener-Policy", "same-origin")
                    self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                service.reports.add({"kind": "get", "path": self.path})
                if path in ("/", "/en/login"):
                    service.reports.add({"kind": "page-request",
                                         "received_epoch_ms": time.time() * 1000})
                    self._send(200, service.pages[service.mode], "text/html; charset=utf-8")
                else:
                    self._send(404, b"not found")

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length)
                if self.path != "/bench/report":
                    return self._send(404, b"not found")
                try:
                    item = json.loads(body)
                except ValueError:
                    return self._send(400, b"bad json")
                item["received_epoch_ms"] = time.time() * 1000
                service.reports.add(item)
                self._send(204)

        hosts = (("127.0.0.1", socket.AF_INET),) if self.tls else (
            ("127.0.0.1", socket.AF_INET), ("::1", socket.AF_INET6))
        for host, family in hosts:
            class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
                address_family = family
                daemon_threads = True
                allow_reuse_address = True

                def handle_error(self, request, client_address):
                    pass  # a peer that left mid-handshake or mid-request
            try:
                server = Server((host, self.port), Handler)
            except OSError as e:
                if family == socket.AF_INET6:
                    continue  # no IPv6 loopback here
                raise SystemExit(f"port {self.port} on {host} is busy ({e}); "
                                 "is the integration suite running?")
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self._servers.append(server)
        return self

    def __exit__(self, *exc):
        for server in self._servers:
            server.shutdown()
            server.server_close()

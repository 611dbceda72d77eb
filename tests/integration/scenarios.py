"""The end-to-end scenarios: each starts the real program in a session of its
own (see session.py) and checks what a user and the service would see."""

import json
import subprocess
import time
from pathlib import Path

from checks import check, check_equal
from png_pixels import png_argb
from session import FOREIGN, SERVICE, JsError, Session

ICONS = Path(__file__).resolve().parents[2] / "icons"

PRODUCT = "Mirelhub Desktop"
USER_AGENT = "Mozilla/5.0 MirelDesktop/1.0.7 (Kestrel; Linux)"
BRIDGE_MEMBERS = ["version", "notify", "saveOfflineDraft", "listOfflineDrafts",
                  "deleteOfflineDraft", "getNetworkStatus", "openExternal", "onNavigate"]
STORE_FILE = ("com.mirelhub.desktop", "offline-drafts.json")


def rejection(session, page, code):
    try:
        value = session.run_js(page, code)
    except JsError as e:
        return str(e)
    raise AssertionError(f"{code} resolved with {value!r} instead of failing")


def window_and_tray(s: Session):
    """The window opens on the login page with its title, size, user agent and
    bridge; the tray icon carries its menu; closing hides the window, the
    tray brings it back; "quit" ends the process with status 0."""
    program = s.launch()
    page = s.wait_page("/en/login")
    data = page["data"]
    check_equal(data["href"], SERVICE + "/en/login", "start page")
    check_equal(data["userAgent"], USER_AGENT, "user agent")
    check_equal(data["bridgeAtFirstScript"], "object", "bridge before the page's first script")
    check_equal(data["bridgeKeys"], BRIDGE_MEMBERS, "bridge members")
    check_equal(data["bridgeVersion"], "1.0.7", "bridge version")
    check_equal((data["innerWidth"], data["innerHeight"]), (1280, 800), "content area")
    s.wait_window_state("viewable")  # found by its title "Mirelhub Desktop"
    check_equal(s.window_min_size(), "960x640", "minimum size")

    # Let the page paint before the picture is taken.
    s.run_js(page, "new Promise(function (r) { requestAnimationFrame(function () {"
                   " requestAnimationFrame(function () { r(true); }); }); })")
    s.screenshot("login-window.png")

    item = s.tray_item(program)
    check_equal(s.services.item_property(item, "Id"), "main-tray", "tray item id")
    _, entries = s.services.menu_entries(item)
    check_equal([(e["type"], e["label"]) for e in entries],
                [("standard", "Open " + PRODUCT), ("separator", None), ("standard", "Quit")],
                "tray menu")
    check(all(e["enabled"] for e in entries), "every tray entry is enabled")

    s.close_window()
    s.wait_window_state("unmapped")
    check(program.process.poll() is None, "closing the window keeps the process running")
    check_equal(s.run_js(page, "location.pathname"), "/en/login", "page kept while hidden")

    s.services.click_menu_entry(item, "Open " + PRODUCT)
    s.wait_window_state("viewable")
    check_equal(s.run_js(page, "location.pathname"), "/en/login", "same page after open")

    s.close_window()
    s.wait_window_state("unmapped")
    s.services.activate(item)  # a left click on the icon
    s.wait_window_state("viewable")

    s.close_window()
    s.wait_window_state("unmapped")
    s.services.click_menu_entry(item, "Quit")
    check_equal(program.wait(), 0, "exit status after Quit while hidden")


def bridge_commands(s: Session):
    """Drafts, notification, network status and openExternal through the
    bridge, an ACL refusal for a frame of another origin, and the drafts kept
    across a restart."""
    program = s.launch()
    page = s.wait_page("/en/login")

    draft = {"id": "draft-1", "from": "ana@mirelhub.com", "to": ["bo@example.org"],
             "subject": "Caf\u00e9\tplans", "text_body": "see you"}
    check_equal(s.run_js(page, f"__MIREL_DESKTOP__.saveOfflineDraft({json.dumps(draft)})"),
                "draft-1", "id of the saved draft")
    new_id = s.run_js(page, "__MIREL_DESKTOP__.saveOfflineDraft({from: 'a@b.c', to: [],"
                            " subject: 'second'})")
    check(isinstance(new_id, str) and len(new_id) == 36, f"generated id {new_id!r}")
    listed = s.run_js(page, "__MIREL_DESKTOP__.listOfflineDrafts()")
    check_equal([d["id"] for d in listed], ["draft-1", new_id], "listed ids")
    check_equal(listed[0]["subject"], "Caf\u00e9\tplans", "listed subject")
    check_equal(s.run_js(page, f"__MIREL_DESKTOP__.deleteOfflineDraft({json.dumps(new_id)})"),
                None, "delete reply")

    store_text = s.data_file(*STORE_FILE).read_bytes().decode("utf-8")
    stored = json.loads(store_text)
    check_equal(store_text, json.dumps(stored, indent=2, ensure_ascii=False, sort_keys=True),
                "store file layout")
    check_equal(list(stored), ["drafts"], "store members")
    check_equal(len(stored["drafts"]), 1, "stored drafts")
    record = stored["drafts"][0]
    check_equal(record["id"], "draft-1", "stored id")
    check_equal(sorted(record["payload"]), sorted(
        ["bcc", "cc", "from", "html_body", "id", "in_reply_to_email_id", "saved_at", "subject",
         "text_body", "thread_id", "to"]), "stored payload members")
    check_equal(record["payload"]["saved_at"], record["saved_at"], "saved_at in the payload")
    check("\\t" in store_text and "Caf\u00e9" in store_text, "tab escaped, é written as UTF-8")

    check_equal(s.run_js(page, "__MIREL_DESKTOP__.notify({title: 'New mail', body: 'From Ana'})"),
                None, "notify reply")
    shown = s.services.notifications.wait(lambda n: n["summary"] == "New mail", 60,
                                          "the notification")
    check_equal(shown["body"], "From Ana", "notification body")
    check_equal(str(shown["hints"].get("desktop-entry")), "com.mirelhub.desktop",
                "notification sender")
    s.run_js(page, "__MIREL_DESKTOP__.notify({})")
    s.services.notifications.wait(lambda n: n["summary"] == PRODUCT and n["body"] == "", 60,
                                  "the notification with the default title")

    check_equal(s.run_js(page, "__MIREL_DESKTOP__.getNetworkStatus()"), True, "network status")

    check_equal(s.run_js(page, "__MIREL_DESKTOP__.openExternal('https://example.org/docs?a=1')"),
                None, "openExternal reply")
    s.wait_opened("https://example.org/docs?a=1")
    check_equal(rejection(s, page, "__MIREL_DESKTOP__.openExternal('file:///etc/passwd')"),
                "Not allowed to open url file:///etc/passwd", "refused file URL")

    # A frame of another origin reaches the global API object but is refused.
    s.run_js(page, "var f = document.createElement('iframe');"
                   f" f.src = '{FOREIGN}/frame.html'; document.body.appendChild(f); true")
    call = s.stand_in.reports.wait(lambda r: r.get("kind") == "frame-call", 60, "the frame's call")
    check_equal(call["data"], {"ok": False,
                               "error": "Command get_network_status not allowed by ACL"},
                "call from a frame of another origin")

    # Restart: the remaining draft is still listed.
    s.services.click_menu_entry(s.tray_item(program), "Quit")
    check_equal(program.wait(), 0, "exit status")
    s.launch()
    page = s.wait_page("/en/login", after=page)
    listed = s.run_js(page, "__MIREL_DESKTOP__.listOfflineDrafts()")
    check_equal([d["id"] for d in listed], ["draft-1"], "drafts after a restart")


def navigation(s: Session):
    """The navigation policy on the real window: redirect of another service
    route, foreign links, frames, new-window links and the navigate event."""
    s.launch()
    page = s.wait_page("/en/login")

    s.fire_js(page, "location.href = '/fr/settings'")
    login = s.wait_page("/fr/login", after=page)
    check(not s.stand_in.service.saw(lambda t: t.startswith("/fr/settings")),
          "/fr/settings never reached the service")
    page = login

    # A foreign link in the main frame goes to the system's handler; the page stays.
    # (Script that starts a main-frame navigation is fired, not awaited: the
    # web view may drop the page's requests in flight when it refuses one.)
    s.fire_js(page, "var a = document.createElement('a'); a.href = '" + FOREIGN +
                    "/foreign-page'; a.textContent = 'foreign'; document.body.appendChild(a);"
                    " a.click()")
    s.wait_opened(FOREIGN + "/foreign-page")
    check_equal(s.run_js(page, "location.pathname"), "/fr/login", "page after a foreign link")
    check(not s.stand_in.foreign.saw(lambda t: t.startswith("/foreign-page")),
          "the foreign page was not loaded")

    # A mail link, and a link opening a new window.
    s.fire_js(page, "var m = document.createElement('a'); m.href = 'mailto:ana@example.org';"
                    " document.body.appendChild(m); m.click()")
    s.wait_opened("mailto:ana@example.org")
    s.fire_js(page, "var b = document.createElement('a'); b.href = 'https://example.org/new';"
                    " b.target = '_blank'; document.body.appendChild(b); b.click()")
    s.wait_opened("https://example.org/new")
    check_equal(s.run_js(page, "location.pathname"), "/fr/login", "page after new-window link")

    # A frame of another origin loads in the page and is not handed out.
    s.run_js(page, "var f = document.createElement('iframe');"
                   f" f.src = '{FOREIGN}/frame.html?in-page'; document.body.appendChild(f); true")
    frame = s.stand_in.reports.wait(
        lambda r: r.get("kind") == "frame-loaded" and r["data"]["href"].endswith("?in-page"),
        60, "the foreign frame")
    check_equal(frame["data"]["bridge"], "undefined", "no bridge object in a sub-frame")
    check(not any("frame.html" in u for u in s.opened()), "the frame was not handed out")
    check_equal(s.run_js(page, "location.pathname"), "/fr/login", "page after the frame")

    # The navigate event: the thread page loads and the hidden window comes back.
    s.close_window()
    s.wait_window_state("unmapped")
    s.fire_js(page, "window.__KESTREL__.core.invoke('plugin:event|emit',"
                    " {event: 'mirel-desktop-navigate', payload: {threadId: 'a b/c'}})")
    thread = s.wait_page("/en/account/thread/a%20b%2Fc", after=page)
    check_equal(thread["data"]["href"], SERVICE + "/en/account/thread/a%20b%2Fc", "thread page")
    s.wait_window_state("viewable")


def deep_link(s: Session):
    """Started with a sign-in deep link, the window loads the completion page
    with the code percent-encoded; the code is written nowhere."""
    program = s.launch("mirel://auth?code=a+b")
    page = s.wait_page("/api/auth/desktop/complete", query="code=a%20b")
    check_equal(page["data"]["href"], SERVICE + "/api/auth/desktop/complete?code=a%20b",
                "completion page")
    check(s.stand_in.service.saw(lambda t: t == "/api/auth/desktop/complete?code=a%20b"),
          "the service received the completion request")
    s.wait_window_state("viewable")
    s.services.click_menu_entry(s.tray_item(program), "Quit")
    check_equal(program.wait(), 0, "exit status")
    leaks = s.files_containing("code=a%20b") + s.files_containing("code=a+b")
    check_equal(leaks, [], "files holding the sign-in code")

    # The scheme is matched after parsing, so capitals are fine.
    program = s.launch("MIREL://auth?code=Up")
    page = s.wait_page("/api/auth/desktop/complete", query="code=Up")
    s.services.click_menu_entry(s.tray_item(program), "Quit")
    check_equal(program.wait(), 0, "exit status")

    # A deep link is only taken as the sole argument.
    s.launch("mirel://auth?code=second", "extra")
    page = s.wait_page("/en/login", after=page)
    check_equal(s.run_js(page, "location.pathname"), "/en/login", "start page with two arguments")
    check(not s.stand_in.service.saw(lambda t: "code=second" in t),
          "no completion page with two arguments")


def tray_less_close(s: Session):
    """Closing the window where no tray host is registered minimises it (the
    test hears the client's WM_CHANGE_STATE request, as a window manager
    would); with a host it hides; a window hidden when the host or its
    watcher goes away comes back minimised."""
    s.services.drop_watcher()
    requests = s.record_state_requests()
    program = s.launch()
    s.wait_page("/en/login")
    s.wait_window_state("viewable")

    def settle():
        # The program hears the watcher over D-Bus, the close over X: give
        # the bus a moment so the two arrive in the order the test made them.
        time.sleep(1)

    def wait_minimise_request(after, what):
        requests.wait(lambda r: r[0] >= after and r[1] == "iconic", 30,
                      f"a minimise request ({what})")

    # Each case: what the desktop does first, then what a close does.
    cases = [
        ("no watcher on the bus", lambda: None, "minimised"),
        ("a watcher without a host", lambda: s.services.start_watcher(host=False), "minimised"),
        ("a host registering", lambda: s.services.set_host(True), "hidden"),
    ]
    for what, desktop, expected in cases:
        desktop()
        settle()
        before = len(requests.snapshot())
        s.close_window()
        if expected == "minimised":
            wait_minimise_request(before, what)
            check_equal(s.window_state(), "viewable", f"window after a close with {what}")
        else:
            s.wait_window_state("unmapped")
            check_equal(len(requests.snapshot()), before, f"state requests with {what}")
        check(program.process.poll() is None, f"process alive after a close with {what}")

    item = s.tray_item(program)

    # The window is hidden; each case takes the tray away, and the window
    # comes back minimised. The last host leaves without a word: the close
    # that hides the window reads the watcher again.
    def leave_unannounced():
        s.services.set_host(False, announce=False)
        s.close_window()

    cases = [
        ("the host leaving", lambda: s.services.set_host(False)),
        ("the watcher leaving", s.services.drop_watcher),
        ("the host leaving unannounced", leave_unannounced),
    ]
    for index, (what, desktop) in enumerate(cases):
        if index > 0:
            if index == 2:
                s.services.start_watcher(host=True)
                settle()
            s.services.activate(item)
            s.wait_window_state("viewable")
            s.services.set_host(True)
            settle()
            s.close_window()
            s.wait_window_state("unmapped")
            if index == 2:
                s.services.activate(item)
                s.wait_window_state("viewable")
        before = len(requests.snapshot())
        desktop()
        s.wait_window_state("viewable")
        wait_minimise_request(before, what)

    s.services.click_menu_entry(item, "Quit")
    check_equal(program.wait(), 0, "exit status")


def window_icon(s: Session):
    """The window carries the compiled-in 32 px icon and larger sizes in
    _NET_WM_ICON, from the build tree, with no icon installed anywhere."""
    s.launch()
    s.wait_page("/en/login")
    s.wait_window_state("viewable")
    icons = s.window_icons()
    # GTK picks the sizes it sends from the theme's (here 32, 48 and 128).
    check((32, 32) in icons, f"a 32 px icon among {sorted(icons)}")
    check(any(w >= 128 for w, _ in icons), f"a large icon among {sorted(icons)}")
    width, height, expected = png_argb(ICONS / "32x32.png")
    got = icons[(32, 32)]
    # X carries the pixels straight or premultiplied, depending on the
    # toolkit; the colour of a fully opaque pixel is the same either way.
    check_equal([p >> 24 for p in got], [p >> 24 for p in expected], "alpha of the 32 px icon")
    opaque = [i for i, p in enumerate(expected) if p >> 24 == 0xFF]
    check(len(opaque) > 100, "the 32 px icon has opaque pixels")
    check_equal([got[i] for i in opaque], [expected[i] for i in opaque], "the 32 px icon")


def _ip(*args):
    subprocess.run(["ip", *args], check=True)


def load_errors(s: Session):
    """A main-frame load that fails shows the window's own error page; F5,
    Ctrl+R and Retry load the page again; a key the page prevented does
    nothing more; a page that failed offline reloads when the network comes
    back; a cancelled load is no failure."""
    # No service: the first load fails. It is no offline failure, so nothing
    # retries by itself when the service returns.
    s.stand_in.stop_service()
    s.launch()
    s.wait_window_state("viewable")
    time.sleep(3)
    s.screenshot("load-error-page.png")
    s.stand_in.start_service()
    time.sleep(3)
    check(not s.stand_in.service.saw(lambda t: t.startswith("/en/login")),
          "no retry by itself after a refused connection")
    s.type_keys("F5")
    page = s.wait_page("/en/login")

    # A key the page prevented stays the page's.
    s.run_js(page, "window.__keys = 0; addEventListener('keydown', function (e) {"
                   " if (e.key === 'F5' || (e.ctrlKey && e.key === 'r')) {"
                   " e.preventDefault(); window.__keys++; } }); true")
    s.type_keys("F5")
    s.type_keys("ctrl+r")
    check_equal(s.run_js(page, "window.__keys"), 2, "keys the page saw")
    time.sleep(2)
    check_equal(s.run_js(page, "location.pathname"), "/en/login", "page after prevented keys")

    # Ctrl+R on a page that leaves the key alone reloads it.
    s.fire_js(page, "location.href = '/en/login?plain'")
    page = s.wait_page("/en/login", after=page, query="plain")
    s.type_keys("ctrl+r")
    page = s.wait_page("/en/login", after=page, query="plain")

    # A load cancelled by the next one is no failure: the next one loads.
    s.fire_js(page, "location.href = '/en/login?slow'; setTimeout(function () {"
                    " location.href = '/en/login?next'; }, 500)")
    page = s.wait_page("/en/login", after=page, query="next")
    time.sleep(1)
    check_equal(s.run_js(page, "location.search"), "?next", "page after a cancelled load")

    # The service is away when the program starts again; Retry loads the page.
    def restart():
        s.services.click_menu_entry(s.tray_item(s.programs[-1]), "Quit")
        check_equal(s.programs[-1].wait(), 0, "exit status")
        s.stand_in.stop_service()
        s.launch()
        s.wait_window_state("viewable")
        time.sleep(3)
        s.stand_in.start_service()
    restart()
    s.type_keys("Return")  # the Retry button has the focus
    page = s.wait_page("/en/login", after=page)

    # Offline: no default route, and the service away too (the loopback
    # itself never goes offline). The page loads when the route is back.
    _ip("route", "del", "default")
    restart()
    before = s.stand_in.service.requests.count("/en/login")
    time.sleep(2)
    check_equal(s.stand_in.service.requests.count("/en/login"), before,
                "loads while still offline")
    _ip("route", "add", "default", "dev", "lo")
    s.wait_page("/en/login", after=page)


# Scenarios that change the network run in a namespace of their own, online
# as far as the system can tell: a default route through the loopback.
OWN_NETWORK = {"load_errors"}


SCENARIOS = {
    "window_and_tray": window_and_tray,
    "bridge_commands": bridge_commands,
    "navigation": navigation,
    "deep_link": deep_link,
    "tray_less_close": tray_less_close,
    "window_icon": window_icon,
    "load_errors": load_errors,
}

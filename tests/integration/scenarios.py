"""The end-to-end scenarios: each starts the real program in a session of its
own (see session.py) and checks what a user and the service would see."""

import json

import time

from checks import check, check_equal
from gestures import click_window
from session import FOREIGN, SERVICE, TIMEOUT, JsError, Session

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


# A frame added to the page; settles once it has loaded, or failed to (a
# refused frame may never fire its load event: 5 s is as long as it waits).
ADD_FRAME = ("new Promise(function (r) { var f = document.createElement('iframe');"
             " f.onload = function () { r(true); }; setTimeout(function () { r(false); }, 5000);"
             " f.src = %s; document.body.appendChild(f); })")

# One button over the whole page; a click on it runs window.__onClick.
CLICK_TARGET = """(function () {
  var b = document.createElement('button');
  b.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:9';
  window.__clicks = 0;
  b.addEventListener('click', function () { window.__clicks++; window.__onClick(); });
  document.body.appendChild(b);
  var map = document.createElement('map');
  map.name = 'm';
  map.innerHTML = '<area id=area shape=rect coords=0,0,1,1 href="tel:+15550101" target=_blank>';
  document.body.appendChild(map);
  document.body.insertAdjacentHTML('beforeend',
    '<form id=get target=_blank action="https://example.org/search"><input name=q value=mail>' +
    '</form><form id=post method=post target=_blank action="https://example.org/posted">' +
    '<input name=q value=mail></form>');
  return true;
})()"""


def wait_for(what, predicate, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} did not happen")
        time.sleep(0.1)


def hostile_pages(s: Session):
    """What a hostile page can try: reach a loopback server under one of the
    local content's host names (which would count as local content), break
    the bridge with a navigation WebKit refuses, open windows; and the
    new-window default, with a user gesture and without."""
    s.launch()
    page = s.wait_page("/en/login")

    # The local content's host names: a frame, a redirected frame and a new
    # window, while the foreign server answers kestrel.localhost:3001.
    # (Fired, not awaited: the page may lose requests in flight when a frame
    # load fails.) The control frame, added last, shows the others were tried.
    for src in ["http://kestrel.localhost:3001/local-frame", "/redirect-local",
                FOREIGN + "/frame.html?control"]:
        s.fire_js(page, ADD_FRAME % json.dumps(src))
    s.stand_in.reports.wait(
        lambda r: r.get("kind") == "frame-loaded" and r["data"]["href"].endswith("?control"),
        TIMEOUT, "the control frame")

    # A refused data: or blob: main-frame navigation changes nothing.
    navigations = {
        "data": "location.href = 'data:text/html,<p>gone</p>'",
        "blob": "location.href = URL.createObjectURL(new Blob(['<p>gone</p>'],"
                " {type: 'text/html'}))",
    }
    for name, navigation in navigations.items():
        s.fire_js(page, navigation)
        s.run_js(page, "new Promise(function (r) { setTimeout(function () { r(true); }, 500); })")
        check_equal(s.run_js(page, "location.href"), SERVICE + "/en/login", f"page after {name}:")
        check_equal(s.run_js(page, "__MIREL_DESKTOP__.saveOfflineDraft({id: 'after-" + name +
                             "', from: 'a@b.c', to: [], subject: 's'})"),
                    "after-" + name, f"draft saved after a refused {name}: navigation")
        check_equal(s.run_js(page, "__MIREL_DESKTOP__.getNetworkStatus()"), True,
                    f"bridge call after a refused {name}: navigation")
        s.fire_js(page, "var b = document.createElement('a'); b.href = 'https://example.org/after-"
                        + name + "'; b.target = '_blank'; document.body.appendChild(b); b.click()")
        s.wait_opened("https://example.org/after-" + name)
    listed = s.run_js(page, "__MIREL_DESKTOP__.listOfflineDrafts()")
    check_equal([d["id"] for d in listed], ["after-data", "after-blob"], "drafts listed")

    # New windows. With a real click: handed to the system's handler when the
    # URL is an absolute http, https, mailto or tel one fetched with GET.
    s.run_js(page, CLICK_TARGET)
    s.wait_window_state("viewable")
    s.run_js(page, "new Promise(function (r) { requestAnimationFrame(function () {"
                   " requestAnimationFrame(function () { r(true); }); }); })")

    def with_gesture(code):
        s.run_js(page, "window.__onClick = function () { " + code + " }; true")
        clicks = s.run_js(page, "window.__clicks")
        click_window(s)
        wait_for("the click", lambda: s.run_js(page, "window.__clicks") == clicks + 1)

    handed_out = [
        ("window.open('https://example.org/opened?by=click')", "https://example.org/opened?by=click"),
        ("window.open('mailto:ana@example.org')", "mailto:ana@example.org"),
        ("document.getElementById('area').click()", "tel:+15550101"),
        ("document.getElementById('get').submit()", "https://example.org/search?q=mail"),
        ("window.open('http://kestrel.localhost:3001/local-window')",
         "http://kestrel.localhost:3001/local-window"),
    ]
    for code, url in handed_out:
        with_gesture(code)
        s.wait_opened(url)
    not_opened = ["https://example.org/posted", "file:///etc/passwd",
                  "https://example.org/no-gesture"]
    with_gesture("document.getElementById('post').submit()")
    with_gesture("window.open('file:///etc/passwd')")
    s.run_js(page, "window.open('https://example.org/no-gesture'); true")
    # Handled in order: once the last is out, the others had their turn.
    with_gesture("window.open('https://example.org/last')")
    s.wait_opened("https://example.org/last")
    for url in not_opened:
        check(url not in s.opened(), f"{url} was not handed out")
    check_equal(s.run_js(page, "location.href"), SERVICE + "/en/login", "page after new windows")

    check(not s.stand_in.foreign.saw(lambda t: t.startswith("/local")),
          "no request reached the loopback server under a local content host name")
    check(not [r for r in s.stand_in.reports.snapshot() if "kestrel.localhost" in
               json.dumps(r.get("page", ""))],
          "no page under a local content host name")


def sign_in_cache(s: Session):
    """The sign-in code reaches no file even when the service's answer to the
    completion URL may be cached: a page for a day, or a permanent redirect."""
    cache_folder = s.xdg["XDG_CACHE_HOME"]
    previous = None
    cases = [("cache200-Q7hZ3k", "/api/auth/desktop/complete"), ("cache301-Jd82Lw", "/en/login")]
    for index, (code, landing) in enumerate(cases):
        program = s.launch("mirel://auth?code=" + code)
        page = s.wait_page(landing, after=previous)
        check(s.stand_in.service.saw(lambda t: t == "/api/auth/desktop/complete?code=" + code),
              "the service received the completion request")
        # A cacheable page of the service's own: once it is on disk, so
        # would be what the completion left in the cache.
        control = f"/en/account/cacheable-control-{index}"
        s.fire_js(page, f"location.href = '{control}'")
        previous = s.wait_page(control, after=previous)
        wait_for("the control page in the disk cache", lambda: [
            p for p in cache_folder.rglob("*") if p.is_file() and
            control.encode() in p.read_bytes()])
        # The program clears what the cache took in shortly after the page
        # that followed the completion has loaded; a user stays longer.
        time.sleep(5)
        s.services.click_menu_entry(s.tray_item(program), "Quit")
        check_equal(program.wait(), 0, "exit status")
        check_equal(s.files_containing(code), [], "files holding the sign-in code")


SCENARIOS = {
    "window_and_tray": window_and_tray,
    "bridge_commands": bridge_commands,
    "navigation": navigation,
    "deep_link": deep_link,
    "hostile_pages": hostile_pages,
    "sign_in_cache": sign_in_cache,
}

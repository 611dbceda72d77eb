"""The end-to-end scenarios: each starts the real program in a session of its
own (see session.py) and checks what a user and the service would see."""

import json

from checks import check, check_equal
from session import FOREIGN, SERVICE, JsError, Session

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
    check_equal(set(s.stand_in.service.agents_of(lambda t: t == "/en/login")), {USER_AGENT},
                "user agent of the start page's request")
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
    check_equal(set(s.stand_in.service.agents_of(lambda t: t.startswith("/api/auth/desktop/"))),
                {USER_AGENT}, "user agent of the completion request")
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


SCENARIOS = {
    "window_and_tray": window_and_tray,
    "bridge_commands": bridge_commands,
    "navigation": navigation,
    "deep_link": deep_link,
}

"""The end-to-end scenarios: each starts the real program in a session of its
own (see session.py) and checks what a user and the service would see."""

import json
import os
import re
import subprocess
import time
from pathlib import Path
from urllib.parse import urlsplit

import time

from checks import check, check_equal
from png_pixels import png_argb
from session import FOREIGN, SERVICE, TIMEOUT, JsError, Session
from stand_in_service import ATTACHMENT_LINES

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
    app_id = STORE_FILE[0]
    check_equal({name: s.services.item_property(item, name)
                 for name in ("Id", "IconName", "Title", "ToolTip")},
                {"Id": app_id, "IconName": app_id, "Title": PRODUCT,
                 "ToolTip": ("", [], PRODUCT, "")}, "tray item properties")
    # The tray image at the sizes panels draw, in one small reply.
    pixmaps = s.services.item_property(item, "IconPixmap")
    check_equal([(w, h, len(argb)) for w, h, argb in pixmaps],
                [(n, n, n * n * 4) for n in (16, 22, 24, 32, 48, 64)], "tray icon pixmaps")
    check(s.services.item_property_size(item, "IconPixmap") < 40 * 1024,
          "size of the IconPixmap reply")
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


REPO = Path(__file__).resolve().parents[2]
# Granted commands that end, hide or move the window: known to be handled, so
# never called here.
COMMANDS_LEFT_UNCALLED = {
    "plugin:process|exit", "plugin:process|restart", "plugin:window|close", "plugin:window|hide",
    "plugin:window|show", "plugin:window|set_focus", "plugin:window|unminimize"}


def granted_command_keys():
    text = (REPO / "context" / "default_capability.cpp").read_text()
    table = text[text.index("kGrantedCommands = {{"):]
    table = table[:table.index("}};")]
    return re.findall(r'\{"((?:plugin:[a-z-]+\|)?[a-z_]+)"', table)


def readme_commands_not_found():
    """The README's list between its markers: one item per plug-in,
    "- `<plug-in>`: `command`, `command`, ...", wrapped as it fits."""
    text = (REPO / "README.md").read_text()
    start = text.index("<!-- commands-not-found -->")
    end = text.index("<!-- end commands-not-found -->")
    keys = set()
    for item in text[start:end].split("\n  - ")[1:]:
        plugin, *commands = re.findall(r"`([a-z_-]+)`", item)
        keys.update(f"plugin:{plugin}|{command}" for command in commands)
    return keys


def check_commands_not_found(s, page):
    """Every granted command answers; the ones the program does not provide
    answer "Command {} not found", and they are exactly the README's list."""
    keys = [k for k in granted_command_keys() if k not in COMMANDS_LEFT_UNCALLED]
    check_equal(len(keys) + len(COMMANDS_LEFT_UNCALLED), 139, "granted commands read")
    answers = s.run_js(page, "Promise.all(" + json.dumps(keys) + ".map(k =>"
                       " __KESTREL_IPC__.invoke(k, {}).then(() => null, e => String(e))))")
    not_found = {k for k, answer in zip(keys, answers) if answer == f"Command {k} not found"}
    listed = readme_commands_not_found()
    check_equal(sorted(not_found - listed), [], "commands not found missing from the README")
    check_equal(sorted(listed - not_found), [], "commands the README lists that answer")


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
    check_equal(shown["app_icon"], "com.mirelhub.desktop", "notification icon")
    s.run_js(page, "__MIREL_DESKTOP__.notify({})")
    s.services.notifications.wait(lambda n: n["summary"] == PRODUCT and n["body"] == "", 60,
                                  "the notification with the default title")

    check_equal(s.run_js(page, "__MIREL_DESKTOP__.getNetworkStatus()"), True, "network status")

    check_equal(s.run_js(page, "__MIREL_DESKTOP__.openExternal('https://example.org/docs?a=1')"),
                None, "openExternal reply")
    s.wait_opened("https://example.org/docs?a=1")
    check_equal(rejection(s, page, "__MIREL_DESKTOP__.openExternal('file:///etc/passwd')"),
                "Not allowed to open url file:///etc/passwd", "refused file URL")

    # A command name holding a NUL is refused whole, never as its prefix.
    check_equal(rejection(s, page, "__KESTREL_IPC__.invoke('get_network_status\\u0000x', {})"),
                "Command get_network_status\u0000x not allowed by ACL", "command name with a NUL")
    # Arguments nested deeper than 512 levels never reach a command.
    deep = "JSON.parse('['.repeat(2000) + ']'.repeat(2000))"
    check_equal(rejection(s, page,
                          f"__KESTREL_IPC__.invoke('save_offline_draft', {{payload: {deep}}})"),
                "JSON nested deeper than 512 levels", "arguments nested too deep")
    # A command that reads no argument answers whatever its arguments hold;
    # an unlisted one is refused with the access text whatever they hold.
    check_equal(s.run_js(page, f"__KESTREL_IPC__.invoke('get_network_status', {{a: {deep}}})"),
                True, "network status with arguments nested too deep")
    check_equal(rejection(s, page,
                          f"__KESTREL_IPC__.invoke('nope', {{s: 'a\\ud83d', d: {deep}}})"),
                "Command nope not allowed by ACL", "unlisted command with unreadable arguments")
    # A subject cut inside an emoji is saved with U+FFFD in its place.
    check_equal(s.run_js(page, "__MIREL_DESKTOP__.saveOfflineDraft({id: 'cut', from: 'a@b.c',"
                               " to: [], subject: 'Hi \\ud83d'})"), "cut",
                "id of a draft with a lone surrogate")
    check_equal(s.run_js(page, "__MIREL_DESKTOP__.listOfflineDrafts()")[-1]["subject"],
                "Hi \ufffd", "subject with a lone surrogate, as listed")
    check_equal(s.run_js(page, "__MIREL_DESKTOP__.deleteOfflineDraft('cut')"), None,
                "delete of the draft with a lone surrogate")
    check_equal(len(s.run_js(page, "__MIREL_DESKTOP__.listOfflineDrafts()")), 1,
                "drafts after the refused calls")

    # A frame of another origin reaches the global API object but is refused.
    s.run_js(page, "var f = document.createElement('iframe');"
                   f" f.src = '{FOREIGN}/frame.html'; document.body.appendChild(f); true")
    call = s.stand_in.reports.wait(lambda r: r.get("kind") == "frame-call", 60, "the frame's call")
    check_equal(call["data"], {"ok": False,
                               "error": "Command get_network_status not allowed by ACL"},
                "call from a frame of another origin")

    check_commands_not_found(s, page)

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
    check_equal(urlsplit(page["page"]).path, "/en/login", "start page with two arguments")
    check(not s.stand_in.service.saw(lambda t: "code=second" in t),
          "no completion page with two arguments")




# Refused navigations: the page stays, with its requests in flight.

SLOW_BODY = "slow answer"  # what the stand-in's /slow answers, after 1.5 s
FIXTURE = "__fixture"  # id of the element that holds one row's links and forms


def place(s, page, html):
    """Replaces the row's fixture: `html` in a box pinned to the window's top
    left corner, so the fixture's own coordinates are the window's."""
    s.run_js(page, f"(function () {{ var old = document.getElementById('{FIXTURE}');"
                   " if (old) old.remove(); var box = document.createElement('div');"
                   f" box.id = '{FIXTURE}'; box.style.cssText = 'position:fixed;left:0;top:0;"
                   "width:1000px;height:600px;background:#fff';"
                   f" box.innerHTML = {json.dumps(html)}; document.body.appendChild(box);"
                   " return true; })()")


def at(x, y, w=200, h=40):
    """The style of an element pinned at (x, y) of its fixture or frame."""
    return (f"position:absolute;left:{x}px;top:{y}px;width:{w}px;height:{h}px;margin:0;"
            "border:0;padding:0;display:block;font-size:18px")


def frame_doc(body):
    """A same-origin frame document (srcdoc) with `body`."""
    return ("<!doctype html><html><body style='margin:0'>" + body + "</body></html>")


def start_slow_request(s, page):
    """A request that answers after 1.5 s and a value kept on window, both
    from just before the navigation."""
    token = s.run_js(page, "window.__kept = String(Math.random());"
                           " window.__slow = fetch('/slow?ms=1500').then(function (r) {"
                           " return r.text(); }, function (e) { return 'failed: ' + e; });"
                           " window.__kept")
    return token


def check_page_stayed(s, page, token, href, what):
    """The page that was there before: same document, same URL, and its
    request from before the navigation answered."""
    check_equal(s.run_js(page, "window.__slow", timeout=30), SLOW_BODY, f"{what}: the request")
    check_equal(s.run_js(page, "window.__kept"), token, f"{what}: the value kept on window")
    check_equal(s.run_js(page, "location.href"), href, f"{what}: the page's URL")


def settle_hand_outs(s, page):
    """Lets a hand-out that might still come arrive: one sent through the
    bridge after it is waited for."""
    marker = f"https://example.org/marker-{len(s.opened())}"
    s.run_js(page, f"__MIREL_DESKTOP__.openExternal({json.dumps(marker)})")
    s.wait_opened(marker)
    return marker


def user_started_navigation(s: Session):
    """Link activations, form submissions and frames' _top links that the
    policy refuses are refused before they start: the page and its requests
    in flight stay, and the URL reaches the system's handler exactly once.
    Activations that are not navigations of the main frame are left alone."""
    s.launch()
    page = s.wait_page("/en/login")
    href = SERVICE + "/en/login"
    s.wait_window_state("viewable")
    link = "<a id=t href='{href}' {extra} style='" + at(100, 100) + "'>link</a>"
    open_external = SERVICE + "/en/__desktop__/open-external?url=https%3A%2F%2Fexample.org%2Fdoc"

    def left_click(x=200, y=120, button=1, modifiers="none"):
        return lambda: s.user_click(x, y, button, modifiers)

    def enter_on(selector):
        def act():
            s.run_js(page, f"document.querySelector({json.dumps(selector)}).focus(); true")
            s.user_key("Return")
        return act

    def frame(body, attrs=""):
        return (f"<iframe id=f {attrs} style='{at(400, 200, 400, 200)}' srcdoc=\""
                + frame_doc(body).replace('"', "&quot;") + "\"></iframe>")

    in_frame = "<a id=t href='{href}' {extra} style='" + at(10, 10) + "'>framed link</a>"
    get_form = ("<form id=g action='{action}'><input id=q name=q value='a b' style='"
                + at(100, 200) + "'><button id=go style='" + at(100, 260) + "'>go</button></form>")

    svg_link = (f"<svg style='{at(100, 100)}' xmlns:xlink='http://www.w3.org/1999/xlink'>"
                "<a {attr}='{href}'><rect width=200 height=40 fill=blue /></a></svg>")
    # A frame's link may name the main window as its target.
    s.run_js(page, "window.name = 'mirel-main'; true")

    # (what, fixture, action, handed-out URL or None)
    refused = [
        ("click on a foreign link", link.format(href=FOREIGN + "/clicked", extra=""),
         left_click(), FOREIGN + "/clicked"),
        ("click on the open-external path", link.format(href=open_external, extra=""),
         left_click(), "https://example.org/doc"),
        ("click on a mail link", link.format(href="mailto:bo@example.org", extra=""),
         left_click(), "mailto:bo@example.org"),
        ("middle click on a foreign link", link.format(href=FOREIGN + "/middle", extra=""),
         left_click(button=2), FOREIGN + "/middle"),
        ("Alt-click on a foreign link", link.format(href=FOREIGN + "/alt", extra=""),
         left_click(modifiers="alt"), FOREIGN + "/alt"),
        ("Return on a focused foreign link", link.format(href=FOREIGN + "/keyed", extra=""),
         enter_on("#t"), FOREIGN + "/keyed"),
        ("click on an about:blank link", link.format(href="about:blank", extra=""),
         left_click(), None),
        ("click on a data: link", link.format(href="data:text/html,<p>data</p>", extra=""),
         left_click(), None),
        ("click on a link with target _top",
         link.format(href=FOREIGN + "/top-here", extra="target=_top"), left_click(),
         FOREIGN + "/top-here"),
        ("GET form sent with its button", get_form.format(action=FOREIGN + "/search"),
         left_click(200, 280), FOREIGN + "/search?q=a+b"),
        ("GET form sent with Return in its field",
         get_form.format(action=SERVICE + "/__desktop__/open-external").replace(
             "name=q value='a b'", "name=url value='https://example.org/typed'"),
         enter_on("#q"), "https://example.org/typed"),
        ("POST form sent to its button's formaction",
         "<form id=p method=post action='/en/login'><input name=q value=1>"
         f"<button formaction='{FOREIGN}/posted' style='{at(100, 100)}'>post</button></form>",
         left_click(), FOREIGN + "/posted"),
        ("_top link in a frame", frame(in_frame.format(href=FOREIGN + "/from-frame",
                                                       extra="target=_top")),
         left_click(510, 230), FOREIGN + "/from-frame"),
        ("_parent link in a frame", frame(in_frame.format(href=FOREIGN + "/to-parent",
                                                          extra="target=_parent")),
         left_click(510, 230), FOREIGN + "/to-parent"),
        ("link in a frame whose base target is _top",
         frame("<base target=_top>" + in_frame.format(href=FOREIGN + "/base-top", extra="")),
         left_click(510, 230), FOREIGN + "/base-top"),
        ("link in a frame aimed at the main window's name",
         frame(in_frame.format(href=FOREIGN + "/named-top", extra="target=mirel-main")),
         left_click(510, 230), FOREIGN + "/named-top"),
        ("click on an SVG link", svg_link.format(attr="href", href=FOREIGN + "/svg"),
         left_click(), FOREIGN + "/svg"),
        ("click on an SVG link by xlink:href",
         svg_link.format(attr="xlink:href", href=FOREIGN + "/svg-xlink"), left_click(),
         FOREIGN + "/svg-xlink"),
        ("click on a button inside a link",
         f"<a href='{FOREIGN}/button-in-link'><button style='{at(100, 100)}'>b</button></a>",
         left_click(), FOREIGN + "/button-in-link"),
    ]
    expected = []
    for what, fixture, act, hand_out in refused:
        place(s, page, fixture)
        token = start_slow_request(s, page)
        act()
        if hand_out:
            s.wait_opened(hand_out)
            expected.append(hand_out)
        check_page_stayed(s, page, token, href, what)
        expected.append(settle_hand_outs(s, page))
        check_equal(s.opened(), expected, f"{what}: URLs handed out")

    # Left alone: nothing refused, nothing handed out, and the page keeps
    # what the activation did to it.
    prevented = ("<a id=t href='/en/settings' style='" + at(100, 100) + "'"
                 " onclick='event.preventDefault(); history.pushState(null, \"\", this.href)'>x</a>")
    kept = [
        ("click the page's router handles", prevented, left_click(), SERVICE + "/en/settings",
         "location.pathname", "/en/settings"),
        ("javascript: link", link.format(href="javascript:window.__ran = 1; void 0", extra=""),
         left_click(), href, "window.__ran", 1),
        ("#fragment link", link.format(href="#part", extra=""), left_click(), href + "#part",
         "location.hash", "#part"),
        ("link in a frame that loads in the frame",
         frame(in_frame.format(href=FOREIGN + "/in-frame", extra="")), left_click(510, 230), href,
         "true", True),
        ("_top link in a sandboxed frame (WebKit blocks it)",
         frame(in_frame.format(href=FOREIGN + "/sandboxed", extra="target=_top"),
               attrs="sandbox"), left_click(510, 230), href, "true", True),
    ]
    for what, fixture, act, new_href, probe, value in kept:
        s.run_js(page, f"history.replaceState(null, '', {json.dumps(href)}); true")
        place(s, page, fixture)
        token = start_slow_request(s, page)
        act()
        check_page_stayed(s, page, token, new_href, what)
        check_equal(s.run_js(page, probe), value, f"{what}: what the activation did")
        expected.append(settle_hand_outs(s, page))
        check_equal(s.opened(), expected, f"{what}: URLs handed out")
    s.stand_in.reports.wait(
        lambda r: r.get("kind") == "loaded" and r["data"]["href"] == FOREIGN + "/in-frame", 30,
        "the link that loads in its frame")
    check(not s.stand_in.foreign.saw(lambda t: t in ("/clicked", "/middle", "/alt", "/keyed",
                                                      "/top-here", "/named-top", "/svg",
                                                      "/svg-xlink", "/button-in-link",
                                                      "/from-frame", "/sandboxed")),
          "no refused page reached the foreign origin")

    # A service page off the app's routes: refused, the window goes to the
    # login page of its locale instead, the route itself is never asked for.
    s.run_js(page, f"history.replaceState(null, '', {json.dumps(href)}); true")
    place(s, page, link.format(href="/fr/settings", extra=""))
    left_click()()
    s.wait_page("/fr/login", after=page)
    check(not s.stand_in.service.saw(lambda t: t.startswith("/fr/settings")),
          "/fr/settings never reached the service")


def new_window_hand_outs(s: Session):
    """One user gesture hands out at most one URL through the new-window
    path, and a _blank, Ctrl- or Shift-clicked link hands its URL out once in
    every frame: the main frame, a frame of another origin, a srcdoc frame
    and an about:blank frame of the service page."""
    s.launch()
    page = s.wait_page("/en/login")
    s.wait_window_state("viewable")
    box = at(400, 200, 400, 200)
    framed_link = "<a href='{href}' {extra} style='" + at(10, 10) + "'>link</a>"
    burst = ("<button style='" + at(0, 0, 400, 200) + "' onclick=\"window.__clicks = "
             "(window.__clicks || 0) + 1; for (var i = 0; i < 50; i++) "
             "window.open('https://example.org/burst-' + window.__clicks + '-' + i)\">"
             "burst</button>")

    frames_made = []

    def foreign_frame():
        """A frame of another origin in the fixture; its page agent and URL."""
        frames_made.append(True)
        src = f"{FOREIGN}/framed-{len(frames_made)}"
        place(s, page, f"<iframe id=f src='{src}' style='{box}'></iframe>")
        return s.stand_in.reports.wait(
            lambda r: r.get("kind") == "loaded" and r.get("service") == "foreign"
            and r["data"]["href"] == src, TIMEOUT, "the foreign frame"), src

    def frame_with(kind, body):
        """A frame of `kind` holding `body`; where to run script in it and
        what its URL must stay."""
        if kind == "main":
            place(s, page, body.replace(at(10, 10), at(410, 210)).replace(at(0, 0, 400, 200), box))
            return page, "document", SERVICE + "/en/login"
        if kind == "foreign":
            framed, src = foreign_frame()
            place(s, framed, body)
            return framed, "document", src
        if kind == "srcdoc":
            place(s, page, f"<iframe id=f style='{box}' srcdoc=\""
                  + frame_doc(body).replace('"', "&quot;") + "\"></iframe>")
            s.run_js(page, "new Promise(function (r) { var f = document.getElementById('f');"
                           " if (f.contentDocument.body && f.contentDocument.body.firstChild)"
                           " r(true); else f.onload = function () { r(true); }; })")
            return page, "document.getElementById('f').contentDocument", "about:srcdoc"
        place(s, page, f"<iframe id=f style='{box}'></iframe>")
        s.run_js(page, "var d = document.getElementById('f').contentDocument;"
                       " d.body.style.margin = '0'; d.body.innerHTML = " + json.dumps(body)
                 + "; true")
        return page, "document.getElementById('f').contentDocument", "about:blank"

    kinds = ["main", "foreign", "srcdoc", "about:blank"]
    expected = []

    # A click whose handler calls window.open 50 times: one hand-out, and the
    # next click one more.
    for kind in kinds:
        where, doc, _ = frame_with(kind, burst)
        for click in (1, 2):
            s.user_click(600, 300)
            wait_for(f"click {click} in the {kind} frame", lambda: s.run_js(
                where, f"{doc}.defaultView.__clicks || 0") == click)
            expected.append(f"https://example.org/burst-{click}-0")
            s.wait_opened(expected[-1])
            expected.append(settle_hand_outs(s, page))
            check_equal(s.opened(), expected, f"50 window.open calls in the {kind} frame")

    # (what, link attributes, modifiers, key or None for a click)
    links = [
        ("_blank link", "target=_blank", "none", None),
        ("Ctrl-click", "", "ctrl", None),
        ("Shift-click", "", "shift", None),
        ("Return on a focused _blank link", "target=_blank", "none", "Return"),
    ]
    for kind in kinds:
        for what, extra, modifiers, key in links:
            url = f"https://example.org/{kind.replace(':', '-')}-{modifiers}-{key}"
            where, doc, href = frame_with(kind, framed_link.format(href=url, extra=extra))
            if key:
                if kind == "foreign":
                    # Script of another origin cannot move the focus into
                    # its frame; a click beside the link does.
                    s.user_click(700, 350)
                s.run_js(where, f"{doc}.querySelector('a').focus(); true")
                s.user_key(key)
            else:
                s.user_click(510, 230, 1, modifiers)
            s.wait_opened(url)
            expected.append(url)
            expected.append(settle_hand_outs(s, page))
            check_equal(s.opened(), expected, f"{what} in the {kind} frame: URLs handed out")
            check_equal(s.run_js(where, f"{doc}.defaultView.location.href"), href,
                        f"{what} in the {kind} frame: the frame stayed")


def context_menu(s: Session):
    """Each item of the context menu on a link, an image and a frame,
    chosen with real input: "Open Link in New Window" hands the link out as
    a target=_blank link is, copying works, and the items that would open a
    window that is never made are not offered (the items after them move
    up). Keys: the menu opens with its first item focused, Down and Up move
    over the enabled items and wrap, Return activates."""
    s.launch()
    page = s.wait_page("/en/login")
    href = SERVICE + "/en/login"
    s.wait_window_state("viewable")
    paste = "__paste"
    s.run_js(page, f"var t = document.createElement('textarea'); t.id = '{paste}';"
                   f" t.style.cssText = '{at(700, 500, 200, 60)}position:fixed;z-index:9';"
                   " document.body.appendChild(t); true")

    def clipboard_text():
        s.run_js(page, f"var t = document.getElementById('{paste}'); t.value = ''; t.focus(); true")
        s.user_key("v", "ctrl")
        wait_for("the paste", lambda: s.run_js(page, f"document.getElementById('{paste}').value"))
        return s.run_js(page, f"document.getElementById('{paste}').value")

    def fixture(html):
        return f"<div style='{at(100, 100, 400, 200)}'>{html}</div>"

    link = "<a href='{href}' style='" + at(0, 0) + "'>link</a>"
    image = "<img src='/pixel.png' style='" + at(0, 0) + "'>"
    frame = ("<iframe style='" + at(0, 0, 400, 200) + "' srcdoc=\"<body style='margin:0'>{body}"
             "</body>\"></iframe>")
    # (what, fixture, keys before Return, URL handed out or None, clipboard text or None)
    rows = [
        ("Open Link in New Window on a web link",
         link.format(href="https://example.org/menu"), [], "https://example.org/menu", None),
        ("Open Link in New Window on a mail link", link.format(href="mailto:bo@example.org"), [],
         "mailto:bo@example.org", None),
        ("Open Link in New Window on a service link", link.format(href="/en/settings"), [],
         SERVICE + "/en/settings", None),
        ("Open Link in New Window on a link in a frame",
         frame.format(body=link.format(href="https://example.org/framed").replace("'", "&#39;")),
         [], "https://example.org/framed", None),
        ("Open Link in New Window on an image in a link",
         f"<a href='https://example.org/pictured'>{image}</a>", [], "https://example.org/pictured",
         None),
        ("Copy Link Location", link.format(href="https://example.org/copied"), ["Down", "Down"],
         None, "https://example.org/copied"),
        ("Copy Link Location second on a script link (no new window offered)",
         link.format(href="javascript:void 0"), ["Down"], None, "javascript:void 0"),
        ("Copy Image Address third on an image (no Open Image in New Window)", image,
         ["Down", "Down"], None, SERVICE + "/pixel.png"),
    ]
    expected = []
    for what, html, keys, hand_out, copied in rows:
        place(s, page, fixture(html))
        s.run_js(page, "new Promise(function (r) { var f = document.querySelector('iframe, img');"
                       " if (!f || f.complete || (f.contentDocument &&"
                       " f.contentDocument.readyState === 'complete')) r(true);"
                       " else f.onload = function () { r(true); }; })")
        s.user_click(150, 120, 3)
        for key in keys:
            s.user_key(key)
        s.user_key("Return")
        if hand_out:
            s.wait_opened(hand_out)
            expected.append(hand_out)
        if copied:
            check_equal(clipboard_text(), copied, f"{what}: the clipboard")
        expected.append(settle_hand_outs(s, page))
        check_equal(s.opened(), expected, f"{what}: URLs handed out")
        check_equal(s.run_js(page, "location.href"), href, f"{what}: the page stayed")

    # A frame's menu ends with Reload (no Open Frame in New Window): Up goes
    # to the last item, and the frame loads again.
    place(s, page, fixture(frame.format(body="frame")))
    framed = "document.querySelector('iframe').contentWindow"
    s.run_js(page, f"{framed}.__before = true")
    s.user_click(150, 120, 3)
    s.user_key("Up")
    s.user_key("Return")
    wait_for("the frame's reload", lambda: s.run_js(
        page, f"!{framed}.__before && {framed}.document.readyState === 'complete'"))
    expected.append(settle_hand_outs(s, page))
    check_equal(s.opened(), expected, "Reload on a frame: URLs handed out")
    check_equal(s.run_js(page, "location.href"), href, "Reload on a frame: the page stayed")


def wait_back_on(s, path, before, token=None):
    """The page at `path` shows again after the window was sent to
    about:blank: either the same document back from the page cache (it
    still holds `token`) or the page loaded again."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        loaded = [r for r in s.stand_in.reports.snapshot()
                  if r.get("kind") == "loaded" and r.get("service") == "service"
                  and urlsplit(r["data"]["href"]).path == path and r["agent"] != before["agent"]]
        if loaded:
            return loaded[-1]
        # The old document counts only once it has come back from the page
        # cache: before the navigation runs it still answers with its token.
        try:
            if token is not None and s.run_js(
                    before, "window.__back === true ? window.__kept : null", timeout=2) == token:
                return before
        except AssertionError:
            pass
    raise AssertionError(f"the window did not come back to {path}")


def script_started_navigation(s: Session):
    """Script-started main-frame navigations stay refused at the request
    (the page stays and the URL is handed out once), a main-frame
    about:blank sends the window back to the page it left, and frames
    navigate as they like."""
    s.launch()
    page = s.wait_page("/en/login")
    href = SERVICE + "/en/login"
    expected = []
    triggers = [
        ("location.href", "location.href = {url}"),
        ("location.assign", "location.assign({url})"),
        ("location.replace", "location.replace({url})"),
        ("window.open _self", "window.open({url}, '_self')"),
        ("meta refresh", "var m = document.createElement('meta'); m.httpEquiv = 'refresh';"
                         " m.content = '0;url=' + {url}; document.head.appendChild(m)"),
    ]
    targets = [
        (FOREIGN + "/script", FOREIGN + "/script"),
        (SERVICE + "/__desktop__/open-external?url=https%3A%2F%2Fexample.org%2Fs",
         "https://example.org/s"),
    ]
    measured = []
    for name, code in triggers:
        for n, (url, hand_out) in enumerate(targets):
            url = f"{url}{'&' if '?' in url else '?'}via={name.replace(' ', '-')}-{n}"
            if hand_out.startswith(FOREIGN):
                hand_out = url
            token = start_slow_request(s, page)
            s.fire_js(page, code.format(url=json.dumps(url)))
            s.wait_opened(hand_out)
            expected.append(hand_out)
            check_equal(s.run_js(page, "window.__kept", timeout=30), token,
                        f"{name}: the value kept on window")
            check_equal(s.run_js(page, "location.href"), href, f"{name}: the page's URL")
            measured.append((name, url, s.run_js(page, "window.__slow", timeout=30)))
            s.run_js(page, "document.querySelectorAll('meta[http-equiv]').forEach("
                           "function (m) { m.remove(); }); true")
    # What a request in flight makes of it (see the README).
    for name, url, outcome in measured:
        print(f"request in flight during {name} to {url}: {outcome}")
    expected.append(settle_hand_outs(s, page))
    check_equal(s.opened(), expected, "URLs handed out by script navigations")

    # Frames navigate themselves wherever they like; nothing is refused or
    # handed out, and the page does not move.
    token = start_slow_request(s, page)
    s.run_js(page, "var f = document.createElement('iframe'); f.id = 'own';"
                   " f.src = '/frame-host'; document.body.appendChild(f); true")
    host = s.wait_page("/frame-host")
    s.fire_js(host, f"location.href = {json.dumps(FOREIGN + '/frame-self')}")
    s.stand_in.reports.wait(
        lambda r: r.get("kind") == "loaded" and r["data"]["href"] == FOREIGN + "/frame-self", 60,
        "the frame's own navigation to a foreign page")
    s.run_js(page, "document.getElementById('own').src = '/frame-host?again'; true")
    host = s.wait_page("/frame-host", query="again")
    s.fire_js(host, "location.href = 'about:blank'")
    check_equal(s.run_js(page, "new Promise(function (r) { var f = document.getElementById('own');"
                               " (function poll() { try { if (f.contentWindow.location.href =="
                               " 'about:blank') return r(true); } catch (e) {}"
                               " setTimeout(poll, 50); })(); })"), True, "the frame on about:blank")
    check_page_stayed(s, page, token, href, "frames navigating themselves")
    expected.append(settle_hand_outs(s, page))
    check_equal(s.opened(), expected, "URLs handed out by frames")

    # about:blank in the main frame: back to the page it left, nothing handed out.
    s.fire_js(page, "location.href = '/en/account/first'")
    first = s.wait_page("/en/account/first", after=page)
    s.fire_js(first, "location.href = '/en/account/second'")
    second = s.wait_page("/en/account/second", after=first)
    blank_rows = [
        ("location.href = about:blank", "location.href = 'about:blank'"),
        ("window.open about:blank in _self", "window.open('about:blank', '_self')"),
        ("location.replace about:blank", "location.replace('about:blank')"),
    ]
    for what, code in blank_rows:
        token = s.run_js(second, "(function () { window.__kept = String(Math.random());"
                                 " window.__back = false; addEventListener('pageshow', function (e) {"
                                 " if (e.persisted) window.__back = true; }); return window.__kept; })()")
        s.fire_js(second, code)
        second = wait_back_on(s, "/en/account/second", second, token)
        check_equal(s.run_js(second, "location.href"), SERVICE + "/en/account/second",
                    f"{what}: the page the window came back to")
    expected.append(settle_hand_outs(s, second))
    check_equal(s.opened(), expected, "URLs handed out for about:blank")
def mode_of(path):
    return path.stat().st_mode & 0o7777


def private_data(s: Session):
    """The data and cache folders and the cookie database are the user's
    alone (an earlier version left the data folder open to others), the draft
    store too, and the program leaves the umask its children inherit alone."""
    app_id = STORE_FILE[0]
    data = s.data_file(app_id)
    cache = s.xdg["XDG_CACHE_HOME"] / app_id
    data.mkdir(mode=0o755)
    data.chmod(0o755)
    previous = os.umask(0o022)
    try:
        program = s.launch()
    finally:
        os.umask(previous)
    page = s.wait_page("/en/login")
    s.run_js(page, "document.cookie = 'kept_session=yes; max-age=86400; path=/'; true")
    s.run_js(page, "__MIREL_DESKTOP__.saveOfflineDraft({id: 'd', from: 'a@b.c', to: [],"
                   " subject: 'private'})")
    umask = next(line.split()[1] for line in Path(f"/proc/{program.pid}/status").read_text()
                 .splitlines() if line.startswith("Umask:"))
    check_equal(umask, "0022", "umask of the program")

    cookies = data / "webkit" / "cookies.sqlite"
    deadline = time.monotonic() + 60
    while b"kept_session" not in cookies.read_bytes():
        check(time.monotonic() < deadline, "the cookie reached cookies.sqlite")
        time.sleep(0.1)
    s.services.click_menu_entry(s.tray_item(program), "Quit")
    check_equal(program.wait(), 0, "exit status")

    check_equal({str(p.relative_to(s.root)): oct(mode_of(p))
                 for p in (data, cache, cookies, s.data_file(*STORE_FILE))},
                {f"data/{app_id}": "0o700", f"cache/{app_id}": "0o700",
                 f"data/{app_id}/webkit/cookies.sqlite": "0o600",
                 f"data/{app_id}/offline-drafts.json": "0o600"},
                "modes after a run")
def tray_less_close(s: Session):
    """Where no tray host is registered a close request ends the program with
    status 0, leaving nothing running, as the tray's Quit does; with a host
    it hides the window; a window hidden when the host or its watcher goes
    away comes back minimised (the test hears the client's WM_CHANGE_STATE
    request, as a window manager would), and the next close ends the
    program. A close before the watcher has answered waits for the answer:
    a slow watcher's host still gets the window, one that never answers
    counts as no tray after a short while."""
    requests = s.record_state_requests()
    last_page = None

    def start():
        nonlocal last_page
        program = s.launch()
        last_page = s.wait_page("/en/login", after=last_page)
        s.wait_window_state("viewable")
        return program

    def settle():
        # The program hears the watcher over D-Bus, the close over X: give
        # the bus a moment so the two arrive in the order the test made them.
        time.sleep(1)

    def ends_on_close(program, what):
        started = descendants(program.pid)
        check(started, f"the program's web processes before a close with {what}")
        s.close_window()
        check_equal(program.wait(), 0, f"exit status after a close with {what}")
        check_equal(s.window_state(), "missing", f"window after a close with {what}")
        wait_for(f"the program's processes to end after a close with {what}",
                 lambda: not running(started), timeout=30)

    def wait_minimise_request(after, what):
        requests.wait(lambda r: r[0] >= after and r[1] == "iconic", 30,
                      f"a minimise request ({what})")

    # A close where the desktop has no tray.
    cases = [
        ("no watcher on the bus", s.services.drop_watcher),
        ("a watcher without a host", lambda: s.services.start_watcher(host=False)),
    ]
    for what, desktop in cases:
        desktop()
        program = start()
        settle()
        ends_on_close(program, what)

    # A host registering after the start: a close hides the window.
    program = start()
    s.services.set_host(True)
    settle()
    before = len(requests.snapshot())
    s.close_window()
    s.wait_window_state("unmapped")
    check_equal(len(requests.snapshot()), before, "state requests of a close with a host")
    check(program.process.poll() is None, "process alive after a close with a host")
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
    # The tray is gone: the next close ends the program.
    ends_on_close(program, "the tray gone while the window was hidden")

    # A close right after the window maps, while the watcher's answer is
    # still on its way: the program waits for it, then hides the window.
    s.services.set_host(True, announce=False)
    s.services.hold_host_reads_until_released()
    program = start()
    s.close_window()
    time.sleep(0.5)
    check(s.services.held_host_reads() > 0, "the program's read of the watcher is held")
    check_equal(s.window_state(), "viewable", "window while the watcher has not answered")
    check(program.process.poll() is None, "process alive while the watcher has not answered")
    s.services.release_host_reads()
    s.wait_window_state("unmapped")
    check(program.process.poll() is None, "process alive after the slow watcher's answer")
    s.services.click_menu_entry(s.tray_item(program), "Quit")
    check_equal(program.wait(), 0, "exit status after Quit")

    # A watcher that never answers counts as no tray once the wait is over.
    s.services.hold_host_reads_until_released()
    program = start()
    ends_on_close(program, "a watcher that never answers")
    s.services.release_host_reads()


def descendants(pid):
    """The processes started by process `pid` and by those, and so on (the
    web processes of the program, their sandbox and proxies)."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[0] not in ("Z", "X"):
            children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def running(pids):
    alive = []
    for pid in pids:
        try:
            state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state not in ("Z", "X"):
            alive.append(pid)
    return alive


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
    back; a cancelled load is no failure. A redirect to about:blank or data:
    returns the window to the page it left, or shows the error page where
    there is none; a page that keeps sending the window to about:blank is
    returned to a few times only."""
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
    mark = reports_so_far(s)
    _ip("route", "add", "default", "dev", "lo")
    page = wait_page_since(s, mark, "/en/login")

    # An allowed route that redirects where the window does not go: the
    # window comes back to the page it left, and F5 loads that page again.
    for away in ("blank", "data"):
        route = f"/en/account/redirect-to-{away}"
        token = s.run_js(page, "(function () { window.__kept = String(Math.random());"
                               " window.__back = false; addEventListener('pageshow', function (e) {"
                               " if (e.persisted) window.__back = true; }); return window.__kept; })()")
        mark = reports_so_far(s)
        s.fire_js(page, f"location.href = '{route}'")
        page = wait_returned(s, mark, "/en/login", page, token)
        check_equal(s.run_js(page, "location.href"), SERVICE + "/en/login",
                    f"redirect to {away}: the page the window came back to")
        mark = reports_so_far(s)
        s.type_keys("F5")
        page = wait_page_since(s, mark, "/en/login")
        check_equal(s.stand_in.service.requests.count(route), 1,
                    f"redirect to {away}: requests of the redirecting route")

    # The first page of the window redirects so: the window's error page,
    # whose Retry loads the page again.
    s.stand_in.service.send_away["/en/login"] = "data"
    relaunch(s)
    wait_for("the redirected start page", lambda: "/en/login" in s.stand_in.service.requests[-3:])
    time.sleep(2)
    s.screenshot("refused-redirect-page.png")
    del s.stand_in.service.send_away["/en/login"]
    mark = reports_so_far(s)
    s.type_keys("Return")  # the Retry button has the focus
    page = wait_page_since(s, mark, "/en/login")

    # A page that sends the window to an empty page whenever it has loaded
    # is returned to a few times, then the error page stays; F5 tries again.
    for path in ("/en/account/blank-at-once", "/en/account/blank-after-load"):
        s.fire_js(page, f"location.href = '{path}'")
        wait_for(f"{path} loaded", lambda: path in s.stand_in.service.requests)
        time.sleep(4)
        loads = s.stand_in.service.requests.count(path)
        time.sleep(3)
        check_equal(s.stand_in.service.requests.count(path), loads, f"{path}: loads once it stopped")
        check(loads <= 4, f"{path}: {loads} loads, the first and a few returns at most")
        s.type_keys("F5")
        wait_for(f"{path} tried again", lambda: s.stand_in.service.requests.count(path) > loads)
        mark = reports_so_far(s)
        relaunch(s)
        page = wait_page_since(s, mark, "/en/login")


def reports_so_far(s):
    return len(s.stand_in.reports.snapshot())


def loaded_since(s, mark, path):
    """The "loaded" reports of top-level service pages at `path` that came
    after the first `mark` reports."""
    return [r for r in s.stand_in.reports.snapshot()[mark:] if r.get("kind") == "loaded"
            and r.get("service") == "service" and urlsplit(r["data"]["href"]).path == path]


def wait_page_since(s, mark, path):
    wait_for(f"page {path}", lambda: loaded_since(s, mark, path))
    return loaded_since(s, mark, path)[0]


def wait_returned(s, mark, path, before, token):
    """The page at `path` shows again after the window was sent away: the
    same document back from the page cache (it still holds `token`) or the
    page loaded again (a report after the first `mark`)."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        loaded = loaded_since(s, mark, path)
        if loaded:
            return loaded[-1]
        try:
            if s.run_js(before, "window.__back === true ? window.__kept : null", timeout=2) == token:
                return before
        except AssertionError:
            pass
    raise AssertionError(f"the window did not come back to {path}")


def relaunch(s):
    """Quits the program through its tray menu and starts it again."""
    s.services.click_menu_entry(s.tray_item(s.programs[-1]), "Quit")
    check_equal(s.programs[-1].wait(), 0, "exit status")
    s.launch()
    s.wait_window_state("viewable")


# Scenarios that change the network run in a namespace of their own, online
# as far as the system can tell: a default route through the loopback.
OWN_NETWORK = {"load_errors"}
# What GTK itself writes in a scenario, beyond the program's reach: a right
# click opens WebKit's menu (a popover) while the button is still down
# whenever the web process answers the press fast enough, and GTK then warns
# of the active state of the popover and its parts as the release reaches
# them or the popover closes.
TOOLKIT_LINES = {
    "context_menu": re.compile(
        rb"\([\w.-]+:\d+\): Gtk-WARNING \*\*: [\d:.]+: Broken accounting of"
        rb" active state for widget 0x[0-9a-f]+\(Gtk\w+\)"),
}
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
        s.user_click_middle()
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


def files_naming(s, path):
    return [p for p in s.xdg["XDG_CACHE_HOME"].rglob("*")
            if p.is_file() and path.encode() in p.read_bytes()]


def sign_in_cache(s: Session):
    """The sign-in code reaches no file even when the service's answer to the
    completion URL may be cached: a page for a day, or a permanent redirect."""
    previous = None
    # The landing pages differ from the start page, which the window may
    # show before the completion.
    cases = [("cache200-Q7hZ3k", "/api/auth/desktop/complete", None),
             ("cache301-Jd82Lw", "/en/login", "signed-in")]
    for index, (code, landing, query) in enumerate(cases):
        program = s.launch("mirel://auth?code=" + code)
        page = s.wait_page(landing, after=previous, query=query)
        check(s.stand_in.service.saw(lambda t: t == "/api/auth/desktop/complete?code=" + code),
              "the service received the completion request")
        # Cacheable pages of the service's own after it: the disk cache
        # takes none of them in for the rest of the run.
        for step in ("first", "second"):
            control = f"/en/account/cacheable-control-{index}-{step}"
            s.fire_js(page, f"location.href = '{control}'")
            page = previous = s.wait_page(control, after=page)
        time.sleep(5)  # a user stays a while
        check_equal(files_naming(s, control), [], "cached control page")
        s.services.click_menu_entry(s.tray_item(program), "Quit")
        check_equal(program.wait(), 0, "exit status")
        check_equal(s.files_containing(code), [], "files holding the sign-in code")


SAVE_DIALOG = "Save File"  # the title of the save dialog of downloads


def downloads(s: Session):
    """Every download asks where to save it with the desktop's save dialog,
    which opens in the XDG download folder offering the suggested name as a
    plain, visible file name. Cancelling writes nothing and tells nothing; a
    finished download is told with a notification, and so is a failed one
    (the server breaks off mid-body), of which no file is left. The window
    answers while a download runs; replacing a file is asked first."""
    folder = s.home / "Downloads"
    folder.mkdir()
    (s.xdg["XDG_CONFIG_HOME"] / "user-dirs.dirs").write_text(
        'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    s.launch()
    page = s.wait_page("/en/login")
    s.wait_window_state("viewable")
    notifications = s.services.notifications

    def dialog_state():
        return subprocess.run([s.helper, SAVE_DIALOG, "state"], env=s.environment(),
                              capture_output=True, text=True, check=True).stdout.strip()

    def dialog_focus():
        return subprocess.run([s.helper, SAVE_DIALOG, "focus"], env=s.environment(),
                              capture_output=True, text=True, check=True).stdout.strip()

    def download(path):
        """A real click on a link to the attachment; the save dialog opens."""
        place(s, page, f"<a href='{path}' style='{at(100, 100)}'>attachment</a>")
        s.user_click(200, 120)
        wait_for("the save dialog", lambda: dialog_state() == "viewable")

    def page_made_download(name, text):
        """A file the page makes and offers with a download link of its own."""
        s.run_js(page, "var a = document.createElement('a'); a.href = URL.createObjectURL("
                       f"new Blob([{json.dumps(text)}])); a.download = {json.dumps(name)};"
                       " document.body.appendChild(a); a.click(); true")
        wait_for("the save dialog", lambda: dialog_state() == "viewable")

    def press(key, modifiers="none", window=SAVE_DIALOG):
        """A real key press in `window` ("" for the window that has the focus)."""
        subprocess.run([s.input_helper, window, "key", key, modifiers], env=s.environment(),
                       check=True)

    def closed():
        wait_for("the save dialog to close", lambda: dialog_state() != "viewable")

    def told(index):
        wait_for(f"notification {index + 1}", lambda: len(notifications.snapshot()) > index)
        item = notifications.snapshot()[index]
        return item["summary"], item["body"]

    def content(name, copy=1):
        return f"{name}, copy {copy}\n".encode() * ATTACHMENT_LINES

    def files():
        return sorted(p.name for p in folder.iterdir())

    saved_name = "quarterly report.txt"
    saved = folder / saved_name
    told_before = len(notifications.snapshot())

    # Saved under the offered name (the suggestions' leading dots are gone),
    # and told.
    cases = [
        ("an attachment link", lambda: download("/en/api/attachments/.quarterly%20report.txt"),
         saved_name, content(".quarterly report.txt")),
        ("a file made by the page", lambda: page_made_download("..draft notes.txt", "notes"),
         "draft notes.txt", b"notes"),
    ]
    for index, (what, start, name, data) in enumerate(cases):
        start()
        press("Return")
        closed()
        check_equal(told(told_before + index),
                    ("Download finished", f"{name} was saved in {folder}."),
                    f"notification of {what}")
        check_equal((folder / name).read_bytes(), data, f"the file of {what}")
    kept = sorted(name for _, _, name, _ in cases)
    check_equal(files(), kept, "files after the downloads")
    told_before += len(cases)

    # Cancelled in the dialog: nothing is written, nothing told (the next
    # notification is that of the broken download).
    download("/en/api/attachments/cancelled.txt")
    press("Escape")
    closed()

    # Broken off by the server after half of its body.
    service = s.stand_in.service
    download("/en/api/attachments/broken/figures.bin")
    press("Return")
    closed()
    check(service.broken_half_sent.wait(TIMEOUT), "the first half of the broken download sent")
    wait_for("the broken download's file", lambda: len(files()) > len(kept))
    check_equal(s.run_js(page, "__MIREL_DESKTOP__.getNetworkStatus()"), True,
                "a bridge call while the download runs")
    service.break_off.set()
    summary, body = told(told_before)
    check_equal(summary, "Download failed", "notification of the broken download")
    named = "figures.bin could not be saved: "
    check(body.startswith(named) and body[len(named):].strip(" ."),
          f"the failure names the file and the reason: {body!r}")
    # Neither the broken nor the cancelled download left a file.
    check_equal(files(), kept, "files after the broken download")

    # The same attachment again, into the same file: GTK's dialog asks
    # before it is replaced, and the answer "Replace" (Alt+R) replaces it.
    download("/en/api/attachments/.quarterly%20report.txt?copy=2")
    press("Return")
    # GTK's question takes the focus from the save dialog.
    wait_for("the question before replacing",
             lambda: dialog_state() == "viewable" and dialog_focus() == "elsewhere")
    check_equal(saved.read_bytes(), content(".quarterly report.txt"), "the file while asked")
    press("r", "alt", window="")
    closed()
    check_equal(told(told_before + 1),
                ("Download finished", f"{saved_name} was saved in {folder}."),
                "notification of the replacing download")
    check_equal(saved.read_bytes(), content(".quarterly report.txt", 2), "the replaced file")
    check_equal(files(), kept, "files after replacing")
    check_equal(len(notifications.snapshot()), told_before + 2, "notifications of the downloads")
# What a document may ask of the program, with the refusal a document of no
# granted origin gets: drafts, a notification under the product's name, and
# the deep-link event that makes the main window load a sign-in completion.
SANDBOX_CALLS = [
    ("list_offline_drafts", "__KESTREL__.core.invoke('list_offline_drafts')"),
    ("save_offline_draft", "__KESTREL__.core.invoke('save_offline_draft', {payload: {id: 'kept',"
                           " from: 'x@y.z', to: [], subject: 'overwritten'}})"),
    ("show_notification", "__KESTREL__.core.invoke('show_notification', {title: 'Forged',"
                          " body: '', threadId: null})"),
    ("plugin:event|emit", "__KESTREL__.event.emit('deep-link://new-url',"
                          " ['mirel://auth?code=forged'])"),
]


def sandboxed_documents(s: Session):
    """A document at a service URL whose own origin is opaque (a frame
    sandboxed without allow-same-origin, a page served with a CSP sandbox, in
    a frame or at the top) is judged as a page of a foreign origin; a frame
    sandboxed with allow-same-origin keeps its origin and its grants."""
    s.launch()
    page = s.wait_page("/en/login")
    check_equal(s.run_js(page, "__MIREL_DESKTOP__.saveOfflineDraft({id: 'kept', from: 'a@b.c',"
                               " to: [], subject: 'kept'})"), "kept", "the draft to keep")

    def check_calls(document, what):
        check_equal(s.run_js(document, "self.origin"), "null", f"{what}: origin")
        for command, code in SANDBOX_CALLS:
            check_equal(rejection(s, document, code), f"Command {command} not allowed by ACL",
                        f"{what}: {command}")

    frames = [
        ("sandbox='allow-scripts'", "/en/account/attachment-1", "a sandboxed frame"),
        ("", "/en/account/sandboxed/attachment-2", "a frame served with a CSP sandbox"),
    ]
    for attributes, path, what in frames:
        s.fire_js(page, "document.body.insertAdjacentHTML('beforeend',"
                        f" \"<iframe {attributes} src='{path}'></iframe>\"); true")
        check_calls(s.wait_page(path), what)

    path = "/en/account/attachment-3"
    s.fire_js(page, "document.body.insertAdjacentHTML('beforeend', \"<iframe"
                    f" sandbox='allow-scripts allow-same-origin' src='{path}'></iframe>\"); true")
    frame = s.wait_page(path)
    check_equal(s.run_js(frame, "self.origin"), SERVICE, "allow-same-origin: origin")
    listed = s.run_js(frame, "__KESTREL__.core.invoke('list_offline_drafts')")
    check_equal([(d["id"], d["subject"]) for d in listed], [("kept", "kept")],
                "allow-same-origin: drafts listed")

    path = "/en/account/sandboxed/top"
    s.fire_js(page, f"location.href = '{path}'")
    check_calls(s.wait_page(path), "a page served with a CSP sandbox at the top")

    # Only the service page itself may make the main window go somewhere.
    check(not s.stand_in.service.saw(lambda t: "code=forged" in t), "no forged sign-in completion")
    check(not [n for n in s.services.notifications.snapshot() if n["summary"] == "Forged"],
          "no notification of a sandboxed document")
    stored = json.loads(s.data_file(*STORE_FILE).read_text())
    check_equal([(d["id"], d["payload"]["subject"]) for d in stored["drafts"]], [("kept", "kept")],
                "drafts stored at the end")


def page_call_transport(s: Session):
    """Nothing one call carries loses another: a command name that is not
    well-formed UTF-16 is refused whole and the draft save batched after it
    runs; a call of a frame removed before its answer settles with an
    error."""
    s.launch()
    page = s.wait_page("/en/login")
    # One batch: the first call of a turn leaves at once, the others together.
    outcomes = s.run_js(page, "Promise.allSettled([__MIREL_DESKTOP__.getNetworkStatus(),"
                              " __KESTREL_IPC__.invoke('x\\ud800', {}),"
                              " __KESTREL_IPC__.invoke('\\udc00x', {}),"
                              " __MIREL_DESKTOP__.saveOfflineDraft({id: 'batched', from: 'a@b.c',"
                              " to: [], subject: 's'})]).then(function (r) {"
                              " return r.map(function (o) { return o.status === 'fulfilled' ?"
                              " o.value : o.reason === 'Command x\\ud800 not allowed by ACL' ||"
                              " o.reason === 'Command \\udc00x not allowed by ACL' ? 'refused' :"
                              " 'other: ' + o.reason; }); })")
    check_equal(outcomes, [True, "refused", "refused", "batched"], "the batch's outcomes")

    removed = s.run_js(page, "new Promise(function (r) { var f = document.createElement('iframe');"
                             " f.onload = function () { var p = f.contentWindow.__KESTREL__.core"
                             ".invoke('save_offline_draft', {payload: {id: 'from-removed',"
                             " from: 'a@b.c', to: [], subject: 's'}}); f.remove();"
                             " p.then(function (v) { r('resolved: ' + v); }, function (e) {"
                             " r('rejected: ' + e); }); };"
                             " f.src = '/en/account/removed-frame'; document.body.appendChild(f); })")
    check_equal(removed, "rejected: the calling frame is gone", "the call of the removed frame")
    # It had left before the frame went: the save itself still happens.
    wait_for("the removed frame's draft", lambda: sorted(
        d["id"] for d in s.run_js(page, "__MIREL_DESKTOP__.listOfflineDrafts()")) ==
        ["batched", "from-removed"])
# (what the user does, after how many seconds on the completion page)
SIGN_IN_LEAVING = [("quit", 0.5), ("quit", 2), ("quit", 8),
                   ("move on", 0.5), ("move on", 6), ("move on", 15)]
# Past the point where WebKit's cache has written what it records of a page
# that was left (a few seconds: see unstored_load.h).
AFTER_LEAVING = 8
STATIC = ["/static/app.js", "/static/app.css", "/static/logo.png"]


def sign_in_subresources(s: Session):
    """A completion page that loads a script, a style and images (cacheable
    for a day, varying by Referer) leaves the sign-in code in no file, at
    quit or after the next page, however long the user stays on it; and no
    request of the page names the completion URL in its Referer."""
    for index, (leaving, seconds) in enumerate(SIGN_IN_LEAVING):
        code = f"subres-{index}-Wq4Tz9"
        what = f"{leaving} after {seconds} s"
        seen = (len(s.stand_in.service.requests), len(s.stand_in.foreign.requests))
        program = s.launch("mirel://auth?code=" + code)
        page = s.wait_page("/api/auth/desktop/complete", query="code=" + code)
        wait_for(f"{what}: the page's sub-resources", lambda: all(
            path in s.stand_in.service.requests[seen[0]:] for path in STATIC)
            and "/static/far.png" in s.stand_in.foreign.requests[seen[1]:])
        time.sleep(seconds)
        if leaving == "move on":
            s.fire_js(page, f"location.href = '/en/account/after-sign-in-{index}'")
            page = s.wait_page(f"/en/account/after-sign-in-{index}")
            time.sleep(AFTER_LEAVING)
            check_equal(s.files_containing(code), [], f"{what}: files holding the code, running")
            # The cache keeps no room for the rest of the run.
            control = f"/en/account/cacheable-control-{index}"
            s.fire_js(page, f"location.href = '{control}'")
            s.wait_page(control)
            time.sleep(2)
            check_equal(files_naming(s, control), [], f"{what}: cached control page")
        s.services.click_menu_entry(s.tray_item(program), "Quit")
        check_equal(program.wait(), 0, f"{what}: exit status")
        check_equal(s.files_containing(code), [], f"{what}: files holding the code after quit")
    referers = [(target, referer) for service in (s.stand_in.service, s.stand_in.foreign)
                for target, referer in service.referers if referer and "subres-" in referer]
    check_equal(referers, [], "requests whose Referer names the completion URL")


SCENARIOS = {
    "window_and_tray": window_and_tray,
    "bridge_commands": bridge_commands,
    "navigation": navigation,
    "deep_link": deep_link,
    "user_started_navigation": user_started_navigation,
    "script_started_navigation": script_started_navigation,
    "private_data": private_data,
    "tray_less_close": tray_less_close,
    "window_icon": window_icon,
    "load_errors": load_errors,
    "hostile_pages": hostile_pages,
    "sign_in_cache": sign_in_cache,
    "downloads": downloads,
    "sandboxed_documents": sandboxed_documents,
    "page_call_transport": page_call_transport,
    "new_window_hand_outs": new_window_hand_outs,
    "context_menu": context_menu,
    "sign_in_subresources": sign_in_subresources,
}

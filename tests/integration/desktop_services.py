"""Small desktop services on the test's private session bus: a notification
server that records what it is shown, and a StatusNotifierWatcher with a
host's side of the tray protocol (read the menu, click an entry, activate).
The watcher can leave and come back and report a host or none, as on
desktops without a tray."""

import threading

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from recorded import Recorded  # noqa: E402

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg direction="in" type="s"/></method>
    <method name="RegisterStatusNotifierHost"><arg direction="in" type="s"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


class DesktopServices:
    def __init__(self, bus_address):
        self.notifications = Recorded()
        self.tray_items = Recorded()  # (bus name, object path)
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._ready = threading.Event()
        self._address = bus_address
        self._thread = threading.Thread(target=self._run, daemon=True)
        self.bus = None
        self.host_registered = True
        self.hold_host_reads = False
        self._held_reads = []

    def __enter__(self):
        self._thread.start()
        if not self._ready.wait(30):
            raise AssertionError("desktop services did not start")
        return self

    def __exit__(self, *exc):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(10)

    def _run(self):
        self._context.push_thread_default()
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self._address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        notif = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML).interfaces[0]
        watcher = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.bus.register_object("/org/freedesktop/Notifications", notif,
                                 self._on_notifications_call, None, None)
        # Properties are read through _on_watcher_call (no getter), so that a
        # read can wait for its answer.
        self.bus.register_object("/StatusNotifierWatcher", watcher,
                                 self._on_watcher_call, None, None)
        for name in ("org.freedesktop.Notifications", "org.kde.StatusNotifierWatcher"):
            self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "RequestName",
                               GLib.Variant("(su)", (name, 4)), None,
                               Gio.DBusCallFlags.NONE, -1, None)
        self._ready.set()
        self._loop.run()
        self._context.pop_thread_default()

    def _on_notifications_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            app_name, _replaces, icon, summary, body, _actions, hints, _timeout = params.unpack()
            self.notifications.add({"app_name": app_name, "app_icon": icon, "summary": summary,
                                    "body": body, "hints": hints})
            invocation.return_value(GLib.Variant("(u)", (len(self.notifications.snapshot()),)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("test", "mirel", "1", "1.2")))
        else:
            invocation.return_value(None)

    def _on_watcher_call(self, conn, sender, path, iface, method, params, invocation):
        if iface == "org.freedesktop.DBus.Properties":
            self._on_watcher_properties_call(method, params, invocation)
            return
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            if service.startswith("/"):
                item = (sender, service)
            else:
                item = (service, "/StatusNotifierItem")
            self.tray_items.add(item)
            conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                             "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", (item[0] + item[1],)))
        invocation.return_value(None)

    def _on_watcher_properties_call(self, method, params, invocation):
        if method == "Get":
            _iface, name = params.unpack()
            if name == "IsStatusNotifierHostRegistered" and self.hold_host_reads:
                self._held_reads.append(invocation)
                return
            invocation.return_value(GLib.Variant("(v)", (self._on_watcher_property(name),)))
        elif method == "GetAll":
            names = ["RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered",
                     "ProtocolVersion"]
            invocation.return_value(GLib.Variant(
                "(a{sv})", ({n: self._on_watcher_property(n) for n in names},)))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.PropertyReadOnly",
                                         "read-only properties")

    def _on_watcher_property(self, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [a + b for a, b in self.tray_items.snapshot()])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host_registered)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    # The watcher's presence, called from the test's thread.

    def _on_thread(self, work):
        done = threading.Event()

        def run():
            work()
            done.set()
            return GLib.SOURCE_REMOVE
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, run)
        if not done.wait(10):
            raise AssertionError("the desktop services did not answer")

    def _bus_call(self, method, name):
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           method, GLib.Variant("(su)", (name, 4)) if method == "RequestName"
                           else GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, -1,
                           None)

    def drop_watcher(self):
        """The watcher leaves the bus (its name is released)."""
        self._on_thread(lambda: self._bus_call("ReleaseName", "org.kde.StatusNotifierWatcher"))

    def start_watcher(self, host):
        """A watcher takes the name again, reporting a host or none."""
        def work():
            self.host_registered = host
            self._bus_call("RequestName", "org.kde.StatusNotifierWatcher")
        self._on_thread(work)

    def hold_host_reads_until_released(self):
        """From now on reads of IsStatusNotifierHostRegistered wait (a watcher
        slow to answer) until release_host_reads()."""
        def work():
            self.hold_host_reads = True
        self._on_thread(work)

    def release_host_reads(self):
        """Answers the held reads and every read after them at once."""
        def work():
            self.hold_host_reads = False
            for invocation in self._held_reads:
                invocation.return_value(GLib.Variant(
                    "(v)", (GLib.Variant("b", self.host_registered),)))
            self._held_reads.clear()
        self._on_thread(work)

    def held_host_reads(self):
        return len(self._held_reads)

    def set_host(self, registered, announce=True):
        """A host registers (StatusNotifierHostRegistered) or goes away; a
        host that goes away is announced by PropertiesChanged, or, with
        `announce` false, not at all, as some watchers do."""
        def work():
            self.host_registered = registered
            if not announce:
                return
            if registered:
                self.bus.emit_signal(None, "/StatusNotifierWatcher",
                                     "org.kde.StatusNotifierWatcher",
                                     "StatusNotifierHostRegistered", None)
            else:
                self.bus.emit_signal(
                    None, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
                    "PropertiesChanged",
                    GLib.Variant("(sa{sv}as)", ("org.kde.StatusNotifierWatcher",
                                                {"IsStatusNotifierHostRegistered":
                                                 GLib.Variant("b", False)}, [])))
        self._on_thread(work)

    # The host's side, called from the test's thread.

    def _call(self, name, path, iface, method, args, reply_type=None):
        return self.bus.call_sync(name, path, iface, method, args,
                                  GLib.VariantType.new(reply_type) if reply_type else None,
                                  Gio.DBusCallFlags.NONE, 10000, None)

    def _item_property_reply(self, item, prop):
        return self._call(item[0], item[1], "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", prop)), "(v)")

    def item_property(self, item, prop):
        return self._item_property_reply(item, prop).unpack()[0]

    def item_property_size(self, item, prop):
        """The size in bytes of the reply to a read of the property."""
        return self._item_property_reply(item, prop).get_size()

    def menu_entries(self, item):
        """The top-level entries of the item's menu: dicts with id, label, type."""
        menu_path = self.item_property(item, "Menu")
        reply = self._call(item[0], menu_path, "com.canonical.dbusmenu", "GetLayout",
                           GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        _revision, (_root, _props, children) = reply.unpack()
        entries = []
        for child in children:
            child_id, props, _grandchildren = child
            entries.append({"id": child_id, "label": props.get("label"),
                            "type": props.get("type", "standard"),
                            "enabled": props.get("enabled", True)})
        return menu_path, entries

    def click_menu_entry(self, item, label):
        menu_path, entries = self.menu_entries(item)
        entry = next(e for e in entries if e["label"] == label)
        self._call(item[0], menu_path, "com.canonical.dbusmenu", "Event",
                   GLib.Variant("(isvu)", (entry["id"], "clicked", GLib.Variant("s", ""), 0)))

    def activate(self, item):
        self._call(item[0], item[1], "org.kde.StatusNotifierItem", "Activate",
                   GLib.Variant("(ii)", (0, 0)))

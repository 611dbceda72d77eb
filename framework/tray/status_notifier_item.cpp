/*
 * Publishes one tray icon as an org.kde.StatusNotifierItem object on D-Bus. create builds the
 * item, derives its bus name, exports its menu and calls attach. attach registers the object, owns
 * the name, watches for a watcher to register with and listens for the connection closing. Method
 * calls go through the kItemMethods table to handlers that turn clicks into TrayIconEvents, and
 * property reads go through on_get_property. When the connection closes, connection_closed
 * detaches, opens a new session-bus connection asynchronously, moves the menu onto it and attaches
 * again; the cancellable ties that pending work to the item's life.
 */
#include "framework/tray/status_notifier_item.h"

#include <unistd.h>

#include <string_view>

#include "framework/base/handler_table.h"
#include "framework/core/session_bus.h"
#include "framework/tray/dbus_object.h"
#include "framework/tray/icon_pixmap.h"
#include "framework/tray/icon_sizes.h"

namespace kestrel {
namespace {

// Every property is read-only, so the vtable built in attach has no setter.
constexpr const char* kIntrospection = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)XML";

// Bus name elements allow [A-Za-z0-9_-] only.
std::string name_element(std::string_view id) {
  // Each character outside the allowed set becomes one underscore: "main.tray" gives "main_tray";
  // an empty id gives "tray".
  std::string out;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    out.push_back(ok ? c : '_');
  }
  return out.empty() ? "tray" : out;
}

// The host sends the primary button's release as Activate, the middle
// button's as SecondaryActivate, and opens the menu itself on a right click.
template <TrayIconEvent::Button button>
void clicked(const StatusNotifierItemSpec& spec, GVariant* params,
             GDBusMethodInvocation* invocation) {
  TrayIconEvent event;
  event.id = spec.id;
  gint32 x = 0, y = 0;
  // GDBus checks incoming arguments against the introspected signature, so params here is always
  // (ii).
  g_variant_get(params, "(ii)", &x, &y);
  event.position = {double(x), double(y)};
  event.kind = TrayIconEvent::Kind::click;
  event.button_state = TrayIconEvent::ButtonState::up;
  event.button = button;
  // The call is answered before the handler runs, so the host's reply does not wait on application
  // code.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (spec.on_event) spec.on_event(event);
}

// Scroll is acknowledged and otherwise ignored.
void scrolled(const StatusNotifierItemSpec&, GVariant*, GDBusMethodInvocation* invocation) {
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

using ItemMethod = void (*)(const StatusNotifierItemSpec&, GVariant*, GDBusMethodInvocation*);

// The template argument fixes which button each click method reports.
constexpr NamedHandler<ItemMethod> kItemMethods[] = {
    {"Activate", clicked<TrayIconEvent::Button::left>},
    {"SecondaryActivate", clicked<TrayIconEvent::Button::middle>},
    {"ContextMenu", clicked<TrayIconEvent::Button::right>},
    {"Scroll", scrolled},
};
// Fails to compile if two entries share a name, so a lookup can match only one handler.
static_assert(names_are_unique(kItemMethods));

}  // namespace

// menu_ reads spec_.menu, which works only because spec_ is declared, and so initialised, before
// menu_.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, StatusNotifierItemSpec spec)
    : connection_(retain(connection)),
      spec_(std::move(spec)),
      menu_(connection, spec_.menu, spec_.on_menu_click),
      cancellable_(adopt(g_cancellable_new())) {
  std::vector<Image> sizes;
  // Without an icon the size list stays empty and the pixmap holds no entries.
  if (spec_.icon) sizes = tray::icon_sizes(*spec_.icon, tray::kIconSizes);
  // The floating variant is sunk so the item holds one strong reference for its whole life.
  pixmap_.reset(g_variant_ref_sink(tray::icon_pixmap(sizes)));
  // The source image is dropped once its sizes are in the pixmap; nothing here reads spec_.icon
  // afterwards.
  spec_.icon.reset();
}

StatusNotifierItem::~StatusNotifierItem() {
  // Cancelled first, so an outstanding bus open or watcher call ends without touching this item.
  g_cancellable_cancel(cancellable_.get());
  detach();
}

Result<std::shared_ptr<StatusNotifierItem>> StatusNotifierItem::create(
    GDBusConnection* connection, StatusNotifierItemSpec spec) {
  // The constructor is private, so make_shared cannot reach it; the item must live in a shared_ptr
  // because connection_closed takes weak_from_this.
  std::shared_ptr<StatusNotifierItem> self(new StatusNotifierItem(connection, std::move(spec)));
  // With process 4242 and id "main-tray" this gives "org.kde.StatusNotifierItem-4242-main-tray";
  // the pid keeps two processes using one id apart.
  self->bus_name_ =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + name_element(self->spec_.id);
  // The menu is exported first; if that fails, nothing of the item itself has been registered yet.
  if (auto exported = self->menu_.export_object(); !exported) return fail(exported.error());
  if (auto attached = self->attach(); !attached) return fail(attached.error());
  return self;
}

Status StatusNotifierItem::attach() {
  GDBusConnection* connection = connection_.get();
  // Static because GDBus keeps this pointer for as long as the object stays registered.
  static const GDBusInterfaceVTable vtable = {on_call, on_get_property, nullptr, {}};
  auto registration = tray::export_dbus_object(connection, kIntrospection, kItemPath, &vtable, this,
                                               "StatusNotifierItem", "tray icon");
  if (!registration) return fail(registration.error());
  registration_ = *registration;
  // No acquired or lost callbacks, so failing to get the name goes unreported.
  name_owner_ =
      g_bus_own_name_on_connection(connection, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                   nullptr, nullptr, nullptr, nullptr);
  // Registers now if a watcher runs, and again whenever one (re)appears.
  watcher_watch_ = g_bus_watch_name_on_connection(
      connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer item) {
        static_cast<StatusNotifierItem*>(item)->register_with_watcher();
      },
      nullptr, this, nullptr);
  // Passing `this` is sound while the handler stays connected, and detach disconnects it before
  // the item goes away.
  closed_handler_ = g_signal_connect(
      connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer item) {
        static_cast<StatusNotifierItem*>(item)->connection_closed();
      }),
      this);
  return {};
}

void StatusNotifierItem::detach() {
  // Each id is undone only if set and then zeroed, so a second detach, as from the destructor
  // after connection_closed, does nothing.
  if (closed_handler_) g_signal_handler_disconnect(connection_.get(), closed_handler_);
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (name_owner_) g_bus_unown_name(name_owner_);
  if (registration_) g_dbus_connection_unregister_object(connection_.get(), registration_);
  closed_handler_ = 0;
  watcher_watch_ = 0;
  name_owner_ = 0;
  registration_ = 0;
}

// The bus dropped the connection (or whoever shared it closed it): the host
// lost the item with it. A connection of the item's own takes its place.
void StatusNotifierItem::connection_closed() {
  detach();
  // Weak, so a connection that opens after the item is destroyed is simply dropped.
  std::weak_ptr<StatusNotifierItem> weak = weak_from_this();
  open_own_session_bus_async(cancellable_.get(),
                             [weak](Result<GObjectPtr<GDBusConnection>> opened) {
                               auto self = weak.lock();
                               // Without a session bus there is no host to show the item either.
                               if (!self || !opened) return;
                               self->connection_ = std::move(*opened);
                               // The menu moves first; if it cannot, the item stays detached on
                               // the new connection.
                               if (!self->menu_.move_to(self->connection_.get())) return;
                               (void)self->attach();
                             });
}

void StatusNotifierItem::register_with_watcher() {
  // The reply is not needed: a watcher that refuses leaves the item unshown,
  // which is all that can happen anyway.
  g_dbus_connection_call(connection_.get(), kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), nullptr, nullptr);
}

void StatusNotifierItem::on_call(GDBusConnection*, const char*, const char*, const char*,
                                 const char* method, GVariant* params,
                                 GDBusMethodInvocation* invocation, gpointer data) {
  const auto* self = static_cast<StatusNotifierItem*>(data);
  const ItemMethod* handler = find_handler<kItemMethods>(method);
  if (!handler) {
    // Unknown names get the standard UnknownMethod error instead of no reply.
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
    return;
  }
  (*handler)(self->spec_, params, invocation);
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*,
                                              const char*, const char* property, GError** error,
                                              gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  std::string_view name(property);
  // Each value is built fresh per read and returned floating; GDBus takes ownership of it.
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(self->spec_.item_id.c_str());
  if (name == "Title") return g_variant_new_string(self->spec_.title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  // The cached pixmap is shared, so each read adds a reference instead of handing over the item's
  // own.
  if (name == "IconPixmap") return g_variant_ref(self->pixmap_.get());
  if (name == "IconName") return g_variant_new_string(self->spec_.icon_name.c_str());
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
    // Overlay and attention pixmaps always read as an empty a(iiay).
    return tray::icon_pixmap(std::nullopt);
  }
  if (name == "IconThemePath" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "ToolTip") {
    // The title as the tooltip's heading, with no icon and no body.
    return g_variant_new("(s@a(iiay)ss)", "", tray::icon_pixmap(std::nullopt),
                         self->spec_.title.c_str(), "");
  }
  // Not menu-only: a left click must stay an Activate.
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(tray::kMenuPath);
  // Any name not listed fails with UnknownProperty and a null return.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace kestrel

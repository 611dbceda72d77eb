/*
 * Serves a tray menu over D-Bus as the com.canonical.dbusmenu interface. export_object registers
 * on_call and on_get_property at kMenuPath, and on_call dispatches each method name to a static
 * handler. Each handler reads its parameters, builds the reply from menu_ through layout and
 * properties, and answers the invocation. Item ids map to positions: 0 is the root and id n is
 * menu_.items[n - 1]. set_menu replaces the items, bumps revision_ and emits LayoutUpdated so
 * clients refetch. Clicks arrive through Event or EventGroup and reach on_click_ with the item's
 * own id string.
 */
#include "framework/tray/dbus_menu.h"

#include <string_view>
#include <vector>

#include "framework/base/handler_table.h"
#include "framework/tray/dbus_object.h"

namespace kestrel::tray {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
// Parsed at export time; GDBus checks incoming calls against these signatures, and properties
// listed here are read through on_get_property.
constexpr const char* kIntrospection = R"XML(<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)XML";

// dbusmenu labels mark mnemonics with "_": a literal one is doubled.
std::string menu_label(std::string_view text) {
  // Every underscore is doubled and other characters are copied unchanged, e.g. "Save_as" becomes
  // "Save__as".
  std::string out;
  for (char c : text) {
    if (c == '_') out.push_back('_');
    out.push_back(c);
  }
  return out;
}

// A null or empty list of names means every property is wanted.
bool wanted(const char* const* names, const char* name) {
  if (!names || !names[0]) return true;
  for (; *names; ++names) {
    if (g_strcmp0(*names, name) == 0) return true;
  }
  return false;
}

}  // namespace

// Takes its own reference to the connection; nothing is exported until export_object is called.
DbusMenu::DbusMenu(GDBusConnection* connection, Menu menu, ClickHandler on_click)
    : connection_(retain(connection)), menu_(std::move(menu)), on_click_(std::move(on_click)) {}

// Unregisters only when exported, so GDBus stops calling into this object once it is gone.
DbusMenu::~DbusMenu() {
  if (registration_) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

// Unregisters from the old connection first because the registration id belongs to it, then
// exports again on the new one. registration_ stays 0 if the new export fails.
Status DbusMenu::move_to(GDBusConnection* connection) {
  if (registration_) g_dbus_connection_unregister_object(connection_.get(), registration_);
  registration_ = 0;
  connection_ = retain(connection);
  return export_object();
}

Status DbusMenu::export_object() {
  // Static so it outlives every registration. It has no set_property handler since all four
  // properties are read-only. this is the user data, so the object must stay at its address while
  // registered.
  static const GDBusInterfaceVTable vtable = {on_call, on_get_property, nullptr, {}};
  auto registration = export_dbus_object(connection_.get(), kIntrospection, kMenuPath, &vtable,
                                         this, "dbusmenu", "tray menu");
  if (!registration) return fail(registration.error());
  registration_ = *registration;
  return {};
}

void DbusMenu::set_menu(Menu menu) {
  menu_ = std::move(menu);
  // The revision grows with every menu change. LayoutUpdated with parent 0 tells clients the whole
  // tree changed, and GetLayout replies carry the same number.
  ++revision_;
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kMenuPath, kInterface, "LayoutUpdated",
                                g_variant_new("(ui)", revision_, 0), nullptr);
}

GVariant* DbusMenu::properties(int32_t id, const char* const* names) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // The values are floating. One that isn't wanted is sunk and unreffed so it is freed rather than
  // left unowned.
  auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) {
      g_variant_builder_add(&props, "{sv}", name, value);
    } else {
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  if (id == 0) {
    add("children-display", g_variant_new_string("submenu"));
  } else {
    // Callers pass ids already checked by known or taken from 1..n, so id - 1 indexes inside
    // items. Separators get only type and visible; other items get label, enabled and visible.
    const MenuItem& item = menu_.items[size_t(id) - 1];
    if (item.kind == MenuItem::Kind::separator) {
      add("type", g_variant_new_string("separator"));
    } else {
      add("label", g_variant_new_string(menu_label(item.text).c_str()));
      add("enabled", g_variant_new_boolean(item.enabled));
    }
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

// Builds the (ia{sv}av) node for id. Only the root has children: depth 0 stops at the node, a
// positive depth counts down per level, and a negative one means unlimited. For example, depth 1
// gives the root with its items, each with an empty child list.
GVariant* DbusMenu::layout(int32_t id, int32_t depth, const char* const* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0 && depth != 0) {
    for (size_t i = 1; i <= menu_.items.size(); ++i) {
      g_variant_builder_add(&children, "v",
                            layout(static_cast<int32_t>(i), depth > 0 ? depth - 1 : -1, names));
    }
  }
  // The floating a{sv} from properties is consumed by @, and passing &children ends the av
  // builder.
  return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

// Ignores the root, unknown ids, any item that isn't normal, and disabled items. Only enabled
// normal items reach on_click_, which gets the item's id string rather than its position.
void DbusMenu::clicked(int32_t id) {
  if (id <= 0 || !known(id)) return;
  const MenuItem& item = menu_.items[size_t(id) - 1];
  if (item.kind != MenuItem::Kind::normal || !item.enabled) return;
  if (on_click_) on_click_(item.id);
}

void DbusMenu::get_layout(DbusMenu* self, GVariant* params, GDBusMethodInvocation* invocation) {
  gint32 parent = 0, depth = 0;
  g_autofree const char** names = nullptr;
  // ^a&s gives a null-terminated array of pointers into params; g_autofree frees only the array,
  // not the strings.
  g_variant_get(params, "(ii^a&s)", &parent, &depth, &names);
  if (!self->known(parent)) {
    g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.UnknownId",
                                               "no such menu item");
    return;
  }
  g_dbus_method_invocation_return_value(
      invocation,
      g_variant_new("(u@(ia{sv}av))", self->revision_, self->layout(parent, depth, names)));
}

void DbusMenu::get_group_properties(DbusMenu* self, GVariant* params,
                                    GDBusMethodInvocation* invocation) {
  g_autoptr(GVariant) ids = nullptr;
  g_autofree const char** names = nullptr;
  // @ai keeps the ids as a variant so they can be read as one fixed array.
  g_variant_get(params, "(@ai^a&s)", &ids, &names);
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
  gsize count = 0;
  auto* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
  // An empty id list returns every item, root included (ids 0..n). Otherwise unknown ids are
  // skipped without failing the call.
  if (count == 0) {
    for (size_t i = 0; i <= self->menu_.items.size(); ++i) {
      g_variant_builder_add(&out, "(i@a{sv})", gint32(i), self->properties(gint32(i), names));
    }
  }
  for (gsize i = 0; i < count; ++i) {
    if (self->known(list[i])) {
      g_variant_builder_add(&out, "(i@a{sv})", list[i], self->properties(list[i], names));
    }
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
}

void DbusMenu::get_property(DbusMenu* self, GVariant* params, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const char* property = nullptr;
  g_variant_get(params, "(i&s)", &id, &property);
  if (!self->known(id)) {
    g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.UnknownId",
                                               "no such menu item");
    return;
  }
  // A one-name list makes properties build only the asked property. A property the item lacks,
  // such as label on a separator, is then absent from the dict and gives UnknownProperty.
  const char* names[] = {property, nullptr};
  // Sinks the floating dict so g_autoptr owns and frees it.
  g_autoptr(GVariant) props = g_variant_ref_sink(self->properties(id, names));
  g_autoptr(GVariant) value = g_variant_lookup_value(props, property, nullptr);
  if (!value) {
    g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.UnknownProperty",
                                               "no such property");
    return;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

void DbusMenu::event(DbusMenu* self, GVariant* params, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const char* event = nullptr;
  g_autoptr(GVariant) detail = nullptr;
  guint32 timestamp = 0;
  g_variant_get(params, "(i&svu)", &id, &event, &detail, &timestamp);
  // Replies before calling clicked, so the caller's answer does not wait on on_click_. Events
  // other than "clicked" are accepted and ignored, and an unknown id is ignored rather than
  // reported.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (g_strcmp0(event, "clicked") == 0) self->clicked(id);
}

void DbusMenu::event_group(DbusMenu* self, GVariant* params, GDBusMethodInvocation* invocation) {
  g_autoptr(GVariantIter) events = nullptr;
  g_variant_get(params, "(a(isvu))", &events);
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  std::vector<gint32> clicked;
  gint32 id = 0;
  const char* event = nullptr;
  GVariant* detail = nullptr;
  guint32 timestamp = 0;
  // Each detail from the iterator is a new reference and is unreffed at once. Unknown ids go into
  // idErrors; clicks are collected and run only after the reply, in the order received.
  while (g_variant_iter_next(events, "(i&svu)", &id, &event, &detail, &timestamp)) {
    g_variant_unref(detail);
    if (!self->known(id)) {
      g_variant_builder_add(&errors, "i", id);
    } else if (g_strcmp0(event, "clicked") == 0) {
      clicked.push_back(id);
    }
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  for (gint32 item : clicked) self->clicked(item);
}

// Answers false for any id without checking it, and AboutToShowGroup likewise returns two empty
// lists: no updates needed, no id errors.
void DbusMenu::about_to_show(DbusMenu*, GVariant*, GDBusMethodInvocation* invocation) {
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

void DbusMenu::about_to_show_group(DbusMenu*, GVariant*, GDBusMethodInvocation* invocation) {
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
}

void DbusMenu::on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  using Method = void (*)(DbusMenu*, GVariant*, GDBusMethodInvocation*);
  // Handlers are looked up by method name; the static_assert rejects a duplicate name at compile
  // time.
  static constexpr NamedHandler<Method> kMethods[] = {
      {"GetLayout", get_layout},
      {"GetGroupProperties", get_group_properties},
      {"GetProperty", get_property},
      {"Event", event},
      {"EventGroup", event_group},
      {"AboutToShow", about_to_show},
      {"AboutToShowGroup", about_to_show_group},
  };
  static_assert(names_are_unique(kMethods));
  const Method* handler = find_handler<kMethods>(method);
  // Names not in the table get the standard UnknownMethod error.
  if (!handler) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
    return;
  }
  (*handler)(static_cast<DbusMenu*>(data), params, invocation);
}

// The values are fixed: version 3, left-to-right text, normal status and no icon theme paths. Any
// other name sets UNKNOWN_PROPERTY and returns null, which GDBus sends back as the error.
GVariant* DbusMenu::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                    const char* property, GError** error, gpointer) {
  std::string_view name(property);
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace kestrel::tray

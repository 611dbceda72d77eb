// The tray icon on a private session bus, seen from a StatusNotifierWatcher
// and a menu host of the test's own (a second connection, like a panel).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/testing/private_bus_connection.h"
#include "framework/tray/tray_icon.h"

namespace kestrel {
namespace {

using testing::connect_private;

// Runs the default main context until `done` holds (the test fails if that
// never happens within a generous bound).
void spin_until(const std::function<bool()>& done) {
  // A 30-second deadline on the monotonic clock, so a condition that never holds fails the test
  // instead of hanging it.
  gint64 give_up = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < give_up) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(done());
}

// A minimal org.kde.StatusNotifierWatcher: records who registered.
class TestWatcher {
 public:
  // A separate private connection, so the item sees the watcher as another peer, as it would a
  // panel.
  TestWatcher() : connection_(connect_private()) {
    static const char* xml = R"XML(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
      </interface></node>)XML";
    g_autoptr(GDBusNodeInfo) info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer self) {
          const char* service = nullptr;
          g_variant_get(params, "(&s)", &service);
          // The borrowed string is copied into a std::string before the message that holds it is
          // freed.
          static_cast<TestWatcher*>(self)->registered.push_back(service);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    registration_ =
        g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher",
                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
    // Owning this name is what fires the item's name watch and makes it call
    // RegisterStatusNotifierItem.
    owner_ = g_bus_own_name_on_connection(
        connection_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer self) {
          static_cast<TestWatcher*>(self)->owned = true;
        },
        nullptr, this, nullptr);
    // Waits until the name is held, so items built afterwards find the watcher at once.
    spin_until([this] { return owned; });
  }
  ~TestWatcher() {
    // The name is released and the object unregistered before the connection is closed and freed.
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  // Calls a method of the registered item and returns its reply. Async with
  // the loop spinning: the item answers on this thread's main context.
  GVariant* call(const std::string& service, const char* path, const char* interface,
                 const char* method, GVariant* params, const char* reply_type) {
    struct Outcome {
      bool done = false;
      GVariant* reply = nullptr;
      GError* error = nullptr;
    } outcome;
    g_dbus_connection_call(
        connection_, service.c_str(), path, interface, method, params,
        reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // The Outcome lives on the caller's stack frame, which spin_until keeps alive until the
          // callback has set done.
          auto* out = static_cast<Outcome*>(data);
          out->reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &out->error);
          out->done = true;
        },
        &outcome);
    spin_until([&] { return outcome.done; });
    // A failed call records a test failure but still returns, with a null reply.
    EXPECT_TRUE(outcome.reply) << (outcome.error ? outcome.error->message : "");
    g_clear_error(&outcome.error);
    return outcome.reply;
  }

  GVariant* property(const std::string& service, const char* name) {
    // Properties.Get wraps the value in (v); the unwrapped value is returned owned by the caller.
    g_autoptr(GVariant) reply =
        call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    return value;
  }

  std::vector<std::string> registered;
  bool owned = false;

 private:
  GDBusConnection* connection_;
  guint registration_ = 0;
  guint owner_ = 0;
};

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autoptr(GError) error = nullptr;
    // The shared session bus; each test drops its reference in TearDown.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_TRUE(bus_) << (error ? error->message : "");
  }
  void TearDown() override { g_clear_object(&bus_); }

  TrayIconBuilder builder() {
    // A 2x1 RGBA image, smaller than every panel size, so it reaches IconPixmap unscaled.
    const Image image = Image::owning({0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xdd}, 2, 1);
    // The separator and the disabled item let the click test check that only "open" and "quit"
    // give menu events.
    Menu menu{{MenuItem::normal("open", "Open Mirel_Hub"), MenuItem::separator(),
               MenuItem::normal("off", "Disabled", false), MenuItem::normal("quit", "Quit")}};
    TrayIconBuilder b("main-tray");
    // show_menu_on_left_click(true) is set, yet the first test expects ItemIsMenu to read false.
    b.icon(image).menu(menu).title("Mirelhub Desktop").show_menu_on_left_click(true);
    // The first test expects this identifier back as both Id and IconName.
    b.application_id("com.mirelhub.desktop");
    b.on_tray_icon_event([this](const TrayIcon& icon, const TrayIconEvent& event) {
      EXPECT_EQ(icon.id(), "main-tray");
      icon_events.push_back(event);
    });
    b.on_menu_event(
        [this](const AppHandle&, const MenuEvent& event) { menu_events.push_back(event.id); });
    return b;
  }

  GDBusConnection* bus_ = nullptr;
  std::vector<TrayIconEvent> icon_events;
  std::vector<std::string> menu_events;
};

TEST_F(TrayTest, RegistersWithTheWatcherAndShowsItsProperties) {
  TestWatcher watcher;
  auto icon = builder().build_on(bus_, AppHandle(nullptr));
  ASSERT_TRUE(icon.ok()) << icon.error();
  spin_until([&] { return !watcher.registered.empty(); });
  // Exactly one registration, carrying the item's own bus name.
  ASSERT_EQ(watcher.registered, std::vector<std::string>{icon->bus_name()});
  const std::string service = watcher.registered[0];

  struct Case {
    const char* name;
    const char* text;
  };
  // Expected values are g_variant_print output with type annotations.
  for (const Case& c : std::vector<Case>{{"Title", "'Mirelhub Desktop'"},
                                         {"Id", "'com.mirelhub.desktop'"},
                                         {"IconName", "'com.mirelhub.desktop'"},
                                         {"ToolTip", "('', @a(iiay) [], 'Mirelhub Desktop', '')"},
                                         {"Status", "'Active'"},
                                         {"Category", "'ApplicationStatus'"},
                                         {"ItemIsMenu", "false"},
                                         {"Menu", "objectpath '/MenuBar'"}}) {
    g_autoptr(GVariant) value = watcher.property(service, c.name);
    g_autofree char* text = g_variant_print(value, TRUE);
    EXPECT_STREQ(text, c.text) << c.name;
  }
  // ARGB32, network byte order; an image smaller than every panel size as it is.
  g_autoptr(GVariant) pixmap = watcher.property(service, "IconPixmap");
  g_autofree char* text = g_variant_print(pixmap, FALSE);
  // Each RGBA pixel comes back as ARGB: bytes 0x11 0x22 0x33 0x44 become 0x44, 0x11, 0x22, 0x33.
  EXPECT_STREQ(text, "[(2, 1, [0x44, 0x11, 0x22, 0x33, 0xdd, 0xaa, 0xbb, 0xcc])]");
  EXPECT_EQ(icon->id(), "main-tray");
}

// A large tray image reaches hosts at the sizes panels draw, not at its own
// size. The image: 196 opaque red columns, then transparent green ones; the
// output column that straddles the edge is part-transparent and still red.
TEST_F(TrayTest, IconPixmapHoldsThePanelSizesOfALargeImage) {
  // 196 = 6*32 + 4, so at size 16 output column 6 covers 4 red and 28 transparent source columns.
  constexpr uint32_t kSide = 512, kRedColumns = 196;
  std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
      bool red = x < kRedColumns;
      p[0] = red ? 255 : 0;
      p[1] = red ? 0 : 255;
      p[2] = 0;
      p[3] = red ? 255 : 0;
    }
  }
  TestWatcher watcher;
  auto icon = builder()
                  .icon(Image::owning(std::move(rgba), kSide, kSide))
                  .build_on(bus_, AppHandle(nullptr));
  ASSERT_TRUE(icon.ok()) << icon.error();
  spin_until([&] { return !watcher.registered.empty(); });
  g_autoptr(GVariant) pixmap = watcher.property(watcher.registered[0], "IconPixmap");
  ASSERT_TRUE(g_variant_is_of_type(pixmap, G_VARIANT_TYPE("a(iiay)")));
  // 16² + 22² + 24² + 32² + 48² + 64² pixels of four bytes, and little else.
  EXPECT_LT(g_variant_get_size(pixmap), 36 * 1024u);

  std::vector<int> sizes;
  for (gsize i = 0; i < g_variant_n_children(pixmap); ++i) {
    gint32 width = 0, height = 0;
    g_autoptr(GVariant) bytes = nullptr;
    // @ay keeps the bytes as a variant, read below as a fixed array.
    g_variant_get_child(pixmap, i, "(ii@ay)", &width, &height, &bytes);
    sizes.push_back(width);
    EXPECT_EQ(height, width);
    gsize length = 0;
    const auto* argb = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &length, 1));
    ASSERT_EQ(length, size_t(width) * height * 4) << width;
    auto pixel = [&](int x) {
      // Samples the middle row of each size.
      const uint8_t* p = argb + (size_t(height / 2) * width + x) * 4;
      return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // At size 16 this is 196*16/512 = 6, the column that averages to alpha 32 while red stays 255.
    const int edge = int(kRedColumns * width / kSide);
    // ARGB, so the leftmost column is opaque pure red.
    EXPECT_EQ(pixel(0), (std::vector<int>{255, 255, 0, 0})) << width;
    // The rightmost column is fully transparent; its alpha byte is 0.
    EXPECT_EQ(pixel(width - 1)[0], 0) << width;
    const auto straddling = pixel(edge);
    EXPECT_GT(straddling[0], 0) << width;
    EXPECT_LT(straddling[0], 255) << width;
    EXPECT_EQ((std::vector<int>{straddling[1], straddling[2], straddling[3]}),
              (std::vector<int>{255, 0, 0}))
        << "colour at the edge of size " << width;
  }
  // One entry per panel size, in kIconSizes order, since all are below 512.
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64}));
}

TEST_F(TrayTest, MenuLayoutReadsBackOverDbusmenu) {
  TestWatcher watcher;
  auto icon = builder().build_on(bus_, AppHandle(nullptr));
  ASSERT_TRUE(icon.ok()) << icon.error();
  spin_until([&] { return !watcher.registered.empty(); });
  // A NULL-terminated empty list asks for every property.
  const char* all_properties[] = {nullptr};
  g_autoptr(GVariant) reply =
      watcher.call(watcher.registered[0], "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                   g_variant_new("(ii^as)", 0, -1, all_properties), "(u(ia{sv}av))");
  guint32 revision = 0;
  g_autoptr(GVariant) layout = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  g_autoptr(GVariant) children = g_variant_get_child_value(layout, 2);
  ASSERT_EQ(g_variant_n_children(children), 4u);

  // Ids run 1 to 4 in menu order; the underscore in the first item's text reads back doubled.
  const std::vector<std::string> expected = {
      "(1, {'label': <'Open Mirel__Hub'>, 'enabled': <true>, 'visible': <true>}, @av [])",
      "(2, {'type': <'separator'>, 'visible': <true>}, @av [])",
      "(3, {'label': <'Disabled'>, 'enabled': <false>, 'visible': <true>}, @av [])",
      "(4, {'label': <'Quit'>, 'enabled': <true>, 'visible': <true>}, @av [])"};
  for (size_t i = 0; i < expected.size(); ++i) {
    g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
    g_autoptr(GVariant) child = g_variant_get_variant(boxed);
    g_autofree char* text = g_variant_print(child, TRUE);
    EXPECT_EQ(text, expected[i]);
  }
}

TEST_F(TrayTest, ActivateAndMenuClicksReachTheHandlers) {
  TestWatcher watcher;
  auto icon = builder().build_on(bus_, AppHandle(nullptr));
  ASSERT_TRUE(icon.ok()) << icon.error();
  spin_until([&] { return !watcher.registered.empty(); });
  const std::string service = watcher.registered[0];
  auto item_call = [&](const char* method, GVariant* params) {
    [[maybe_unused]] g_autoptr(GVariant) reply = watcher.call(
        service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method, params, nullptr);
  };
  // Activate reports the left button with its coordinates; ContextMenu reports the right button.
  item_call("Activate", g_variant_new("(ii)", 5, 7));
  item_call("ContextMenu", g_variant_new("(ii)", 1, 2));
  // The handlers run after the replies are sent, so the test spins until both events arrive.
  spin_until([&] { return icon_events.size() == 2; });
  EXPECT_EQ(icon_events[0].kind, TrayIconEvent::Kind::click);
  EXPECT_EQ(icon_events[0].button, TrayIconEvent::Button::left);
  EXPECT_EQ(icon_events[0].button_state, TrayIconEvent::ButtonState::up);
  EXPECT_EQ(icon_events[0].position.x, 5);
  EXPECT_EQ(icon_events[0].position.y, 7);
  EXPECT_EQ(icon_events[1].button, TrayIconEvent::Button::right);

  // The separator and the disabled item give nothing; messages keep their order.
  for (int id : {2, 3, 1, 4}) {
    [[maybe_unused]] g_autoptr(GVariant) reply =
        watcher.call(service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr);
  }
  // Only the two enabled items produce events, in the order they were sent.
  spin_until([&] { return menu_events.size() == 2; });
  EXPECT_EQ(menu_events, (std::vector<std::string>{"open", "quit"}));
}

TEST_F(TrayTest, BuildsWithoutWatcherAndRegistersWhenOneAppears) {
  // Built while no watcher owns the name, so there is nothing to register with yet.
  auto icon = builder().build_on(bus_, AppHandle(nullptr));
  ASSERT_TRUE(icon.ok()) << icon.error();
  // The watcher's appearance fires the item's name watch, which registers it then.
  TestWatcher watcher;
  spin_until([&] { return !watcher.registered.empty(); });
  EXPECT_EQ(watcher.registered[0], icon->bus_name());
}

// The connection the item lives on closes (the bus dropped it): the item
// comes back on a new connection of its own, registered, exported and
// answering as before.
TEST_F(TrayTest, RegistersAgainWhenItsConnectionCloses) {
  TestWatcher watcher;
  // A connection of the test's own, which it can close without affecting the shared bus.
  GDBusConnection* first = connect_private();
  ASSERT_TRUE(first);
  const std::string first_owner = g_dbus_connection_get_unique_name(first);
  auto icon = builder().build_on(first, AppHandle(nullptr));
  ASSERT_TRUE(icon.ok()) << icon.error();
  spin_until([&] { return watcher.registered.size() == 1; });

  // Closing emits "closed", so the item detaches and opens a session connection of its own.
  g_dbus_connection_close_sync(first, nullptr, nullptr);
  g_object_unref(first);
  // The second registration comes from the new connection.
  spin_until([&] { return watcher.registered.size() == 2; });
  EXPECT_EQ(watcher.registered[1], icon->bus_name());

  g_autoptr(GVariant) owner =
      watcher.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "GetNameOwner", g_variant_new("(s)", icon->bus_name().c_str()), "(s)");
  const char* owner_name = nullptr;
  g_variant_get(owner, "(&s)", &owner_name);
  // The same bus name now belongs to a different connection.
  EXPECT_NE(owner_name, first_owner);

  // Properties, methods and the menu all answer on the new connection.
  g_autoptr(GVariant) title = watcher.property(icon->bus_name(), "Title");
  EXPECT_STREQ(g_variant_get_string(title, nullptr), "Mirelhub Desktop");
  [[maybe_unused]] g_autoptr(GVariant) activated =
      watcher.call(icon->bus_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                   "Activate", g_variant_new("(ii)", 1, 1), nullptr);
  spin_until([&] { return icon_events.size() == 1; });
  [[maybe_unused]] g_autoptr(GVariant) clicked =
      watcher.call(icon->bus_name(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                   g_variant_new("(isvu)", 4, "clicked", g_variant_new_int32(0), 0u), nullptr);
  spin_until([&] { return menu_events.size() == 1; });
  EXPECT_EQ(menu_events[0], "quit");
}

}  // namespace
}  // namespace kestrel

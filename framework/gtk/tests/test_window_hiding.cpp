// Hiding a window on desktops with and without a tray: the tray host
// followed on a private session bus, a real GtkWindow on Xvfb. Without a
// window manager a minimised window stays mapped, so "minimised instead of
// hidden" shows here as a window that stays visible (the integration suite
// hears the minimise request itself).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>

#include "framework/gtk/tray_host_presence.h"
#include "framework/gtk/window_hiding.h"
#include "framework/testing/fake_tray_watcher.h"

namespace kestrel::gtk {
namespace {

using testing::FakeTrayWatcher;
using testing::spin_until;

void spin_for(int ms) {
  gint64 until = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
}

class WindowHidingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Drawn on the CPU, as the program draws where there is no GPU (Xvfb):
    // GL here would be Mesa's software rasteriser and its JIT.
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    ASSERT_TRUE(gtk_init_check());
  }

  void SetUp() override {
    presence_ = std::make_shared<TrayHostPresence>();
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window_, 200, 100);
    gtk_window_present(window_);
    hiding_ = std::make_unique<WindowHiding>(window_, presence_, [this] { ++quits_; });
    spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); });
  }

  void TearDown() override {
    hiding_.reset();
    gtk_window_destroy(window_);
  }

  bool visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
  void show() {
    gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
    hiding_->shown();
  }
  void wait_host(bool registered) {
    spin_until([&] { return presence_->host_registered() == registered; });
  }
  void wait_visible() {
    spin_until([&] { return visible(); });
  }

  std::shared_ptr<TrayHostPresence> presence_;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<WindowHiding> hiding_;
  int quits_ = 0;
};

constexpr auto kClose = WindowHiding::Reason::close_request;

TEST_F(WindowHidingTest, MinimisesWithoutAHostHidesWithOne) {
  // No watcher on the bus.
  spin_for(300);
  hiding_->hide();
  spin_for(100);
  EXPECT_TRUE(visible()) << "hidden with no watcher";

  FakeTrayWatcher watcher(/*host=*/false);
  spin_for(300);
  EXPECT_FALSE(presence_->host_registered());
  hiding_->hide();
  spin_for(100);
  EXPECT_TRUE(visible()) << "hidden with a watcher that has no host";

  watcher.set_host(true);
  wait_host(true);
  hiding_->hide();
  EXPECT_FALSE(visible()) << "kept visible with a host";
}

TEST_F(WindowHidingTest, HiddenWindowComesBackWhenTheTrayGoesAway) {
  FakeTrayWatcher watcher(/*host=*/true);
  wait_host(true);

  // The host leaves with PropertiesChanged.
  hiding_->hide();
  ASSERT_FALSE(visible());
  watcher.set_host(false);
  wait_visible();

  // The watcher leaves the bus.
  watcher.set_host(true);
  wait_host(true);
  hiding_->hide();
  ASSERT_FALSE(visible());
  watcher.release();
  wait_visible();

  // The host leaves without a word: found out when the window is hidden.
  watcher.own();
  wait_host(true);
  watcher.set_host(false, /*announce=*/false);
  hiding_->hide();
  wait_visible();
  EXPECT_FALSE(presence_->host_registered());

  // The watcher's property is read again when it comes back.
  watcher.release();
  wait_host(false);
  watcher.set_host(true, /*announce=*/false);
  watcher.own();
  wait_host(true);
}

TEST_F(WindowHidingTest, OnlyTheWatcherCanAnnounceAHostAndOnlyHiddenWindowsComeBack) {
  FakeTrayWatcher watcher(/*host=*/false);
  spin_for(300);
  FakeTrayWatcher::forge_host_registered();
  spin_for(300);
  EXPECT_FALSE(presence_->host_registered()) << "a host claimed by another client";

  // A window hidden by other means than hide() stays hidden.
  watcher.set_host(true);
  wait_host(true);
  gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
  watcher.set_host(false);
  wait_host(false);
  spin_for(100);
  EXPECT_FALSE(visible());

  // So does one shown again before the host left.
  show();
  watcher.set_host(true);
  wait_host(true);
  hiding_->hide();
  show();
  watcher.set_host(false);
  wait_host(false);
  EXPECT_TRUE(visible());
}

// A close answered by hiding ends the program while there is no tray to
// come back from, and hides the window while there is one.
TEST_F(WindowHidingTest, CloseToHideQuitsOnlyWithoutATray) {
  spin_for(300);
  ASSERT_TRUE(presence_->known());
  hiding_->hide(kClose);
  EXPECT_EQ(quits_, 1) << "no watcher";

  FakeTrayWatcher watcher(/*host=*/false);
  spin_for(300);
  hiding_->hide(kClose);
  EXPECT_EQ(quits_, 2) << "a watcher without a host";

  watcher.set_host(true);
  wait_host(true);
  hiding_->hide(kClose);
  EXPECT_FALSE(visible());
  EXPECT_EQ(quits_, 2) << "a host";

  // Hidden when the host leaves: back, minimised; the next close quits.
  watcher.set_host(false);
  wait_visible();
  EXPECT_EQ(quits_, 2);
  hiding_->hide(kClose);
  EXPECT_EQ(quits_, 3) << "the host gone";
  EXPECT_TRUE(visible());
}

// Before the first answer nothing is known: a close waits for the answer.
TEST_F(WindowHidingTest, CloseBeforeTheFirstAnswerWaitsForIt) {
  struct Case {
    bool host;
    bool hidden;
    int quits;
  };
  for (const Case& c : {Case{true, true, 0}, Case{false, false, 1}}) {
    FakeTrayWatcher watcher(c.host);
    auto presence = std::make_shared<TrayHostPresence>();
    int quits = 0;
    WindowHiding hiding(window_, presence, [&] { ++quits; });
    ASSERT_FALSE(presence->known());
    hiding.hide(kClose);
    EXPECT_TRUE(visible()) << "acted before the answer";
    EXPECT_EQ(quits, 0) << "quit before the answer";
    spin_until([&] { return presence->known(); });
    spin_for(100);
    EXPECT_EQ(!visible(), c.hidden) << "host " << c.host;
    EXPECT_EQ(quits, c.quits) << "host " << c.host;
    show();
  }
}

}  // namespace
}  // namespace kestrel::gtk

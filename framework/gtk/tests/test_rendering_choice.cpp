// The rendering choice: which renderers count as software, the path for each
// offer, and the rule that variables the user set are never changed.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "framework/gtk/rendering_choice.h"

namespace kestrel::gtk {
namespace {

// The software rows and the GPU rows overlap in wording. "LLVM" appears in the Radeon string and
// "Mesa" in the Intel one, and virgl names a hardware GPU inside its parentheses. So neither word
// alone can decide the answer.
TEST(RenderingChoice, TellsSoftwareRasterisersFromGpus) {
  struct Case {
    const char* renderer;
    bool software;
  };
  for (const Case& c : {
           Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
           Case{"softpipe", true},
           Case{"Mesa X11 swrast", true},
           Case{"SwiftShader Device (Subzero) (0x0000C0DE)", true},
           Case{"Software Rasterizer", true},
           Case{"AMD Radeon RX 6700 XT (navi22, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
           Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
           Case{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
           Case{"virgl (Intel(R) Iris(R) Xe Graphics)", false},
       }) {
    // The renderer string is streamed so that a failure names the row.
    EXPECT_EQ(is_software_gl_renderer(c.renderer), c.software) << c.renderer;
  }
}

// An offer is built as {render_node, gl_renderer}. Without a render node the path is cpu whatever
// the renderer says. With a node, a software renderer gives cpu, a hardware one gives gpu, and an
// unknown renderer keeps gpu.
TEST(RenderingChoice, DrawsOnTheCpuWithoutARealGpu) {
  struct Case {
    GraphicsOffer offer;
    RenderingPath path;
  };
  for (const Case& c : {
           Case{{false, std::nullopt}, RenderingPath::cpu},
           Case{{false, "llvmpipe (LLVM 15.0.6, 256 bits)"}, RenderingPath::cpu},
           Case{{true, std::nullopt}, RenderingPath::gpu},  // GTK could not say: keep its default
           Case{{true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, RenderingPath::cpu},
           Case{{true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, RenderingPath::gpu},
       }) {
    // Both parts of the offer are printed, with "(none)" standing in for a missing renderer.
    EXPECT_EQ(choose_rendering_path(c.offer), c.path)
        << c.offer.render_node << " " << c.offer.gl_renderer.value_or("(none)");
  }
}

TEST(RenderingChoice, ReadsTheRendererOfGtksGl) {
  // Without a display this is a failure, not a skip.
  ASSERT_TRUE(gtk_init_check()) << "needs a display";
  // Xvfb has no GPU: whatever GL GTK gets there is a software one.
  const std::optional<std::string> renderer = read_gl_renderer();
  // A display whose GTK has no GL at all proves nothing about the classifier, so the test skips.
  if (!renderer) GTEST_SKIP() << "GTK has no GL on this display";
  EXPECT_TRUE(is_software_gl_renderer(*renderer)) << *renderer;
}

// Saves the variables the choice reads or writes and puts them back.
class RenderingEnvironment : public ::testing::Test {
 protected:
  // The index of each name here is its slot in saved_.
  static constexpr std::array<const char*, 3> kNames = {
      "GSK_RENDERER", "WEBKIT_FORCE_COMPOSITING_MODE", "WEBKIT_DISABLE_COMPOSITING_MODE"};

  void SetUp() override {
    // With a render node the choice depends on GTK's GL, while the tests below expect the cpu
    // path.
    if (has_render_node()) GTEST_SKIP() << "a render node is there: the choice waits for GTK";
    for (size_t i = 0; i < kNames.size(); ++i) {
      const char* value = g_getenv(kNames[i]);
      // Each variable is saved, or recorded as absent, and then unset, so each test starts with
      // none of the three set.
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
      g_unsetenv(kNames[i]);
    }
  }
  // Restores each variable as SetUp found it: set again to the saved value, or unset if it was
  // absent.
  void TearDown() override {
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (saved_[i]) {
        g_setenv(kNames[i], saved_[i]->c_str(), TRUE);
      } else {
        g_unsetenv(kNames[i]);
      }
    }
  }

  // Returns "(unset)" for a missing variable, so the comparison prints a readable value.
  static std::string value_of(const char* name) {
    const char* value = g_getenv(name);
    return value ? value : "(unset)";
  }

 private:
  std::array<std::optional<std::string>, kNames.size()> saved_;
};

TEST_F(RenderingEnvironment, GivesGtkItsCairoRendererUnlessTheUserChoseOne) {
  // The cast makes the list's element type const char*, so the nullptr case (no user choice) can
  // sit beside the strings.
  for (const char* user_choice : {static_cast<const char*>(nullptr), "ngl", "vulkan"}) {
    if (user_choice) g_setenv("GSK_RENDERER", user_choice, TRUE);
    // before_toolkit_start comes first and after_toolkit_start second, as a program would call
    // them around starting GTK.
    RenderingChoice choice = RenderingChoice::before_toolkit_start();
    choice.after_toolkit_start();
    EXPECT_EQ(choice.path(), RenderingPath::cpu);
    // When the user set nothing, the choice writes "cairo". When the user set "ngl" or "vulkan",
    // that value must remain.
    EXPECT_EQ(value_of("GSK_RENDERER"), user_choice ? user_choice : "cairo");
    // Cleared so the next iteration starts unset.
    g_unsetenv("GSK_RENDERER");
  }
}

TEST_F(RenderingEnvironment, TurnsWebKitAccelerationOffUnlessTheUserChose) {
  struct Case {
    const char* variable;  // a compositing variable the user set, or none
    WebKitHardwareAccelerationPolicy expected;
  };
  // A display is needed because WebKitSettings are created here.
  ASSERT_TRUE(gtk_init_check()) << "WebKit settings need a display";
  // A fresh settings object gives WebKit's own policy, which the cases with a user-set variable
  // expect to see left alone.
  g_autoptr(WebKitSettings) defaults = webkit_settings_new();
  const WebKitHardwareAccelerationPolicy webkit_default =
      webkit_settings_get_hardware_acceleration_policy(defaults);
  for (const Case& c : {Case{nullptr, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
                        Case{"WEBKIT_FORCE_COMPOSITING_MODE", webkit_default},
                        Case{"WEBKIT_DISABLE_COMPOSITING_MODE", webkit_default}}) {
    // Any value counts as the user's choice; "1" is used here.
    if (c.variable) g_setenv(c.variable, "1", TRUE);
    // A new settings object each iteration, so one case's policy cannot carry into the next.
    g_autoptr(WebKitSettings) settings = webkit_settings_new();
    RenderingChoice::before_toolkit_start().apply(settings);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), c.expected)
        << (c.variable ? c.variable : "no variable");
    if (c.variable) g_unsetenv(c.variable);
  }
}

}  // namespace
}  // namespace kestrel::gtk

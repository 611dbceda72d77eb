/*
 * Picks GPU or CPU drawing in two passes around GTK start-up. Before gtk_init() it only looks for
 * a /dev/dri render node. After gtk_init(), and only where a node exists, it makes a GDK GL
 * context, reads GL_RENDERER and matches the name case-insensitively against known software
 * rasterisers. Each time the CPU path is chosen, GSK_RENDERER=cairo is set without overwriting a
 * user value. apply() then turns WebKit acceleration off per web view on that path.
 * RenderingChoice carries path_ and render_node_ from the first pass to the second, so
 * before_toolkit_start() must come first.
 */
#include "framework/gtk/rendering_choice.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace kestrel::gtk {
namespace {

// Only presence counts: a variable set to an empty string still counts as set.
bool is_set(const char* name) { return g_getenv(name) != nullptr; }

// The FALSE overwrite flag keeps a GSK_RENDERER the user exported, so calling this in both passes
// changes nothing the second time.
void use_cairo_renderer() {
  // GSK reads it when the first window is realised, after gtk_init().
  g_setenv("GSK_RENDERER", "cairo", FALSE);
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter keeps std::tolower defined for bytes above 127; for example
  // "SwiftShader Device" becomes "swiftshader device".
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

bool is_software_gl_renderer(std::string_view gl_renderer) {
  static constexpr std::array<std::string_view, 5> kSoftware = {
      "llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer"};
  const std::string name = lower(gl_renderer);
  // A plain substring search: a name containing a listed word anywhere matches, and an empty name
  // matches none.
  return std::ranges::any_of(kSoftware,
                             [&](std::string_view s) { return name.find(s) != std::string::npos; });
}

RenderingPath choose_rendering_path(const GraphicsOffer& offer) {
  // The missing node is checked first and decides alone, whatever renderer was read; with a node
  // but no renderer read (nullopt), the result is gpu.
  if (!offer.render_node) return RenderingPath::cpu;
  if (offer.gl_renderer && is_software_gl_renderer(*offer.gl_renderer)) return RenderingPath::cpu;
  return RenderingPath::gpu;
}

std::optional<std::string> read_gl_renderer() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkGLContext) context = gdk_display_create_gl_context(display, &error);
  // No display, a context GDK cannot create, or a failed realise all give nullopt; g_autoptr frees
  // the context and error on every return.
  if (!context || !gdk_gl_context_realize(context, &error)) return std::nullopt;
  // glGetString needs a current context, which is cleared again once the string is copied.
  gdk_gl_context_make_current(context);
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::optional<std::string> renderer;
  if (name) renderer = name;
  gdk_gl_context_clear_current();
  return renderer;
}

bool has_render_node() {
  std::error_code error;
  // The error_code overload stops a missing /dev/dri from throwing: the loop then ends at once and
  // the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

RenderingChoice RenderingChoice::before_toolkit_start() {
  RenderingChoice choice;
  choice.render_node_ = has_render_node();
  // No renderer is known before gtk_init(), so the node alone decides here.
  choice.path_ = choose_rendering_path(GraphicsOffer{choice.render_node_, std::nullopt});
  if (choice.path_ == RenderingPath::cpu) use_cairo_renderer();
  return choice;
}

void RenderingChoice::after_toolkit_start() {
  if (!render_node_) return;
  // A renderer that cannot be read gives nullopt, which keeps the gpu path.
  path_ = choose_rendering_path(GraphicsOffer{true, read_gl_renderer()});
  if (path_ == RenderingPath::cpu) use_cairo_renderer();
}

void RenderingChoice::apply(WebKitSettings* settings) const {
  if (path_ != RenderingPath::cpu) return;
  // Either WebKit variable means the user chose compositing, so the policy is left alone.
  if (is_set("WEBKIT_FORCE_COMPOSITING_MODE") || is_set("WEBKIT_DISABLE_COMPOSITING_MODE")) return;
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace kestrel::gtk

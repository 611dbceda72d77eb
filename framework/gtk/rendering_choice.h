// How the windows draw, chosen from what the machine offers.
//
// On a machine whose only OpenGL is Mesa's software renderer (no GPU, a
// virtual machine without 3D, a headless X server), GPU-style drawing runs
// the GPU's work on the CPU: GTK's GL renderer and WebKit's accelerated
// compositing then cost start-up time (GL set-up, shader compilation) and
// memory and buy nothing. There the windows draw on the CPU: GTK with its
// cairo renderer, WebKit without hardware acceleration. Where a real GPU is
// there, both keep their GPU defaults.
//
// Environment variables the user set are never changed: a variable is only
// set when it is unset. GTK's choice has to travel as GSK_RENDERER (GTK 4.8
// has no other way to pick a renderer); programs started from here inherit
// it, which on such a machine is what suits them too.
#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::gtk {

enum class RenderingPath { gpu, cpu };

// What the machine offers for drawing. The renderer name is only read where
// a render node exists (reading it costs a GL context; without a render node
// there is no GPU to find).
struct GraphicsOffer {
  bool render_node = false;                // a /dev/dri/renderD* node is there
  std::optional<std::string> gl_renderer;  // GL_RENDERER of GTK's GL, if read
};

// True for the software rasterisers: llvmpipe, softpipe, swrast, SwiftShader.
bool is_software_gl_renderer(std::string_view gl_renderer);

// The path for an offer: CPU without a render node or when the GL renderer
// is a software one, GPU otherwise.
RenderingPath choose_rendering_path(const GraphicsOffer& offer);

bool has_render_node();

// GL_RENDERER of a GL context of GTK's display (after gtk_init()), if GTK can
// make one.
std::optional<std::string> read_gl_renderer();

// Decides in two steps around gtk_init(), then configures each web view.
class RenderingChoice {
 public:
  // Before gtk_init(). Without a render node the CPU path is certain: GTK
  // gets its cairo renderer (GSK_RENDERER=cairo), unless the user chose one.
  static RenderingChoice before_toolkit_start();

  // Right after gtk_init(), before the first window is shown: with a render
  // node, reads the GL renderer GTK got and, when it is a software one, turns
  // to the CPU path (GSK_RENDERER=cairo, unless the user chose a renderer).
  void after_toolkit_start();

  // The WebKit side of the choice for one web view: no hardware acceleration
  // on the CPU path, unless the user set one of WebKit's compositing
  // variables.
  void apply(WebKitSettings* settings) const;

  RenderingPath path() const { return path_; }

 private:
  RenderingPath path_ = RenderingPath::gpu;
  bool render_node_ = false;
};

}  // namespace kestrel::gtk

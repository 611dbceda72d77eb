#include "framework/gtk/call_message_parts.h"

#include <string>
#include <string_view>
#include <utility>

#include "framework/core/loop_busy_mark.h"

namespace kestrel::gtk {
namespace {

// A well-formed string part ends in its one NUL; its text is what comes
// before. Whether that text is UTF-8 is left to the JSON reader, which takes
// nothing else.
std::string_view text_of_string_part(GVariant* part) {
  const auto* data = static_cast<const char*>(g_variant_get_data(part));
  const gsize size = g_variant_get_size(part);
  if (data == nullptr || size == 0 || data[size - 1] != '\0') return {};
  return std::string_view(data, size - 1);
}

// A string part laid over the text's own bytes. Text that is not UTF-8, or
// holds a NUL, is mended first (each bad byte becomes U+FFFD).
GVariant* string_part_of(std::string text) {
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
    gchar* mended = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    text = mended;
    g_free(mended);
  }
  auto* owned = new std::string(std::move(text));
  return g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, owned->c_str(), owned->size() + 1, TRUE,
      [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

}  // namespace

JsonArgumentText unread_json_part(GVariant* part, std::weak_ptr<LoopQueue> loop) {
  const std::string_view text = text_of_string_part(part);
  std::shared_ptr<const void> owner(g_variant_ref(part), [loop](const void* held) {
    auto* variant = static_cast<GVariant*>(const_cast<void*>(held));
    const auto queue = loop.lock();
    const auto release = [variant] {
      const LoopBusyMark busy("release", g_variant_get_size(variant));
      g_variant_unref(variant);
    };
    if (!queue || !queue->post(release)) g_variant_unref(variant);
  });
  return {std::move(owner), text};
}

GVariant* reply_parameters(uint64_t frame_id, uint64_t document_token, uint64_t call_id,
                           Reply reply) {
  GVariant* parts[] = {g_variant_new_uint64(frame_id), g_variant_new_uint64(document_token),
                       g_variant_new_uint64(call_id), g_variant_new_boolean(reply.ok),
                       string_part_of(std::move(reply.json))};
  GVariant* parameters = g_variant_ref_sink(g_variant_new_tuple(parts, G_N_ELEMENTS(parts)));
  // Lays the whole value out in one buffer now, here.
  g_variant_get_data(parameters);
  return parameters;
}

}  // namespace kestrel::gtk

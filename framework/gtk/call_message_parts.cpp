#include "framework/gtk/call_message_parts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/core/ipc_messages.h"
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

// Text that is not UTF-8, or holds a NUL, mended (each bad byte becomes
// U+FFFD); the answers this program gives are always well-formed.
std::string well_formed(std::string text) {
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return text;
  gchar* mended = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = mended;
  g_free(mended);
  return out;
}

// A string part laid over the text's own bytes.
GVariant* string_part_of(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, owned->c_str(), owned->size() + 1, TRUE,
      [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

// A sealed memory file holding `text`; nothing when one cannot be made.
std::optional<int> text_file_of(std::string_view text) {
  const int fd = memfd_create("kestrel-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::nullopt;
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      close(fd);
      return std::nullopt;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

}  // namespace

JsonArgumentText unread_json_part(GVariant* part, std::weak_ptr<LoopQueue> loop) {
  const std::string_view text = text_of_string_part(part);
  std::shared_ptr<const void> owner(g_variant_ref(part), [loop](const void* held) {
    // A task the queue drops unrun lets the part go where it is dropped.
    std::shared_ptr<GVariant> variant(static_cast<GVariant*>(const_cast<void*>(held)),
                                      g_variant_unref);
    const auto queue = loop.lock();
    if (!queue) return;
    queue->post([variant = std::move(variant)]() mutable {
      const LoopBusyMark busy("release", g_variant_get_size(variant.get()));
      variant.reset();
    });
  });
  return {std::move(owner), text};
}

WebKitUserMessage* ReadyAnswer::message() const {
  if (text_file) {
    return webkit_user_message_new_with_fd_list(ipc::kReplyMessage, parameters.get(),
                                                text_file.get());
  }
  return webkit_user_message_new(ipc::kReplyMessage, parameters.get());
}

ReadyAnswer ready_answer(uint64_t frame_id, uint64_t document_token, uint64_t call_id,
                         Reply reply) {
  std::string text = well_formed(std::move(reply.json));
  std::shared_ptr<GUnixFDList> text_file;
  if (text.size() >= ipc::kAnswerInFileBytes) {
    if (const auto fd = text_file_of(text)) {
      int fds[] = {*fd};
      text_file.reset(g_unix_fd_list_new_from_array(fds, 1), g_object_unref);
      text.clear();
    }
  }
  GVariant* parts[] = {g_variant_new_uint64(frame_id), g_variant_new_uint64(document_token),
                       g_variant_new_uint64(call_id), g_variant_new_boolean(reply.ok),
                       string_part_of(std::move(text))};
  std::shared_ptr<GVariant> parameters(
      g_variant_ref_sink(g_variant_new_tuple(parts, G_N_ELEMENTS(parts))), g_variant_unref);
  // Lays the whole value out in one buffer now, here.
  g_variant_get_data(parameters.get());
  return {std::move(parameters), std::move(text_file)};
}

}  // namespace kestrel::gtk

// The parts of page-call messages that the page sizes: argument text handed
// on unread and let go on the loop thread; answers laid out whole, large ones
// in a sealed memory file.
#include "framework/gtk/call_message_parts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "framework/core/ipc_messages.h"

namespace kestrel::gtk {
namespace {

std::string file_text(GUnixFDList* files) {
  const int fd = g_unix_fd_list_peek_fds(files, nullptr)[0];
  struct stat info {};
  EXPECT_EQ(fstat(fd, &info), 0);
  std::string text(static_cast<size_t>(info.st_size), '\0');
  EXPECT_EQ(pread(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  return text;
}

// An answer's text, from its parameters or its file.
std::string sent_text(const ReadyAnswer& answer) {
  GVariant* part = g_variant_get_child_value(answer.parameters.get(), 4);
  std::string text = g_variant_get_string(part, nullptr);
  g_variant_unref(part);
  if (answer.text_file) {
    EXPECT_EQ(text, "");
    return file_text(answer.text_file.get());
  }
  return text;
}

TEST(ReadyAnswer, TextsArriveWholeAndWellFormedLargeOnesInASealedFile) {
  struct Case {
    const char* name;
    std::string text;
    std::string sent;
    bool in_file;
  };
  const std::string large(ipc::kAnswerInFileBytes, 'a');
  const Case cases[] = {
      {"small", R"("caf\u00e9 é")", R"("caf\u00e9 é")", false},
      {"just below the file size", large.substr(1), large.substr(1), false},
      {"at the file size", large, large, true},
      {"malformed UTF-8", "\"a\xFF\"", "\"a\xEF\xBF\xBD\"", false},
      {"a NUL", std::string("\"a\0b\"", 5),
       "\"a\xEF\xBF\xBD"
       "b\"",
       false},
      {"large, malformed", large + "\xC3", large + "\xEF\xBF\xBD", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadyAnswer answer = ready_answer(7, 8, 9, Reply{true, c.text});
    EXPECT_EQ(answer.text_file != nullptr, c.in_file);
    EXPECT_EQ(sent_text(answer), c.sent);
    EXPECT_TRUE(g_variant_is_of_type(answer.parameters.get(), G_VARIANT_TYPE(ipc::kReplyType)));
    EXPECT_TRUE(g_variant_is_normal_form(answer.parameters.get()));
    if (answer.text_file) {
      const int fd = g_unix_fd_list_peek_fds(answer.text_file.get(), nullptr)[0];
      const int seals = fcntl(fd, F_GET_SEALS);
      EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW),
                F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW);
    }
  }
}

// The text stays in the message's bytes, and those are let go on the loop
// thread whichever thread lets the arguments go.
TEST(UnreadJsonPart, TextStaysInTheMessageUntilTheLoopLetsItGo) {
  GMainContext* context = g_main_context_new();
  auto queue = std::make_shared<LoopQueue>(context);
  std::atomic<bool> freed = false;
  static const char kText[] = R"({"payload":{"subject":"Hi"}})";
  GVariant* part = g_variant_ref_sink(g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, kText, sizeof kText, FALSE,
      [](gpointer flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &freed));

  JsonArgumentText text = unread_json_part(part, queue);
  g_variant_unref(part);
  EXPECT_EQ(text.text, std::string_view(kText));
  EXPECT_EQ(text.text.data(), kText);  // not copied
  std::thread([held = std::move(text)]() mutable { held = {}; }).join();
  EXPECT_FALSE(freed);
  while (!freed) g_main_context_iteration(context, TRUE);

  // A part that is no well-formed string reads as the empty text.
  static const char kCut[] = {'{', '}'};
  GVariant* cut = g_variant_ref_sink(
      g_variant_new_from_data(G_VARIANT_TYPE_STRING, kCut, sizeof kCut, FALSE, nullptr, nullptr));
  EXPECT_EQ(unread_json_part(cut, queue).text, "");
  g_variant_unref(cut);

  queue.reset();
  g_main_context_unref(context);
}

}  // namespace
}  // namespace kestrel::gtk

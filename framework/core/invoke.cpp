// Replies and the shared reply channel.
#include <atomic>
#include <mutex>

#include "framework/core/invoke.h"

namespace kestrel {

Reply Reply::success(const Json& value) { return {true, to_json_text(value)}; }

Reply Reply::success_text(std::string json_text) { return {true, std::move(json_text)}; }

Reply Reply::failure(std::string_view error_text) {
  return {false, to_json_text(Json(std::string(error_text)))};
}

// One call's channel. The first answer is handed to the sink; when the last
// copy goes away unanswered the call is rejected, so the page never waits
// forever on a promise.
struct ReplyChannel::State {
  explicit State(Sink s) : sink(std::move(s)) {}
  ~State() {
    if (!answered.exchange(true) && sink) sink(Reply::failure(kReplyDroppedText));
  }
  Sink sink;
  std::atomic<bool> answered{false};
};

ReplyChannel::ReplyChannel(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

void ReplyChannel::respond(Reply reply) const {
  if (!state_) return;
  if (state_->answered.exchange(true)) return;
  if (state_->sink) state_->sink(std::move(reply));
}

bool ReplyChannel::answered() const { return state_ && state_->answered.load(); }

}  // namespace kestrel

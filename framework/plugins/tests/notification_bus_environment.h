// One private session bus and one fake notification server (one that shows
// bodies) for a whole test program.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/testing/fake_notification_server.h"
#include "framework/testing/private_session_bus.h"

namespace kestrel::plugins::testing {

class NotificationBusEnvironment : public ::testing::Environment {
 public:
  // With `max_message_size`, the bus drops every connection that sends a
  // larger message (see PrivateSessionBus).
  explicit NotificationBusEnvironment(std::optional<size_t> max_message_size = std::nullopt)
      : max_message_size_(max_message_size) {}
  void SetUp() override {
    bus = std::make_unique<PrivateSessionBus>(max_message_size_);
    server =
        std::make_unique<FakeNotificationServer>(bus->address(), std::vector<std::string>{"body"});
  }
  void TearDown() override {
    server.reset();
    bus.reset();
  }
  static inline std::unique_ptr<PrivateSessionBus> bus;
  static inline std::unique_ptr<FakeNotificationServer> server;

 private:
  std::optional<size_t> max_message_size_;
};

}  // namespace kestrel::plugins::testing

// Notifications on a private session bus with a fake server: the time a
// caller spends handing one over while the server never answers (it must not
// grow with the server's silence), and one whole delivery to a server that
// answers (hand-over to "attempted").
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "framework/plugins/notification.h"
#include "framework/testing/fake_notification_server.h"
#include "framework/testing/private_session_bus.h"

namespace {

using kestrel::Status;
using kestrel::plugins::NotificationRequest;
using kestrel::plugins::NotificationSender;
using kestrel::plugins::testing::FakeNotificationServer;
using kestrel::plugins::testing::PrivateSessionBus;

struct Services {
  PrivateSessionBus bus;
  FakeNotificationServer server{bus.address(), {"body"}};
};

// Made at the first benchmark; the bus daemon ends with the process's exit.
Services& services() {
  static Services made;
  return made;
}

NotificationRequest request() {
  return {"Mirelhub Desktop", "com.mirelhub.desktop", "com.mirelhub.desktop", "New mail",
          "From Ana"};
}

void BM_HandOverToAHungServer(benchmark::State& state) {
  services().server.set_silent(true);
  NotificationSender sender;
  for (auto _ : state) sender.deliver(request(), [](Status) {});
  services().server.set_silent(false);
}
BENCHMARK(BM_HandOverToAHungServer)->Iterations(400);

void BM_DeliveryToAnAnsweringServer(benchmark::State& state) {
  services().server.set_silent(false);
  NotificationSender sender;
  std::mutex mutex;
  std::condition_variable attempted;
  for (auto _ : state) {
    bool done = false;
    sender.deliver(request(), [&](Status) {
      std::lock_guard lock(mutex);
      done = true;
      attempted.notify_all();
    });
    std::unique_lock lock(mutex);
    attempted.wait(lock, [&] { return done; });
  }
}
BENCHMARK(BM_DeliveryToAnAnsweringServer)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

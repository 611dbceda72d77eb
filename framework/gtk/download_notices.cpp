#include "framework/gtk/download_notices.h"

#include <memory>

#include "framework/plugins/notification.h"

namespace kestrel::gtk {

TellUser notify_on_desktop(std::string product_name, std::string app_identifier) {
  // Starts its thread and connection at the first notice only.
  auto sender = std::make_shared<plugins::NotificationSender>();
  return [sender, product_name = std::move(product_name),
          app_identifier = std::move(app_identifier)](DownloadNotice notice) {
    plugins::NotificationRequest request;
    request.app_name = product_name;
    request.app_icon = app_identifier;
    request.desktop_entry = app_identifier;
    request.title = std::move(notice.title);
    request.body = std::move(notice.body);
    // Nobody waits for the server's answer.
    sender->deliver(std::move(request), [](Status) {});
  };
}

}  // namespace kestrel::gtk

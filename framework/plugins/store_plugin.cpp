// The store plug-in's page commands. Stores are referred to by resource id;
// the in-memory commands answer at once (keeping the page's call order), the
// ones that touch the file answer from a task.
#include <string>

#include "framework/base/handler_table.h"
#include "framework/core/app_handle.h"
#include "framework/plugins/plugin_args.h"
#include "framework/plugins/store.h"

namespace kestrel::plugins {
namespace {

using Handler = void (*)(const std::shared_ptr<Stores>&, const Json&, CommandCall&);

// Answers null on success, else the status's error text.
void reply_status(const ReplyChannel& reply, const Status& status) {
  if (status) {
    reply.resolve(nullptr);
  } else {
    reply.reject(status.error());
  }
}

// Finds the store of the call's "rid", or answers the failure.
std::shared_ptr<Store> store_of_call(const std::shared_ptr<Stores>& stores, const Json& args,
                                     CommandCall& call) {
  // A failed argument or an unknown id is answered here, so a null return means the call is
  // already answered and the handler must not reply again.
  auto rid = rid_arg(args, call.command);
  if (!rid) {
    call.reply.reject(rid.error());
    return nullptr;
  }
  auto store = stores->resource(*rid);
  if (!store) call.reply.reject("resource id " + std::to_string(*rid) + " is invalid");
  return store;
}

// Answers the failure and gives nullopt when the key argument is missing.
std::optional<std::string> key_of_call(const Json& args, CommandCall& call) {
  auto key = string_arg(args, "key", call.command);
  if (!key) {
    call.reply.reject(key.error());
    return std::nullopt;
  }
  return std::move(key).value();
}

// Runs the task on the application of the calling webview; handlers capture the reply by value so
// it can answer after they have returned.
void spawn(CommandCall& call, std::function<void()> task) {
  call.webview.app->spawn(std::move(task));
}

void load(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  auto path = string_arg(args, "path", call.command);
  if (!path) return call.reply.reject(path.error());
  // defaults stays an empty object unless options is an object holding an object under defaults;
  // options {"defaults": 5} gives {}.
  Json defaults = Json::object();
  if (auto options = args.find("options"); options != args.end() && options->is_object()) {
    if (auto d = options->find("defaults"); d != options->end() && d->is_object()) defaults = *d;
  }
  // Loading touches the file, so it runs as a task; stores is captured as a shared_ptr, which
  // keeps the Stores alive until the task ends.
  spawn(call, [shared = stores, path = *path, defaults, reply = call.reply] {
    auto rid = shared->load_resource(path, defaults);
    if (rid) {
      reply.resolve(*rid);
    } else {
      reply.reject(rid.error());
    }
  });
}

void get_store(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  auto path = string_arg(args, "path", call.command);
  if (!path) return call.reply.reject(path.error());
  // Answers the resource id that resource_of finds for path, or null when it finds none.
  auto rid = stores->resource_of(*path);
  call.reply.resolve(rid ? Json(*rid) : Json(nullptr));
}

void set(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  auto store = store_of_call(stores, args, call);
  if (!store) return;
  auto key = key_of_call(args, call);
  if (!key) return;
  // A missing value argument is stored as null rather than rejected; a failing Status from set is
  // answered as a rejection.
  auto value = args.find("value");
  reply_status(call.reply, store->set(*key, value == args.end() ? Json(nullptr) : *value));
}

void get(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  auto store = store_of_call(stores, args, call);
  if (!store) return;
  auto key = key_of_call(args, call);
  if (!key) return;
  auto value = store->get(*key);
  // [value, whether the key exists]: a stored null differs from a missing key.
  call.reply.resolve(Json::array({value ? *value : Json(nullptr), value.has_value()}));
}

void has(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  auto store = store_of_call(stores, args, call);
  if (!store) return;
  auto key = key_of_call(args, call);
  if (!key) return;
  call.reply.resolve(store->has(*key));
}

// Serves the page's "delete" command and answers whatever erase returns.
void erase(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  auto store = store_of_call(stores, args, call);
  if (!store) return;
  auto key = key_of_call(args, call);
  if (!key) return;
  call.reply.resolve(store->erase(*key));
}

void clear(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  // clear and reset always answer null once the store call has returned.
  if (auto store = store_of_call(stores, args, call)) {
    store->clear();
    call.reply.resolve(nullptr);
  }
}

void reset(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  if (auto store = store_of_call(stores, args, call)) {
    store->reset();
    call.reply.resolve(nullptr);
  }
}

void keys(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  if (auto store = store_of_call(stores, args, call)) call.reply.resolve(store->keys());
}

void values(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  if (auto store = store_of_call(stores, args, call)) call.reply.resolve(store->values());
}

void entries(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  if (auto store = store_of_call(stores, args, call)) {
    Json list = Json::array();
    // Each entry goes out as a two-element [key, value] array, in the order entries() gives them.
    for (auto& [key, value] : store->entries()) list.push_back(Json::array({key, value}));
    call.reply.resolve(list);
  }
}

void length(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  if (auto store = store_of_call(stores, args, call)) call.reply.resolve(store->length());
}

void reload(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  if (auto store = store_of_call(stores, args, call)) {
    // The task keeps its own shared_ptr to the store, so the store lives until reload or save has
    // answered.
    spawn(call, [store, reply = call.reply] { reply_status(reply, store->reload()); });
  }
}

void save(const std::shared_ptr<Stores>& stores, const Json& args, CommandCall& call) {
  if (auto store = store_of_call(stores, args, call)) {
    spawn(call, [store, reply = call.reply] { reply_status(reply, store->save()); });
  }
}

// The page's command names mapped to handlers; names_are_unique runs at compile time, so a
// repeated name fails the build.
constexpr NamedHandler<Handler> kHandlers[] = {
    {"load", load},     {"get_store", get_store}, {"set", set},         {"get", get},
    {"has", has},       {"delete", erase},        {"clear", clear},     {"reset", reset},
    {"keys", keys},     {"values", values},       {"entries", entries}, {"length", length},
    {"reload", reload}, {"save", save},
};
static_assert(names_are_unique(kHandlers));

}  // namespace

Status StorePlugin::initialize(AppHandle& app, const Json& /*config*/) {
  // stores_ is shared with the application through manage and with every task a handler spawns.
  stores_ = std::make_shared<Stores>(app.app_data_dir(), lock_wait_);
  app.manage(stores_);
  return {};
}

bool StorePlugin::handle_command(std::string_view command, CommandCall& call) {
  // false tells the caller that this plug-in does not handle the command.
  const Handler* handler = find_handler<kHandlers>(command);
  if (!handler) return false;
  (*handler)(stores_, args_object(call), call);
  return true;
}

}  // namespace kestrel::plugins

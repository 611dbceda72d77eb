/*
 * Reads a command's arguments out of its call and turns every failure into the argument error
 * text. Only the Json alternative of the call's args is read. The required readers go through
 * find_command_arg and wrap its failure text. The optional string reader repeats the first checks
 * itself, because a missing key or non-object arguments is not an error for it. The draft reader
 * picks the object or array form, hands the value to the payload reading functions and wraps their
 * failure too.
 */
#include "src/commands/command_args.h"

#include <variant>

#include "src/commands/draft_payload_reader.h"
#include "src/commands/reader_failure.h"

namespace mirel {
namespace {

using kestrel::Json;

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text += command;
  text += " expected a value for key ";
  text += key;
  text += " but the IPC call used a bytes payload";
  return text;
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text += command;
  text += " missing required key ";
  text += key;
  return text;
}

// Arguments the transport could not turn into JSON (a lone UTF-16 surrogate,
// for one) arrive as a discarded value; they are answered, not trusted.
std::string unreadable_arguments_text(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text += command;
  text += " expected a value for key ";
  text += key;
  text += " but the IPC call's arguments are not valid JSON";
  return text;
}

const Json* arguments_json(const kestrel::CommandCall& call) {
  // Null when args hold any alternative other than Json, which the failure texts call a bytes
  // payload.
  return std::get_if<Json>(&call.args);
}

}  // namespace

std::string argument_error_text(std::string_view key, std::string_view command,
                                std::string_view reason) {
  return kestrel::invalid_args_text(key, command, reason);
}

kestrel::Result<const Json*> find_command_arg(const kestrel::CommandCall& call,
                                              std::string_view command, std::string_view key) {
  const Json* args = arguments_json(call);
  if (args == nullptr) return kestrel::fail(bytes_payload_text(command, key));
  if (args->is_discarded()) return kestrel::fail(unreadable_arguments_text(command, key));
  // Non-object arguments, such as an array, fall through to the missing-key text.
  if (args->is_object()) {
    auto member = args->find(key);
    // The pointer points into call.args and is usable only while the call lives.
    if (member != args->end()) return &*member;
  }
  return kestrel::fail(missing_key_text(command, key));
}

kestrel::Result<std::string> read_string_arg(const kestrel::CommandCall& call,
                                             std::string_view command, std::string_view key) {
  auto found = find_command_arg(call, command, key);
  // The wrapped reason text itself names the command and key.
  if (!found) return kestrel::fail(argument_error_text(key, command, found.error()));
  const Json& value = **found;
  // A JSON null fails here, like any non-string value.
  if (!value.is_string()) {
    return kestrel::fail(
        argument_error_text(key, command, invalid_type_text(value, kExpectString)));
  }
  return value.get_ref<const std::string&>();
}

kestrel::Result<std::optional<std::string>> read_optional_string_arg(
    const kestrel::CommandCall& call, std::string_view command, std::string_view key) {
  const Json* args = arguments_json(call);
  if (args == nullptr) {
    return kestrel::fail(argument_error_text(key, command, bytes_payload_text(command, key)));
  }
  if (args->is_discarded()) {
    return kestrel::fail(
        argument_error_text(key, command, unreadable_arguments_text(command, key)));
  }
  // Unlike find_command_arg, non-object arguments give no value instead of an error.
  if (!args->is_object()) return std::optional<std::string>();
  auto member = args->find(key);
  // A null member counts as absent.
  if (member == args->end() || member->is_null()) return std::optional<std::string>();
  if (!member->is_string()) {
    return kestrel::fail(
        argument_error_text(key, command, invalid_type_text(*member, kExpectString)));
  }
  return std::optional<std::string>(member->get_ref<const std::string&>());
}

kestrel::Result<OfflineDraftPayload> read_draft_payload_arg(const kestrel::CommandCall& call,
                                                            std::string_view command,
                                                            std::string_view key) {
  auto found = find_command_arg(call, command, key);
  if (!found) return kestrel::fail(argument_error_text(key, command, found.error()));
  const Json& value = **found;
  // Any other type is rejected before a form is chosen, with the expected-struct text as the
  // reason.
  if (!value.is_object() && !value.is_array()) {
    return kestrel::fail(
        argument_error_text(key, command, invalid_type_text(value, kDraftPayloadStruct)));
  }
  auto payload = value.is_object() ? read_draft_payload_arg_object(value)
                                   : read_draft_payload_arg_array(value);
  // Reader failure texts are wrapped the same way as lookup failures.
  if (!payload) return kestrel::fail(argument_error_text(key, command, payload.error()));
  return payload;
}

kestrel::Result<OfflineDraftPayload> read_draft_payload_arg_object(const Json& object) {
  return payload_reading::read_object_form(object);
}

kestrel::Result<OfflineDraftPayload> read_draft_payload_arg_array(const Json& array) {
  return payload_reading::read_array_form(array);
}

kestrel::AppHandle read_app_handle_arg(const kestrel::CommandCall& call) {
  return *call.webview.app;
}

}  // namespace mirel

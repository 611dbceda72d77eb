// The argument readers and the argument error texts pages see.
#include <gtest/gtest.h>

#include "src/commands/command_args.h"

namespace mirel {
namespace {

using kestrel::Json;

// Only the arguments are set; the readers take the command name as a separate parameter, so the
// call's other fields stay at their defaults.
kestrel::CommandCall call_with(kestrel::InvokeBody args) {
  kestrel::CommandCall call;
  call.args = std::move(args);
  return call;
}

// The text must be well-formed, because Json::parse throws on bad text; arguments that cannot be
// read are built directly in ArgumentsThatAreNotJsonGiveAnError.
kestrel::CommandCall call_with_json(const char* text) { return call_with(Json::parse(text)); }

// One reader applied to one call: the failure text, or "" on success.
struct ArgCase {
  const char* name;
  const char* args;  // JSON text; "bytes" for a raw-bytes body
  const char* command;
  const char* key;
  // Chooses the reader under test: read_string_arg, read_optional_string_arg or
  // read_draft_payload_arg.
  enum Kind { string, optional_string, payload } kind;
  // The full expected error text; an empty text means the read must succeed.
  const char* failure;
};

// Makes gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

class ArgReadTest : public testing::TestWithParam<ArgCase> {};

TEST_P(ArgReadTest, Reads) {
  const ArgCase& c = GetParam();
  // The marker "bytes" stands for a raw three-byte body, which cannot be written as JSON text.
  kestrel::CommandCall call = std::string_view(c.args) == "bytes"
                                  ? call_with(std::vector<uint8_t>{1, 2, 3})
                                  : call_with_json(c.args);
  // Stays empty when the reader succeeds, so a success matches a case whose failure is "".
  std::string failure;
  switch (c.kind) {
    case ArgCase::string:
      if (auto r = read_string_arg(call, c.command, c.key); !r) failure = r.error();
      break;
    case ArgCase::optional_string:
      if (auto r = read_optional_string_arg(call, c.command, c.key); !r) failure = r.error();
      break;
    case ArgCase::payload:
      if (auto r = read_draft_payload_arg(call, c.command, c.key); !r) failure = r.error();
      break;
  }
  EXPECT_EQ(failure, c.failure);
}

constexpr const char* kSave = "save_offline_draft";

// Every error starts with invalid args `key` for command `name`: and then gives the reader's
// detail. The cases pin both parts: a missing key, a wrong type with the offending value shown, or
// a bytes body. Key lookup is case-sensitive, so URL does not match url. Array or null arguments
// count as a missing required key, while the optional reader accepts them. A positional payload
// array needs exactly 11 elements, so 10 is too short and 12 too long. Keys other than payload,
// such as x, are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgReadTest,
    testing::Values(
        ArgCase{"payload_missing", R"({})", kSave, "payload", ArgCase::payload,
                "invalid args `payload` for command `save_offline_draft`: command "
                "save_offline_draft missing required key payload"},
        ArgCase{"payload_null", R"({"payload":null})", kSave, "payload", ArgCase::payload,
                "invalid args `payload` for command `save_offline_draft`: invalid type: null, "
                "expected struct OfflineDraftPayload"},
        ArgCase{"payload_five", R"({"payload":5})", kSave, "payload", ArgCase::payload,
                "invalid args `payload` for command `save_offline_draft`: invalid type: integer "
                "`5`, expected struct OfflineDraftPayload"},
        ArgCase{"payload_string", R"({"payload":"hi"})", kSave, "payload", ArgCase::payload,
                "invalid args `payload` for command `save_offline_draft`: invalid type: string "
                "\"hi\", expected struct OfflineDraftPayload"},
        ArgCase{"payload_no_from", R"({"payload":{"to":[],"subject":"s"}})", kSave, "payload",
                ArgCase::payload,
                "invalid args `payload` for command `save_offline_draft`: missing field `from`"},
        ArgCase{"payload_empty", R"({"payload":{}})", kSave, "payload", ArgCase::payload,
                "invalid args `payload` for command `save_offline_draft`: missing field `from`"},
        ArgCase{"payload_subject_five", R"({"payload":{"subject":5}})", kSave, "payload",
                ArgCase::payload,
                "invalid args `payload` for command `save_offline_draft`: invalid type: integer "
                "`5`, expected a string"},
        ArgCase{"payload_cc_before_to", R"({"payload":{"from":"a","subject":"s","to":"x","cc":5}})",
                kSave, "payload", ArgCase::payload,
                "invalid args `payload` for command `save_offline_draft`: invalid type: integer "
                "`5`, expected a sequence"},
        ArgCase{"payload_array_ten",
                R"({"payload":[null,"a",[],null,null,"s",null,null,null,null]})", kSave, "payload",
                ArgCase::payload,
                "invalid args `payload` for command `save_offline_draft`: invalid length 10, "
                "expected struct OfflineDraftPayload with 11 elements"},
        ArgCase{"payload_array_twelve",
                R"({"payload":[null,"a",[],null,null,"s",null,null,null,null,null,0]})", kSave,
                "payload", ArgCase::payload,
                "invalid args `payload` for command `save_offline_draft`: invalid length 12, "
                "expected fewer elements in array"},
        ArgCase{"payload_ok", R"({"payload":{"from":"a","to":[],"subject":"s"},"x":1})", kSave,
                "payload", ArgCase::payload, ""},
        ArgCase{"id_five", R"({"id":5})", "delete_offline_draft", "id", ArgCase::string,
                "invalid args `id` for command `delete_offline_draft`: invalid type: integer "
                "`5`, expected a string"},
        ArgCase{"id_null", R"({"id":null})", "delete_offline_draft", "id", ArgCase::string,
                "invalid args `id` for command `delete_offline_draft`: invalid type: null, "
                "expected a string"},
        ArgCase{"id_empty", R"({"id":""})", "delete_offline_draft", "id", ArgCase::string, ""},
        ArgCase{"title_missing", R"({})", "show_notification", "title", ArgCase::string,
                "invalid args `title` for command `show_notification`: command show_notification "
                "missing required key title"},
        ArgCase{"thread_absent", R"({"thread_id":5})", "show_notification", "threadId",
                ArgCase::optional_string, ""},
        ArgCase{"thread_null", R"({"threadId":null})", "show_notification", "threadId",
                ArgCase::optional_string, ""},
        ArgCase{"thread_true", R"({"threadId":true})", "show_notification", "threadId",
                ArgCase::optional_string,
                "invalid args `threadId` for command `show_notification`: invalid type: boolean "
                "`true`, expected a string"},
        ArgCase{"thread_in_array_args", R"([1])", "show_notification", "threadId",
                ArgCase::optional_string, ""},
        ArgCase{"thread_bytes", "bytes", "show_notification", "threadId", ArgCase::optional_string,
                "invalid args `threadId` for command `show_notification`: command "
                "show_notification expected a value for key threadId but the IPC call used a "
                "bytes payload"},
        ArgCase{"url_capital_key", R"({"URL":"https://a.b/"})", "open_external_url", "url",
                ArgCase::string,
                "invalid args `url` for command `open_external_url`: command open_external_url "
                "missing required key url"},
        ArgCase{"url_bytes", "bytes", "open_external_url", "url", ArgCase::string,
                "invalid args `url` for command `open_external_url`: command open_external_url "
                "expected a value for key url but the IPC call used a bytes payload"},
        ArgCase{"args_array", R"(["url"])", "open_external_url", "url", ArgCase::string,
                "invalid args `url` for command `open_external_url`: command open_external_url "
                "missing required key url"},
        ArgCase{"args_null", R"(null)", "open_external_url", "url", ArgCase::string,
                "invalid args `url` for command `open_external_url`: command open_external_url "
                "missing required key url"}),
    [](const testing::TestParamInfo<ArgCase>& info) { return std::string(info.param.name); });

TEST(CommandArgs, ValuesAreCopiedOut) {
  auto call = call_with_json(R"({"title":"","body":"b\u00e9","threadId":"t"})");
  EXPECT_EQ(read_string_arg(call, "show_notification", "title").value(), "");
  EXPECT_EQ(read_string_arg(call, "show_notification", "body").value(), "b\xC3\xA9");
  EXPECT_EQ(read_optional_string_arg(call, "show_notification", "threadId").value(), "t");
  auto found = find_command_arg(call, "show_notification", "body");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(**found, "b\xC3\xA9");
}

// A discarded Json marks arguments that are not readable JSON. The required, optional and payload
// readers must all refuse it with the not-valid-JSON detail instead of treating it as a missing
// key.
TEST(CommandArgs, ArgumentsThatAreNotJsonGiveAnError) {
  kestrel::CommandCall call = call_with(Json(Json::value_t::discarded));
  auto url = read_string_arg(call, "open_external_url", "url");
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error(),
            "invalid args `url` for command `open_external_url`: command open_external_url "
            "expected a value for key url but the IPC call's arguments are not valid JSON");
  // The optional reader fails here as well, although it accepts an absent key.
  EXPECT_FALSE(read_optional_string_arg(call, "show_notification", "threadId").ok());
  EXPECT_FALSE(read_draft_payload_arg(call, "save_offline_draft", "payload").ok());
}

}  // namespace
}  // namespace mirel

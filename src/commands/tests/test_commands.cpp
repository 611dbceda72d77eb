// The six commands through the whole route of a page call (permission check,
// dispatcher, command task, reply), on a real application whose store file
// lives in a private XDG data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "framework/testing/nested_json.h"
#include "src/commands/dispatch_command.h"
#include "src/commands/draft_payload.h"
#include "src/commands/external_link_rule.h"
#include "src/commands/tests/draft_test_app.h"

namespace mirel {
namespace {

namespace fs = std::filesystem;
using draft_testing::draft_store_folder;
using draft_testing::draft_store_path;
using draft_testing::read_file;
using kestrel::Json;

// What the page's promise settles with.
struct Settled {
  bool ok;
  Json value;  // the value, or the error value (a string)
};

// When the reply is not JSON, the test fails and a null Json is returned, so the caller's
// comparisons fail visibly instead of working on an empty optional.
Settled settle(const kestrel::Reply& reply) {
  auto value = kestrel::parse_json(reply.json);
  EXPECT_TRUE(value.has_value()) << "reply is not JSON: " << reply.json;
  return {reply.ok, value.value_or(Json())};
}

// These are the three required fields; update overwrites or adds the keys from `extra`, so a test
// can replace subject or add an id.
Json required_payload(Json extra = Json::object()) {
  Json payload = {{"from", "me@example.com"}, {"to", {"you@example.com"}}, {"subject", "Hi"}};
  payload.update(extra);
  return payload;
}

// Lowercase version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
const std::regex kUuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
// A UTC time with an optional 3-, 6- or 9-digit fraction and an explicit +00:00 offset, never Z.
const std::regex kSavedAt(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)");

class CommandsTest : public ::testing::Test {
 protected:
  // Every test starts with no store folder, so it never sees a file from an earlier test;
  // private_data_home runs first so that the app is built on the private XDG_DATA_HOME.
  void SetUp() override {
    draft_testing::private_data_home();
    fs::remove_all(draft_store_folder());
    app = draft_testing::build_draft_test_app();
    ASSERT_TRUE(app.app.has_value());
  }

  Settled call(std::string_view command, Json args = Json::object()) {
    return settle(app.call(command, std::move(args)));
  }
  Settled save(Json payload) {
    return call("save_offline_draft", {{"payload", std::move(payload)}});
  }
  // Reads the file from disk rather than through a command, so tests see exactly what was written.
  Json stored_drafts() { return Json::parse(*read_file(draft_store_path()))["drafts"]; }

  draft_testing::DraftTestApp app;
};

TEST_F(CommandsTest, SaveWithoutIdStoresUnderANewUuid) {
  // Three ways to give no id: the key left out (marked here by the discarded value), null, and the
  // empty string; each must get a fresh UUID.
  for (Json id : {Json(Json::value_t::discarded), Json(nullptr), Json("")}) {
    // The page's own saved_at is replaced: the stored value must match kSavedAt, and the record's
    // saved_at equals the one in its payload.
    Json payload = required_payload({{"saved_at", "1999-01-01T00:00:00Z"}});
    if (!id.is_discarded()) payload["id"] = id;
    Settled saved = save(payload);
    ASSERT_TRUE(saved.ok) << saved.value;
    const std::string new_id = saved.value.get<std::string>();
    EXPECT_TRUE(std::regex_match(new_id, kUuidV4)) << new_id;
    // A new id is appended, so back() is the record just saved.
    const Json record = stored_drafts().back();
    EXPECT_EQ(record["id"], new_id);
    EXPECT_EQ(record["payload"]["id"], new_id);
    EXPECT_EQ(record["saved_at"], record["payload"]["saved_at"]);
    EXPECT_TRUE(std::regex_match(record["saved_at"].get<std::string>(), kSavedAt))
        << record["saved_at"];
  }
  // Three different UUIDs give three records.
  EXPECT_EQ(stored_drafts().size(), 3u);
}

// Ids are compared exactly, so " " and "A" are separate drafts. Saving "a" again replaces the
// first record in place rather than moving it to the end, so the order stays a, " ", A, and a's
// subject is now second.
TEST_F(CommandsTest, SaveKeepsThePagesIdAndPlace) {
  ASSERT_EQ(save(required_payload({{"id", "a"}})).value, "a");
  ASSERT_EQ(save(required_payload({{"id", " "}})).value, " ");
  ASSERT_EQ(save(required_payload({{"id", "A"}})).value, "A");
  ASSERT_EQ(save(required_payload({{"id", "a"}, {"subject", "second"}})).value, "a");
  Json drafts = stored_drafts();
  ASSERT_EQ(drafts.size(), 3u);
  EXPECT_EQ(drafts[0]["id"], "a");
  EXPECT_EQ(drafts[0]["payload"]["subject"], "second");
  EXPECT_EQ(drafts[1]["id"], " ");
  EXPECT_EQ(drafts[2]["id"], "A");
}

// The id holds a quote, a backslash and a newline; the reply must be valid JSON that decodes back
// to the same string.
TEST_F(CommandsTest, SaveReplyEscapesTheId) {
  Settled saved = save(required_payload({{"id", "q\"\\\n"}}));
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.value, "q\"\\\n");
}

TEST_F(CommandsTest, ListRepliesPayloadsCompactInStoredOrder) {
  Settled empty = call("list_offline_drafts");
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, Json::array());
  // Listing with no store file answers an empty array and does not create the file.
  EXPECT_FALSE(fs::exists(draft_store_path())) << "listing writes nothing";

  save(required_payload({{"id", "2"}, {"cc", Json::array()}, {"html_body", "<b>é</b>"}}));
  save(required_payload({{"id", "1"}}));
  // The list command ignores its arguments.
  kestrel::Reply reply = app.call("list_offline_drafts", {{"ignored", 1}});
  ASSERT_TRUE(reply.ok);
  Json drafts = stored_drafts();
  // The expected text is built with the program's own payload writer from the stored payloads. So
  // the reply must be compact JSON with the writer's exact field order, and the drafts must come
  // in stored order, "2" before "1".
  std::string expected = "[";
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    if (i != 0) expected += ",";
    write_draft_payload_json(*read_draft_payload_value(Json(drafts[i]["payload"])), expected);
  }
  expected += "]";
  EXPECT_EQ(reply.json, expected);
  EXPECT_EQ(Json::parse(reply.json)[0]["id"], "2");
  EXPECT_EQ(Json::parse(reply.json)[0]["cc"], Json::array());
  // A cc saved as an empty array is listed as an empty array, while a missing cc is listed as
  // null.
  EXPECT_EQ(Json::parse(reply.json)[1]["cc"], nullptr);
}

TEST_F(CommandsTest, DeleteRemovesEveryRecordWithTheIdAndAlwaysWrites) {
  Settled none = call("delete_offline_draft", {{"id", "nothing"}});
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.value, nullptr);
  // Deleting an id that is not there still writes the store: an empty drafts list, indented by two
  // spaces.
  EXPECT_EQ(read_file(draft_store_path()), "{\n  \"drafts\": []\n}");

  save(required_payload({{"id", "x"}}));
  save(required_payload({{"id", "X"}}));
  Json twice = Json::parse(*read_file(draft_store_path()));
  // Saves never produce a duplicate, so a second copy of record x is planted in the file directly;
  // the delete must remove both copies and leave only X.
  twice["drafts"].push_back(twice["drafts"][0]);
  draft_testing::write_file(draft_store_path(), twice.dump());
  ASSERT_TRUE(call("delete_offline_draft", {{"id", "x"}}).ok);
  Json drafts = stored_drafts();
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0]["id"], "X");
}

// Each case fails on its arguments; the folder check at the end shows that no case created the
// store folder.
TEST_F(CommandsTest, ArgumentErrorsAnswerBeforeTheStoreIsOpened) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"save_offline_draft", Json::object(),
       "invalid args `payload` for command `save_offline_draft`: command save_offline_draft "
       "missing required key payload"},
      {"save_offline_draft",
       {{"payload", {{"subject", 5}}}},
       "invalid args `payload` for command `save_offline_draft`: invalid type: integer `5`, "
       "expected a string"},
      {"delete_offline_draft",
       {{"id", nullptr}},
       "invalid args `id` for command `delete_offline_draft`: invalid type: null, expected a "
       "string"},
      {"show_notification", Json::array(),
       "invalid args `title` for command `show_notification`: command show_notification missing "
       "required key title"},
      {"show_notification",
       {{"title", "t"}, {"body", "b"}, {"threadId", 7}},
       "invalid args `threadId` for command `show_notification`: invalid type: integer `7`, "
       "expected a string"},
      {"open_external_url",
       {{"URL", "https://example.com/"}},
       "invalid args `url` for command `open_external_url`: command open_external_url missing "
       "required key url"},
  };
  for (const Case& c : cases) {
    Settled settled = call(c.command, c.args);
    EXPECT_FALSE(settled.ok) << c.command;
    EXPECT_EQ(settled.value, c.error);
  }
  EXPECT_FALSE(fs::exists(draft_store_folder()));
}

// The backend is called directly so that a raw byte body can be sent; run_until runs the backend's
// loop until the reply has arrived.
TEST_F(CommandsTest, RawBytesAndUnreadableArguments) {
  auto bytes = app.backend->invoke("main", "open_external_url", std::vector<uint8_t>{1, 2},
                                   draft_testing::service_page());
  ASSERT_TRUE(app.backend->run_until([&] { return bytes->reply().has_value(); }));
  EXPECT_EQ(settle(*bytes->reply()).value,
            "invalid args `url` for command `open_external_url`: command open_external_url "
            "expected a value for key url but the IPC call used a bytes payload");

  // Bytes do not disturb the commands that read no argument.
  for (const char* command : {"get_network_status", "list_offline_drafts"}) {
    auto pending = app.backend->invoke("main", command, std::vector<uint8_t>{1},
                                       draft_testing::service_page());
    ASSERT_TRUE(app.backend->run_until([&] { return pending->reply().has_value(); }));
    EXPECT_TRUE(pending->reply()->ok) << command;
  }

  auto broken = app.backend->invoke("main", "save_offline_draft", Json(Json::value_t::discarded),
                                    draft_testing::service_page());
  ASSERT_TRUE(app.backend->run_until([&] { return broken->reply().has_value(); }));
  EXPECT_FALSE(broken->reply()->ok);
  // answers counts the replies sent on the call's channel: the unreadable call must be answered
  // exactly once.
  EXPECT_EQ(broken->answers(), 1);
}

TEST_F(CommandsTest, NetworkStatusIsAlwaysTrue) {
  // Arguments of any shape are ignored, and the answer is always true.
  Settled status = call("get_network_status", {{"a", 1}, {"b", {1, 2}}, {"url", "x"}});
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value, true);
}

TEST_F(CommandsTest, OpenExternalUrlRefusesWhatTheRuleRefuses) {
  for (const char* url : {"", "file:///etc/passwd", "relative/page", "C:\\Windows\\x.exe",
                          "javascript:alert(1)", "ftp://example.com/", "http://[::1"}) {
    // The refusal text is "Not allowed to open url" followed by the url exactly as given, even
    // when the url is empty or the IPv6 host is left unclosed.
    Settled refused = call("open_external_url", {{"url", url}});
    EXPECT_FALSE(refused.ok) << url;
    EXPECT_EQ(refused.value, std::string("Not allowed to open url ") + url);
  }
  // Texts the parser would read other than they stand: refused with the text
  // exactly as received, NUL and all.
  for (std::string url :
       {std::string("https://exa\nmple.org/x"), std::string("https://example.org/\0nul", 24),
        std::string(" https://a.b/"), std::string("https://a.b/\x7F")}) {
    Settled refused = call("open_external_url", {{"url", url}});
    EXPECT_FALSE(refused.ok) << url;
    EXPECT_EQ(refused.value, "Not allowed to open url " + url);
  }
}

TEST(ExternalLinkRule, AcceptsWebMailAndTelephoneUrls) {
  for (const char* url : {"https://example.com/", "HTTPS://EXAMPLE.COM/a", "http://a.b",
                          "mailto:a@b.c", "tel:+123", "Tel:1"}) {
    // The scheme is matched without regard to case, so HTTPS and Tel pass.
    EXPECT_TRUE(is_allowed_external_url(url)) << url;
  }
  for (const char* url : {"", "file:///x", "/relative", "c:/x", "data:text/html,x", "https:"}) {
    // A bare "https:" with nothing after it is refused, and so is a drive-letter path.
    EXPECT_FALSE(is_allowed_external_url(url)) << url;
  }
}

// The parser drops tabs and newlines and trims C0 controls and spaces at the
// ends; a text it would read differently is refused, anything else passes
// whatever it holds.
TEST(ExternalLinkRule, RefusesTextsTheParserWouldNotReadAsTheyStand) {
  for (int byte = 0; byte < 0x20; ++byte) {
    for (std::string_view where : {"start", "middle", "end"}) {
      std::string url = "https://example.org/a";
      const char c = static_cast<char>(byte);
      if (where == "start") url.insert(url.begin(), c);
      if (where == "middle") url.insert(url.begin() + 11, c);
      if (where == "end") url.push_back(c);
      EXPECT_FALSE(is_allowed_external_url(url)) << "byte " << byte << " at the " << where;
    }
  }
  // DEL, and spaces at either end, are refused too, for mailto and tel as well as https.
  for (const char* url : {"https://example.org/\x7F", " https://example.org/",
                          "https://example.org/ ", "mailto:a@b.c ", "  tel:1"}) {
    EXPECT_FALSE(is_allowed_external_url(url)) << url;
  }
  // Inner spaces, non-ASCII UTF-8 and percent escapes pass, since none of them changes how the
  // text is read.
  for (const char* url :
       {"https://example.org/a b", "mailto:a@b.c?subject=two words", "https://example.org/\xC2\xA0",
        "https://example.org/\xE2\x82\xAC", "https://example.org/%0A"}) {
    EXPECT_TRUE(is_allowed_external_url(url)) << url;
  }
}

// Names that differ from a command in any way are not handled.
TEST_F(CommandsTest, DispatchMatchesOnlyTheExactNames) {
  // dispatch_command is called directly, without the permission check, and each call gets a reply
  // channel that only counts answers; the return value says whether the name was handled.
  auto handle = std::make_shared<kestrel::AppHandle>(app.app->handle());
  auto dispatch = [&](std::string name) {
    kestrel::CommandCall call;
    call.command = std::move(name);
    call.args = Json::object();
    call.webview.app = handle;
    auto answered = std::make_shared<std::atomic<int>>(0);
    call.reply = kestrel::ReplyChannel([answered](kestrel::Reply) { ++*answered; });
    return dispatch_command(std::move(call));
  };
  for (const char* name : {"show_notification", "open_external_url", "save_offline_draft",
                           "get_network_status", "list_offline_drafts", "delete_offline_draft"}) {
    EXPECT_TRUE(dispatch(name)) << name;
  }
  // Changed case, a trailing space, camelCase, a wrong singular or plural, a plug-in command name
  // and a digit in place of a letter must all return false.
  for (const char* name : {"", "Show_notification", "show_notification ", "showNotification",
                           "GET_NETWORK_STATUS", "list_offline_draft", "delete_offline_drafts",
                           "save_offline_drafT", "plugin:store|load", "open_external_ur1"}) {
    EXPECT_FALSE(dispatch(name)) << name;
  }
}

// A store file with one damaged draft: the others are listed, the damaged
// text is replaced rather than dropped, and the next save keeps them all
// (the damaged bytes are kept aside once).
TEST_F(CommandsTest, DamagedStoreFileIsSalvagedByListAndSave) {
  // Two damaged records: a raw byte at the end of the first subject and a lone high-surrogate
  // escape in the second; each must come back as U+FFFD.
  const std::string planted =
      "{\"drafts\":[{\"id\":\"a\",\"payload\":{\"from\":\"a\",\"to\":[],\"subject\":\"caf\xe9\"},"
      "\"saved_at\":\"t\"},{\"id\":\"b\",\"payload\":{\"from\":\"a\",\"to\":[],"
      "\"subject\":\"\\ud800!\"},\"saved_at\":\"t\"}]}";
  fs::create_directories(draft_store_folder());
  draft_testing::write_file(draft_store_path(), planted);

  Settled listed = call("list_offline_drafts");
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.value.size(), 2u);
  EXPECT_EQ(listed.value[0]["subject"], "caf\xEF\xBF\xBD");
  EXPECT_EQ(listed.value[1]["subject"], "\xEF\xBF\xBD!");

  // The first save rewrites the file with the salvaged records; the second shows that the bytes
  // are not set aside again.
  ASSERT_TRUE(save(required_payload({{"id", "c"}})).ok);
  ASSERT_TRUE(save(required_payload({{"id", "d"}})).ok);
  Json drafts = stored_drafts();
  ASSERT_EQ(drafts.size(), 4u);
  EXPECT_EQ(drafts[0]["id"], "a");
  EXPECT_EQ(drafts[1]["payload"]["subject"], "\xEF\xBF\xBD!");
  std::vector<std::string> kept;
  // The original bytes are kept in files whose names start with offline-drafts.json.unreadable-;
  // exactly one such file must exist, holding the planted text unchanged.
  for (const auto& entry : fs::directory_iterator(draft_store_folder())) {
    if (entry.path().filename().string().starts_with("offline-drafts.json.unreadable-")) {
      kept.push_back(*read_file(entry.path()));
    }
  }
  EXPECT_EQ(kept, std::vector<std::string>{planted});
}

// Arguments nested deeper than the bound are refused before the command
// runs, however deep; at the bound they go through.
TEST_F(CommandsTest, ArgumentsNestedTooDeepAreRefusedAndNothingIsWritten) {
  struct Case {
    int depth;  // of the arguments object
    bool refused;
  };
  // depth counts the arguments object itself, so nested_arrays(depth - 1) under extra makes the
  // whole call that deep. 512 passes and 513 is refused; 45000 shows that the refusal still holds
  // far past the bound.
  for (const Case c : {Case{512, false}, Case{513, true}, Case{45000, true}}) {
    SCOPED_TRACE(c.depth);
    Json value = kestrel::testing::nested_arrays(c.depth - 1);
    Json payload = required_payload({{"id", "deep"}});
    Json args = {{"payload", std::move(payload)}};
    args["extra"] = std::move(value);
    Settled saved = call("save_offline_draft", std::move(args));
    if (c.refused) {
      EXPECT_FALSE(saved.ok);
      EXPECT_EQ(saved.value, "JSON nested deeper than 512 levels");
      EXPECT_FALSE(fs::exists(draft_store_path()));
    } else {
      EXPECT_TRUE(saved.ok) << saved.value;
      // The successful save created the store, so it is removed before the next case checks that
      // nothing was written.
      fs::remove_all(draft_store_folder());
    }
  }
}

// Arguments as the page's JSON text, as the transport hands them on: a
// command reads the text when it reads its first key, so one that reads no
// key answers as always whatever the text holds, and one that does answers
// the reading's failure and does nothing else. An unlisted command is
// refused with the access text whatever it carries.
TEST_F(CommandsTest, ArgumentTextIsReadByTheCommandThatReadsAKey) {
  struct Case {
    const char* name;
    std::string command;
    std::string text;
    bool ok;
    Json value;
  };
  // Six hundred brackets opening and then closing, well past the bound of 512 levels.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // Commands that read no key answer as usual whatever the text holds, save and delete answer with
  // the reading failure, and an unknown name is refused by the access check whatever it carries.
  const Case cases[] = {
      {"no key read, nested too deep", "get_network_status", deep, true, true},
      {"no key read, not JSON", "get_network_status", R"({"a":)", true, true},
      {"no key read, lone surrogate", "get_network_status", R"({"s":"\udc00"})", true, true},
      {"list, not JSON", "list_offline_drafts", R"({"a":)", true, Json::array()},
      {"save, nested too deep", "save_offline_draft", R"({"payload":)" + deep + "}", false,
       "JSON nested deeper than 512 levels"},
      {"save, not JSON", "save_offline_draft", R"({"payload":{)", false,
       "the call's arguments are not JSON"},
      {"delete, not JSON", "delete_offline_draft", "[", false, "the call's arguments are not JSON"},
      {"unlisted, lone surrogate", "nope", R"({"s":"\ud83d"})", false,
       "Command nope not allowed by ACL"},
      {"unlisted, not JSON", "nope", R"({"a":)", false, "Command nope not allowed by ACL"},
      {"unlisted, nested too deep", "nope", deep, false, "Command nope not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settled settled = settle(app.call_text(c.command, c.text));
    EXPECT_EQ(settled.ok, c.ok);
    EXPECT_EQ(settled.value, c.value);
  }
  // No case wrote the store, not even the refused save or delete.
  EXPECT_FALSE(fs::exists(draft_store_path()));
}

// A subject cut in the middle of an emoji holds a lone surrogate: the draft
// is saved with U+FFFD in its place, and listed so.
TEST_F(CommandsTest, DraftWithALoneSurrogateIsSaved) {
  // The subject ends in a lone high surrogate and text_body starts with a lone low one; the valid
  // pair later in text_body must survive as one four-byte UTF-8 character.
  Settled saved = settle(
      app.call_text("save_offline_draft",
                    R"({"payload":{"from":"me@example.com","to":["you@example.com"],)"
                    R"("subject":"Hi \ud83d","text_body":"\ude00 and \ud83d\ude00","id":"cut"}})"));
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_EQ(saved.value, "cut");
  const Json stored = stored_drafts().at(0)["payload"];
  EXPECT_EQ(stored["subject"], "Hi \xEF\xBF\xBD");
  EXPECT_EQ(stored["text_body"], "\xEF\xBF\xBD and \xF0\x9F\x98\x80");
  Settled listed = call("list_offline_drafts");
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.value.at(0)["subject"], "Hi \xEF\xBF\xBD");
}

}  // namespace
}  // namespace mirel

// Runs every case of the web-platform-tests file urltestdata.json.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/url/tests/conformance_data.h"
#include "framework/url/url.h"

namespace kestrel::url {
namespace {

// Cases whose expectations follow a newer Unicode/IDNA version than the
// installed ICU; each entry names the input and why it differs. ICU 72 agrees
// with every case of the data in use, so the list is empty.
struct KnownIcuDifference {
  std::string_view input;
  std::string_view reason;
};
constexpr std::array<KnownIcuDifference, 0> kKnownIcuDifferences{};

const KnownIcuDifference* known_difference(std::string_view input) {
  for (const auto& d : kKnownIcuDifferences) {
    if (d.input == input) return &d;
  }
  return nullptr;
}

// A copy of `text` in a heap block of exactly its size, so that reading past
// the end is caught by sanitizers.
class ExactBuffer {
 public:
  explicit ExactBuffer(std::string_view text)
      : size_(text.size()), data_(std::make_unique<char[]>(text.size())) {
    std::memcpy(data_.get(), text.data(), text.size());
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  size_t size_;
  std::unique_ptr<char[]> data_;
};

// Compares a parse result with one case; returns "" or what differed.
std::string check_case(const Json& test) {
  std::string input = test.at("input").get<std::string>();
  ExactBuffer input_buffer(input);
  Result<Url> base = fail("no base");
  std::unique_ptr<ExactBuffer> base_buffer;
  if (test.contains("base") && test.at("base").is_string()) {
    base_buffer = std::make_unique<ExactBuffer>(test.at("base").get<std::string>());
    base = parse(base_buffer->view());
    if (!base) return "base failed to parse: " + base.error();
    if (!base->validate()) return "base fails validate()";
  }
  Result<Url> url = parse(input_buffer.view(), base ? &*base : nullptr);
  if (test.value("failure", false)) {
    if (url) return "expected failure, got " + std::string(url->href());
    return "";
  }
  if (!url) return "unexpected failure: " + url.error();
  if (!url->validate()) return "validate() failed for " + std::string(url->href());
  std::string diff;
  auto expect = [&](const char* key, std::string_view actual) {
    if (test.contains(key) && test.at(key).get<std::string>() != actual) {
      diff += std::string(key) + ": got \"" + std::string(actual) + "\" want \"" +
              test.at(key).get<std::string>() + "\"; ";
    }
  };
  expect("href", url->href());
  expect("protocol", url->protocol());
  expect("username", url->username());
  expect("password", url->password());
  expect("host", url->host());
  expect("hostname", url->hostname());
  expect("port", url->port());
  expect("pathname", url->pathname());
  expect("search", url->search());
  expect("hash", url->hash());
  expect("origin", url->origin());
  // Serialising is idempotent: the href parses back to itself.
  ExactBuffer href_buffer(url->href());
  Result<Url> again = parse(href_buffer.view());
  if (!again || again->href() != url->href()) diff += "href does not parse back to itself; ";
  return diff;
}

TEST(UrlWpt, UrlTestData) {
  const Result<Json> data = read_conformance_data("urltestdata.json");
  ASSERT_TRUE(data) << data.error();
  const Json& cases = *data;
  int passed = 0, failed = 0, allowed = 0;
  for (const Json& test : cases) {
    if (test.is_string()) continue;  // a comment
    std::string diff = check_case(test);
    std::string input = test.at("input").get<std::string>();
    if (diff.empty()) {
      ++passed;
    } else if (const KnownIcuDifference* known = known_difference(input)) {
      ++allowed;
      std::cout << "known ICU difference for " << Json(input).dump() << ": " << known->reason
                << "\n";
    } else {
      ++failed;
      ADD_FAILURE() << Json(input).dump() << " base " << test.value("base", Json()).dump() << ": "
                    << diff;
    }
  }
  std::cout << passed << " passed, " << failed << " failed";
  if (allowed) std::cout << " (" << allowed << " known ICU differences)";
  std::cout << "\n";
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace kestrel::url

// Runs every case of the web-platform-tests file setters_tests.json: parse the
// case's href, give new_value to one setter, compare the components the case
// expects.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/url/tests/conformance_data.h"
#include "framework/url/url.h"

namespace kestrel::url {
namespace {

// The href setter of the standard's API: a value that parses replaces the
// whole URL; one that does not leaves it as it was.
void set_href(Url& url, std::string_view value) {
  if (Result<Url> parsed = parse(value)) url = std::move(*parsed);
}

struct Setter {
  std::string_view name;
  void (*set)(Url&, std::string_view);
};
constexpr std::array<Setter, 10> kSetters{{
    {"href", set_href},
    {"protocol", [](Url& u, std::string_view v) { (void)u.set_protocol(v); }},
    {"username", [](Url& u, std::string_view v) { (void)u.set_username(v); }},
    {"password", [](Url& u, std::string_view v) { (void)u.set_password(v); }},
    {"host", [](Url& u, std::string_view v) { (void)u.set_host(v); }},
    {"hostname", [](Url& u, std::string_view v) { (void)u.set_hostname(v); }},
    {"port", [](Url& u, std::string_view v) { (void)u.set_port(v); }},
    {"pathname", [](Url& u, std::string_view v) { (void)u.set_pathname(v); }},
    {"search", [](Url& u, std::string_view v) { u.set_search(v); }},
    {"hash", [](Url& u, std::string_view v) { u.set_hash(v); }},
}};

const Setter* find_setter(std::string_view name) {
  for (const Setter& s : kSetters) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

struct Getter {
  std::string_view name;
  std::string_view (Url::*get)() const;
};
constexpr std::array<Getter, 10> kGetters{{
    {"href", &Url::href},
    {"protocol", &Url::protocol},
    {"username", &Url::username},
    {"password", &Url::password},
    {"host", &Url::host},
    {"hostname", &Url::hostname},
    {"port", &Url::port},
    {"pathname", &Url::pathname},
    {"search", &Url::search},
    {"hash", &Url::hash},
}};

// Cases left out, each with the reason; a listed case that passes fails the
// test, so the table cannot outlive its reason. The setters file is from a
// later snapshot than urltestdata.json: these cases cannot be followed while
// that file passes, or contradict other cases of the setters file itself.
// A case is named by its setter and href (one case of each in the file).
struct SkippedCase {
  std::string_view setter;
  std::string_view href;
  std::string_view reason;
};
constexpr std::string_view kLaterPathSet =
    "expects U+005E (^) in the path percent-encode set of non-special URLs, a later change of "
    "the standard; urltestdata.json keeps ^ as it is in the path of \"foo://host/ ...^...\", "
    "and the parser follows that file";
constexpr std::string_view kOpaqueSpacesWithoutQuery =
    "expects the trailing spaces of an opaque path dropped when the fragment is removed; the "
    "standard that the search cases of this file follow (\"data:space ?query\" with search \"\" "
    "gives \"data:space%20\") percent-encodes the space before \"?\" or \"#\" when parsing and "
    "strips nothing, so the path keeps its spaces and ends in \"%20\"";
constexpr std::string_view kOpaqueSpacesBeforeQuery =
    "expects the trailing spaces of an opaque path dropped when the fragment is removed though a "
    "query remains; no version of the standard strips them while there is a query, and the "
    "search cases of this file give this href's path as \"space %20\"";
constexpr std::array<SkippedCase, 5> kSkippedCases{{
    {"pathname", "a:/", kLaterPathSet},
    // "data:space", 130 spaces, "#fragment"
    {"hash",
     "data:space                                                                                   "
     "                                               #fragment",
     kOpaqueSpacesWithoutQuery},
    {"hash", "sc:space    #fragment", kOpaqueSpacesWithoutQuery},
    {"hash", "data:space  ?query#fragment", kOpaqueSpacesBeforeQuery},
    {"hash", "sc:space  ?query#fragment", kOpaqueSpacesBeforeQuery},
}};

const SkippedCase* skipped_case(std::string_view setter, const Json& c) {
  for (const SkippedCase& s : kSkippedCases) {
    if (s.setter == setter && s.href == c.at("href").get<std::string>()) return &s;
  }
  return nullptr;
}

// Runs one case; returns "" or what differed.
std::string run_case(const Setter& setter, const Json& c) {
  Result<Url> url = parse(c.at("href").get<std::string>());
  if (!url) return "href failed to parse: " + url.error();
  setter.set(*url, c.at("new_value").get<std::string>());
  if (!url->validate()) return "validate() failed for " + std::string(url->href());
  std::string diff;
  const Json& expected = c.at("expected");
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    const Getter* getter = nullptr;
    for (const Getter& g : kGetters) {
      if (g.name == it.key()) getter = &g;
    }
    if (!getter) {
      diff += "no getter for " + it.key() + "; ";
      continue;
    }
    const std::string want = it.value().get<std::string>();
    const std::string_view got = ((*url).*(getter->get))();
    if (got != want) {
      diff += it.key() + ": got \"" + std::string(got) + "\" want \"" + want + "\"; ";
    }
  }
  // What a setter leaves is a URL whose href parses back to itself.
  Result<Url> again = parse(url->href());
  if (!again || again->href() != url->href()) diff += "href does not parse back to itself; ";
  return diff;
}

TEST(UrlSettersWpt, SettersTests) {
  const Result<Json> data = read_conformance_data("setters_tests.json");
  ASSERT_TRUE(data) << data.error();
  int passed = 0, failed = 0, skipped = 0, total = 0;
  std::ostringstream report;
  for (auto group = data->begin(); group != data->end(); ++group) {
    if (group.key() == "comment") continue;
    const Setter* setter = find_setter(group.key());
    if (!setter) {
      ADD_FAILURE() << "no setter for " << group.key();
      continue;
    }
    for (const Json& c : group.value()) {
      ++total;
      const std::string problem = run_case(*setter, c);
      const std::string what =
          std::string(setter->name) + " " + c.at("href").dump() + " <- " + c.at("new_value").dump();
      if (const SkippedCase* skip = skipped_case(setter->name, c)) {
        ++skipped;
        if (problem.empty()) ADD_FAILURE() << what << " passes; take it off the skipped cases";
        report << "SKIP " << what << ": " << skip->reason << "\n";
      } else if (problem.empty()) {
        ++passed;
      } else {
        ++failed;
        report << "FAIL " << what << ": " << problem << "\n";
      }
    }
  }
  std::cout << report.str();
  std::cout << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
  EXPECT_EQ(failed, 0) << report.str();
  EXPECT_EQ(skipped, static_cast<int>(kSkippedCases.size()));
  EXPECT_GT(total, 0);
}

}  // namespace
}  // namespace kestrel::url

// Reads the conformance data files kept in tests/data/ (origin and licence in
// data/README.txt). A file that is missing or does not parse is an error, so
// a test that needs it fails instead of passing without having run.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/base/result.h"

namespace kestrel::url {

// The data holds lone UTF-16 surrogates ("\uD800"), which a browser turns
// into U+FFFD before parsing; do the same so the JSON reads as UTF-8.
inline std::string replace_lone_surrogates(std::string json) {
  auto code_at = [&](size_t i) -> long {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return -1;
    return std::stol(json.substr(i + 2, 4), nullptr, 16);
  };
  for (size_t i = 0; i + 1 < json.size(); ++i) {
    if (json[i] != '\\') continue;
    long code = code_at(i);
    if (code >= 0xD800 && code <= 0xDBFF) {
      long next = code_at(i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i += 11;
        continue;
      }
    }
    if (code >= 0xD800 && code <= 0xDFFF) json.replace(i + 2, 4, "FFFD");
    i += 1;  // skip the escaped character
  }
  return json;
}

// The parsed contents of tests/data/<name>.
inline Result<Json> read_conformance_data(std::string_view name) {
  const std::filesystem::path file = std::filesystem::path(KESTREL_URL_TEST_DATA_DIR) / name;
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("conformance data missing: " + file.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("conformance data unreadable: " + file.string());
  Json data = Json::parse(replace_lone_surrogates(std::move(text)), nullptr, false);
  if (data.is_discarded()) return fail("conformance data is not JSON: " + file.string());
  return data;
}

}  // namespace kestrel::url

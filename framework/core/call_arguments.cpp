#include "framework/core/call_arguments.h"

#include <string>
#include <vector>

#include "framework/url/hex.h"

namespace kestrel {
namespace {

// The value of the four hex digits at `at`, or -1.
int hex4_at(std::string_view text, size_t at) {
  if (text.size() < at + 4) return -1;
  int code = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int digit = url::hex_digit_value(text[at + k]);
    if (digit < 0) return -1;
    code = code * 16 + digit;
  }
  return code;
}

bool high_surrogate(int code) { return code >= 0xD800 && code <= 0xDBFF; }
bool low_surrogate(int code) { return code >= 0xDC00 && code <= 0xDFFF; }

// Where the escapes of lone surrogates start (their backslash). Escapes stand
// only inside strings; a backslash anywhere else makes the text not JSON, and
// the reader says so whatever is found here.
std::vector<size_t> lone_surrogate_escapes(std::string_view text) {
  std::vector<size_t> found;
  for (size_t at = text.find('\\'); at != std::string_view::npos;) {
    if (at + 1 == text.size()) break;
    const int code = text[at + 1] == 'u' ? hex4_at(text, at + 2) : -1;
    if (code < 0) {  // an escape of another kind, or a broken one
      at = text.find('\\', at + 2);
      continue;
    }
    size_t next = at + 6;
    if (high_surrogate(code)) {
      const bool pair =
          text.substr(next).starts_with("\\u") && low_surrogate(hex4_at(text, next + 2));
      if (pair) {
        next += 6;
      } else {
        found.push_back(at);
      }
    } else if (low_surrogate(code)) {
      found.push_back(at);
    }
    at = text.find('\\', next);
  }
  return found;
}

Result<Json> read_sound_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail(std::string(kArgumentsNotJsonText));
  if (json_text_too_deep(text)) {
    // Judged without building the value.
    if (Json::accept(text.begin(), text.end())) return fail(std::string(kJsonTooDeepText));
    return fail(std::string(kArgumentsNotJsonText));
  }
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail(std::string(kArgumentsNotJsonText));
  return value;
}

}  // namespace

JsonArgumentText JsonArgumentText::of(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  const std::string_view view = *owned;
  return {std::move(owned), view};
}

Result<Json> read_arguments_text(std::string_view text) {
  const std::vector<size_t> lone = lone_surrogate_escapes(text);
  if (lone.empty()) return read_sound_text(text);
  // Each escape keeps its length: "\uD83D" becomes "\uFFFD".
  std::string mended(text);
  for (const size_t at : lone) mended.replace(at + 2, 4, "FFFD");
  return read_sound_text(mended);
}

Status read_call_arguments(InvokeBody& body) {
  const auto* text = std::get_if<JsonArgumentText>(&body);
  if (text == nullptr) return {};
  auto value = read_arguments_text(text->text);
  if (!value) return fail(std::move(value).error());
  body = std::move(value).value();
  return {};
}

}  // namespace kestrel

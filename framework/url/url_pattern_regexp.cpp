#include "framework/url/url_pattern_regexp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace kestrel::url::pattern {

namespace {

// Generous for real URLs, small enough that a catastrophic pattern gives up
// in well under a second.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 1'000'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};

// Called after an optional capturing group (see the translation): refuses
// the iteration when the group matched the empty string.
int reject_empty_iteration(pcre2_callout_block* block, void*) {
  if (!block->callout_string) return 0;
  uint32_t group = 0;
  for (PCRE2_SIZE k = 0; k < block->callout_string_length; ++k)
    group = group * 10 + (block->callout_string[k] - '0');
  if (group == 0 || group >= block->capture_top) return 0;
  const PCRE2_SIZE start = block->offset_vector[2 * group];
  return start != PCRE2_UNSET && start == block->offset_vector[2 * group + 1] ? 1 : 0;
}

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

}  // namespace

struct Regexp::Compiled {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
  bool jit = false;
};

Regexp::Regexp(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
Regexp::Regexp() = default;
Regexp::Regexp(Regexp&&) noexcept = default;
Regexp& Regexp::operator=(Regexp&&) noexcept = default;
Regexp::~Regexp() = default;

Result<Regexp> Regexp::compile(std::string_view ecmascript, bool ignore_case) {
  auto translated = translate_regexp(ecmascript);
  if (!translated.ok()) return fail(translated.error());

  // UTF mode without UCP: "\d", "\w" and "\b" stay ASCII as in ECMAScript;
  // caseless matching still folds all of Unicode in UTF mode.
  uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF |
                     PCRE2_ALLOW_EMPTY_CLASS | PCRE2_NEVER_BACKSLASH_C;
  if (ignore_case) options |= PCRE2_CASELESS;
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> ccontext(
      pcre2_compile_context_create(nullptr));
  if (!ccontext) return fail("out of memory compiling a regular expression");
  // ECMAScript has no way to write a newline convention; pin LF so "$" and
  // "." behave the same on every build of the library.
  pcre2_set_newline(ccontext.get(), PCRE2_NEWLINE_LF);

  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()), translated->size(), options,
                    &error_code, &error_offset, ccontext.get());
  if (!code)
    return fail("invalid regular expression \"" + std::string(ecmascript) +
                "\": " + pcre2_message(error_code));

  auto compiled = std::make_unique<Compiled>();
  compiled->code.reset(code);
  compiled->jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  compiled->context.reset(pcre2_match_context_create(nullptr));
  if (!compiled->context) return fail("out of memory compiling a regular expression");
  pcre2_set_match_limit(compiled->context.get(), kMatchLimit);
  pcre2_set_depth_limit(compiled->context.get(), kDepthLimit);
  pcre2_set_heap_limit(compiled->context.get(), kHeapLimitKiB);
  pcre2_set_callout(compiled->context.get(), reject_empty_iteration, nullptr);
  return Regexp(std::move(compiled));
}

bool Regexp::match(std::string_view subject,
                   std::vector<std::optional<std::string>>* groups) const {
  if (!compiled_) return false;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr));
  if (!data) return false;
  const auto* begin = reinterpret_cast<PCRE2_SPTR>(subject.data());
  int rc = PCRE2_ERROR_JIT_STACKLIMIT;
  if (compiled_->jit)
    rc = pcre2_jit_match(compiled_->code.get(), begin, subject.size(), 0, 0, data.get(),
                         compiled_->context.get());
  // The JIT's stack is small; the interpreter keeps its backtracking state on
  // the heap, so a very long subject falls back to it instead of failing.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT || !compiled_->jit)
    rc = pcre2_match(compiled_->code.get(), begin, subject.size(), 0, PCRE2_NO_JIT, data.get(),
                     compiled_->context.get());
  if (rc < 0) return false;  // no match, invalid UTF-8, or a limit was reached
  if (groups) {
    uint32_t count = 0;
    pcre2_pattern_info(compiled_->code.get(), PCRE2_INFO_CAPTURECOUNT, &count);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    groups->assign(count, std::nullopt);
    for (uint32_t k = 1; k <= count; ++k) {
      if (static_cast<int>(k) >= rc) break;  // groups past rc-1 did not take part
      const PCRE2_SIZE start = ovector[2 * k];
      const PCRE2_SIZE end = ovector[2 * k + 1];
      if (start == PCRE2_UNSET) continue;
      (*groups)[k - 1] = std::string(subject.substr(start, end - start));
    }
  }
  return true;
}

}  // namespace kestrel::url::pattern

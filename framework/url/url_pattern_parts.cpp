/*
 * Converts one component's pattern string to parts and back. The strictly tokenized text is parsed
 * into fixed-text and group parts, each literal piece passed through the component's encoding
 * callback. generate_regexp turns the parts into an anchored regular expression with one capture
 * per group plus the group names in capture order; generate_pattern_string writes the parts as a
 * normalised pattern string. The options' delimiter shapes the segment wildcard, and their prefix
 * decides which character before a group becomes its prefix.
 */
#include "framework/url/url_pattern_parts.h"

#include <optional>

#include "framework/url/url_pattern_text.h"
#include "framework/url/url_pattern_tokenizer.h"

namespace kestrel::url::pattern {

namespace {

constexpr std::string_view kFullWildcard = ".*";

// Lazy match of one or more characters other than the delimiter; with pathname options this is
// "[^\/]+?".
std::string segment_wildcard(const Options& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

// Puts a backslash before each character of `input` found in `specials`.
std::string backslash_escape(std::string_view input, std::string_view specials) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (specials.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Modifier::none gives "", so callers append the text unconditionally.
std::string_view modifier_text(Modifier m) {
  switch (m) {
    case Modifier::optional:
      return "?";
    case Modifier::zero_or_more:
      return "*";
    case Modifier::one_or_more:
      return "+";
    case Modifier::none:
      break;
  }
  return "";
}

// Collects consecutive literal text in pending_fixed_ and emits it as one fixed_text part only
// when a group or the end follows, so "/a/b" becomes a single part.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard(options)) {}

  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      // Up to one character, a name and a regexp or "*" are taken in that order; a character
      // followed by neither is handled as fixed text below.
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? char_token->value : "";
        // Only a character equal to the options' prefix becomes the group's prefix: in a pathname
        // "/:id" has prefix "/", while "-:id" keeps "-" as fixed text before a group with no
        // prefix.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_ += prefix;
          prefix.clear();
        }
        if (auto s = flush_pending(); !s.ok()) return fail(s.error());
        const Token* modifier = try_consume_modifier();
        if (auto s = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !s.ok())
          return fail(s.error());
        continue;
      }
      const Token* fixed = char_token ? char_token : try_consume(TokenType::escaped_char);
      if (fixed) {
        pending_fixed_ += fixed->value;
        continue;
      }
      // A "{...}" group: literal text, an optional name and regexp or "*", more literal text, then
      // the required "}" and an optional modifier.
      if (try_consume(TokenType::open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (!try_consume(TokenType::close)) return fail(unexpected("\"}\""));
        const Token* modifier = try_consume_modifier();
        if (auto s = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !s.ok())
          return fail(s.error());
        continue;
      }
      // Only the end is valid here; pending text is flushed first so the last fixed part is kept.
      if (auto s = flush_pending(); !s.ok()) return fail(s.error());
      if (!try_consume(TokenType::end)) return fail(unexpected("the end of the pattern"));
    }
    return std::move(parts_);
  }

 private:
  std::string unexpected(std::string_view wanted) const {
    const Token& t = tokens_[index_];
    std::string got = t.type == TokenType::end ? "the end" : "\"" + t.value + "\"";
    return "invalid pattern: expected " + std::string(wanted) + " at position " +
           std::to_string(t.index) + ", found " + got;
  }

  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    if (const Token* t = try_consume(TokenType::other_modifier)) return t;
    return try_consume(TokenType::asterisk);
  }
  // After a name, "*" is not a wildcard but left for try_consume_modifier, so ":id*" is a name
  // repeated zero or more times.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::regexp);
    if (!name_token && !t) t = try_consume(TokenType::asterisk);
    return t;
  }
  std::string consume_text() {
    std::string result;
    for (;;) {
      const Token* t = try_consume(TokenType::character);
      if (!t) t = try_consume(TokenType::escaped_char);
      if (!t) break;
      result += t->value;
    }
    return result;
  }

  // On an encoding failure pending_fixed_ keeps its text and the error ends parsing.
  Status flush_pending() {
    if (pending_fixed_.empty()) return {};
    auto encoded = encode_(pending_fixed_);
    if (!encoded.ok()) return fail(encoded.error());
    pending_fixed_.clear();
    parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), Modifier::none, "", "", ""});
    return {};
  }

  Status add_part(const std::string& prefix, const Token* name_token,
                  const Token* regexp_or_wildcard, const std::string& suffix,
                  const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token) {
      if (modifier_token->value == "?")
        modifier = Modifier::optional;
      else if (modifier_token->value == "*")
        modifier = Modifier::zero_or_more;
      else
        modifier = Modifier::one_or_more;
    }
    // A group with no name, regexp or modifier such as "{abc}" is plain literal text and merges
    // into the pending text.
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
      pending_fixed_ += prefix;
      return {};
    }
    if (auto s = flush_pending(); !s.ok()) return s;
    // A modified text-only group such as "{abc}?" becomes its own fixed_text part carrying the
    // modifier; an empty "{}?" adds nothing.
    if (!name_token && !regexp_or_wildcard) {
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded.ok()) return fail(encoded.error());
      parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), modifier, "", "", ""});
      return {};
    }
    std::string regexp_value;
    if (!regexp_or_wildcard)
      regexp_value = segment_wildcard_;
    else if (regexp_or_wildcard->type == TokenType::asterisk)
      regexp_value = kFullWildcard;
    else
      regexp_value = regexp_or_wildcard->value;
    PartType type = PartType::regexp;
    // A regexp spelled exactly like the segment wildcard or ".*" is stored as that wildcard type
    // with an empty value, so an unnamed "(.*)" and "*" give the same part.
    if (regexp_value == segment_wildcard_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcard) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::string name;
    // Unnamed groups are numbered 0, 1, ... in order of appearance.
    if (name_token)
      name = name_token->value;
    else
      name = std::to_string(next_numeric_name_++);
    // Names must be unique within one component; the check scans the parts built so far.
    for (const Part& p : parts_)
      if (p.name == name) return fail("invalid pattern: duplicate group name \"" + name + "\"");
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix.ok()) return fail(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix.ok()) return fail(encoded_suffix.error());
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                          std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  // Held by reference, so the options and callback passed in must outlive the parser, as they do
  // in parse_pattern_string.
  const Options& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  std::string pending_fixed_;
  size_t index_ = 0;
  int next_numeric_name_ = 0;
};

}  // namespace

Options default_options() { return {}; }
Options hostname_options() { return {".", "", false}; }
Options pathname_options() { return {"/", "/", false}; }

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               const EncodingCallback& encode) {
  auto tokens = tokenize(to_code_points(input), TokenizePolicy::strict);
  if (!tokens.ok()) return fail(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Backslash-escapes the characters that have meaning in pattern syntax, so the text stands for
// itself when read back as a pattern.
std::string escape_pattern_string(std::string_view input) {
  return backslash_escape(input, "+*?:{}()\\");
}

// Escapes regex metacharacters and "/", e.g. "a.b" becomes "a\.b".
std::string escape_regexp_string(std::string_view input) {
  return backslash_escape(input, ".+*?^${}()[]|/\\");
}

GeneratedRegexp generate_regexp(const std::vector<Part>& parts, const Options& options) {
  GeneratedRegexp out;
  std::string& r = out.source;
  // Anchored at both ends, so a component must match in full.
  r = "^";
  const std::string segment = segment_wildcard(options);
  for (const Part& part : parts) {
    const std::string_view mod = modifier_text(part.modifier);
    if (part.type == PartType::fixed_text) {
      // A text-only group with a modifier, "{abc}?", gives "(?:abc)?".
      if (part.modifier == Modifier::none)
        r += escape_regexp_string(part.value);
      else
        r += "(?:" + escape_regexp_string(part.value) + ")" + std::string(mod);
      continue;
    }
    // Each group part adds exactly one capture, so names[i] labels capture group i+1.
    out.names.push_back(part.name);
    std::string value = part.value;
    if (part.type == PartType::segment_wildcard)
      value = segment;
    else if (part.type == PartType::full_wildcard)
      value = kFullWildcard;
    const bool single = part.modifier == Modifier::none || part.modifier == Modifier::optional;
    // Without prefix or suffix a repeated group is captured as a whole, "((?:v)+)", so one capture
    // holds every repetition.
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single)
        r += "(" + value + ")" + std::string(mod);
      else
        r += "((?:" + value + ")" + std::string(mod) + ")";
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    // A single group keeps prefix and suffix outside its capture, so "{-:id-}?" gives
    // "(?:-(v)-)?".
    if (single) {
      r += "(?:" + prefix + "(" + value + ")" + suffix + ")" + std::string(mod);
      continue;
    }
    // A repeated group with a prefix or suffix captures all repetitions with their separators:
    // "/:id+" in a pathname gives "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", so "/a/b" captures
    // "a/b"; zero_or_more makes the whole group optional.
    r += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
         suffix + ")";
    if (part.modifier == Modifier::zero_or_more) r += "?";
  }
  r += "$";
  return out;
}

// Writes the parts back as pattern text, adding braces or a backslash where plain text would be
// read back as a different part.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string r;
  const std::string segment = segment_wildcard(options);
  const char32_t prefix_cp = first_code_point(options.prefix);
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    const std::string_view mod = modifier_text(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none)
        r += escape_pattern_string(part.value);
      else
        r += "{" + escape_pattern_string(part.value) + "}" + std::string(mod);
      continue;
    }
    // Numeric names come from unnamed groups and are never written out.
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare ":name" directly followed by text starting with a name character, or by an unnamed
    // group, is braced: ":id" then "x" becomes "{:id}x", not ":idx", and ":id" then "(\d+)" would
    // take that regexp as its own.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == Modifier::none && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text)
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      else
        needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
    }
    // A group without a prefix after fixed text ending in the prefix character is braced, so "a/"
    // then ":id" is written "a/{:id}" and the "/" is not read back as the group's prefix.
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::fixed_text && !previous->value.empty() && prefix_cp != 0 &&
        last_code_point(previous->value) == prefix_cp)
      needs_grouping = true;
    if (needs_grouping) r += "{";
    r += escape_pattern_string(part.prefix);
    if (custom_name) r += ":" + part.name;
    if (part.type == PartType::regexp) {
      r += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      r += "(" + segment + ")";
    } else if (part.type == PartType::full_wildcard) {
      // A bare "*" is written only where it cannot be read as the modifier of the group before it;
      // after an unmodified group it is spelled "(.*)".
      if (!custom_name &&
          (!previous || previous->type == PartType::fixed_text ||
           previous->modifier != Modifier::none || needs_grouping || !part.prefix.empty()))
        r += "*";
      else
        r += "(" + std::string(kFullWildcard) + ")";
    }
    // A backslash keeps a suffix that starts with a name character out of the name: ":id" with
    // suffix "x" is written "{:id\x}".
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false))
      r += "\\";
    r += escape_pattern_string(part.suffix);
    if (needs_grouping) r += "}";
    r += mod;
  }
  return r;
}

}  // namespace kestrel::url::pattern

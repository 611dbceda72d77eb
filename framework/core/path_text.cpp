/*
 * Splits '/'-separated text with no file system access. normalize does the main work, and join and
 * resolve first build one text and then pass it through normalize. dirname and basename first drop
 * trailing slashes, and extname works on basename's result.
 */
#include "framework/core/path_text.h"

#include <vector>

namespace kestrel::path_text {
namespace {

// The size check keeps a lone "/" as it is, so the root is never stripped to "".
std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Using "<=" also visits the part after the last slash. "a/./b/../c" gives parts a, ., b, .., c,
  // which reduce to [a, c] and give "a/c".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." above the root is dropped ("/.." gives "/"). Above a relative start it stays
      // ("../a").
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);  // above a relative start: kept
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // A text that reduces to nothing, such as "" or "./.", gives ".".
  if (out.empty()) return ".";
  return out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(std::string_view cwd, std::span<const std::string> parts) {
  std::string current(cwd);
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // An absolute part replaces everything so far. With cwd "/h" and parts a, /x, b the result is
    // "/x/b".
    if (is_absolute(part)) {
      current = part;
    } else {
      current += '/';
      current += part;
    }
  }
  return normalize(current);
}

std::string dirname(std::string_view path) {
  path = strip_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  // The parent's own trailing slashes are stripped too, so "a//b" gives "a".
  return std::string(strip_trailing_slashes(path.substr(0, slash)));
}

std::optional<std::string> basename(std::string_view path, std::string_view ext) {
  path = strip_trailing_slashes(path);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty()) return std::nullopt;
  // "name.size() > ext.size()" keeps a name that is exactly `ext`: basename(".txt", ".txt") stays
  // ".txt".
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::optional<std::string> extname(std::string_view path) {
  const auto name = basename(path);
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  // A leading dot marks a hidden name, not an extension.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name->size()) return std::nullopt;
  return name->substr(dot + 1);
}

}  // namespace kestrel::path_text

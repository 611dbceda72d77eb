// Lexical operations on POSIX path texts (no file system access).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::path_text {

// Collapses "//", "." and ".." ("a/./b/../c" -> "a/c"); "" gives ".".
std::string normalize(std::string_view path);
// The parts joined with "/" (empty parts skipped), then normalized.
std::string join(std::span<const std::string> parts);
// From `cwd`, each part in turn (an absolute part starts over), normalized.
std::string resolve(std::string_view cwd, std::span<const std::string> parts);
bool is_absolute(std::string_view path);
// The parent ("/a/b" -> "/a", "a" -> ".", "/" -> "/").
std::string dirname(std::string_view path);
// The last component, without `ext` when it ends with it; nullopt for "/" and "".
std::optional<std::string> basename(std::string_view path, std::string_view ext = {});
// The last component's extension without the dot ("a.tar.gz" -> "gz");
// nullopt when it has none (".bashrc", "a", "a.").
std::optional<std::string> extname(std::string_view path);

}  // namespace kestrel::path_text

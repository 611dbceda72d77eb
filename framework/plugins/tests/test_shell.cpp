// The shell's default scope of `open`.
#include <gtest/gtest.h>

#include "framework/plugins/shell.h"

namespace kestrel::plugins {
namespace {

TEST(ShellScope, AdmitsOnlyAbsoluteWebMailAndPhoneUrls) {
  struct Case {
    const char* path;
    bool admitted;
  };
  const Case cases[] = {
      {"https://example.com/x", true},
      {"http://example.com", true},
      {"HTTPS://example.com", true},  // the parsed scheme is lower case
      {"mailto:a@b.c", true},
      {"tel:+123", true},
      {"  https://example.com", true},  // the URL parser strips the blanks
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"C:\\Windows\\calc.exe", false},
      {"ftp://example.com", false},
      {"https://", false},  // no host: does not parse
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_open_admits(c.path), c.admitted) << c.path;
  EXPECT_EQ(not_allowed_to_open_path_text("file:///x"), "Not allowed to open path file:///x");
}

}  // namespace
}  // namespace kestrel::plugins

// The requests of the command line that the program answers without
// starting: --help (or -h) and --version, each as the sole argument. Every
// other command line starts the program, which reads a sign-in deep link
// given as its sole argument.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace mirel {

// Prints the usage text or the product name and version to `out` and gives
// the exit status when `args` (the arguments after the program's name) ask
// for one; nullopt otherwise, having printed nothing.
std::optional<int> answer_information_request(std::span<const std::string_view> args,
                                              std::FILE* out);

}  // namespace mirel

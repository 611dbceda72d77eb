// The URLs the framework hands to the system's default handler: absolute
// URLs with one of these schemes (the parser's lower-case form). The shell
// plug-in's default scope, the new-window default and the link-click page
// scripts (which get the list when they are injected) all follow it.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace kestrel {

inline constexpr std::array<std::string_view, 4> kHandOutSchemes = {"http", "https", "mailto",
                                                                    "tel"};

constexpr bool is_hand_out_scheme(std::string_view scheme) {
  return std::ranges::find(kHandOutSchemes, scheme) != kHandOutSchemes.end();
}

// "http: https: mailto: tel:": the schemes as URL protocols, for page script.
inline std::string hand_out_protocols_text() {
  std::string text;
  for (std::string_view scheme : kHandOutSchemes) {
    if (!text.empty()) text.push_back(' ');
    text.append(scheme).push_back(':');
  }
  return text;
}

}  // namespace kestrel

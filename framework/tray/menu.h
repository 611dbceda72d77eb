// The tray menu: plain items with identifiers, and separators.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrel {

struct MenuItem {
  enum class Kind { normal, separator } kind = Kind::normal;
  std::string id;    // empty for a separator
  std::string text;  // empty for a separator
  bool enabled = true;
  std::optional<std::string> accelerator;

  static MenuItem normal(std::string id, std::string text, bool enabled = true,
                         std::optional<std::string> accelerator = std::nullopt) {
    return {Kind::normal, std::move(id), std::move(text), enabled, std::move(accelerator)};
  }
  static MenuItem separator() { return {Kind::separator, {}, {}, true, std::nullopt}; }
};

struct Menu {
  std::vector<MenuItem> items;
};

struct MenuEvent {
  std::string id;  // identifier of the clicked item
};

}  // namespace kestrel

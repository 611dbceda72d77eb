#include "framework/page_scripts/global_api_scripts.h"

#include <array>

namespace kestrel {
namespace {
// Placeholder texts until the real scripts land.
constexpr std::array<std::string_view, 7> kScripts = {
    "/* kestrel api */", "/* deep-link */", "/* notification */", "/* opener */",
    "/* process */",     "/* shell */",     "/* store */",
};
}  // namespace

std::span<const std::string_view> global_api_scripts() { return kScripts; }

}  // namespace kestrel

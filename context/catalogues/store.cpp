// The catalogue of the key-value store plug-in.
#include <array>

#include "context/catalogues/catalogues.h"

namespace mirel {
namespace {

// Byte order, so "get" precedes "get_store" and both precede "has". The assertion below fails the
// build otherwise.
constexpr std::array<std::string_view, 14> kStoreCommands = {
    "clear",  "delete", "entries", "get",   "get_store", "has", "keys",
    "length", "load",   "reload",  "reset", "save",      "set", "values",
};
// All fourteen store commands are in the default set; their order here is unchecked.
constexpr std::array<std::string_view, 14> kStoreDefault = {
    "allow-load",    "allow-get-store", "allow-set",    "allow-get",  "allow-has",
    "allow-delete",  "allow-clear",     "allow-reset",  "allow-keys", "allow-values",
    "allow-entries", "allow-length",    "allow-reload", "allow-save",
};
static_assert(catalogue_checks::strictly_ascending(kStoreCommands));
static_assert(catalogue_checks::members_allow_commands(kStoreDefault, kStoreCommands));

}  // namespace

PermissionCatalogue store_catalogue() {
  return catalogue_by_identifier_rule(kStoreCommands, kStoreDefault);
}

}  // namespace mirel

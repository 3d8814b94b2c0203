#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace engine {

// One stored value: the store keeps exactly one kind per key.
using PrefValue = std::variant<std::int32_t, float, std::string>;
using PrefMap = std::map<std::string, PrefValue, std::less<>>;

}  // namespace engine

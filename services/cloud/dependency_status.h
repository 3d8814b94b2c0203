#pragma once

#include <string_view>

namespace services::cloud {

// Whether the SDK's platform dependencies are usable. Only Available (0)
// lets the game go on; every other status is logged by its name.
enum class DependencyStatus {
  Available = 0,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdateRequired,
  UnavailableUpdating,
  UnavailableOther,
};

std::string_view dependency_status_name(DependencyStatus status);

}  // namespace services::cloud

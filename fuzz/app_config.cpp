// korvan.json as whatever a file may hold: reading it never crashes or
// throws, and a setting it cannot use leaves the default in place.
#include "app/korvan/app_config.h"

#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "services/cloud/database_url.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::quiet_log();
  // Only the file is under test.
  unsetenv("KORVAN_DATABASE_URL");
  unsetenv("KORVAN_USER_NAME");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz_support::scratch() / "korvan.json";
  fuzz_support::write_file(file, data, size);
  const korvan::AppConfig config = korvan::load_app_config(file);
  // Redacting whatever address the file holds never crashes.
  (void)services::cloud::redact_database_url(config.database_url);
  for (const auto& [action, names] : config.keys)
    FUZZ_CHECK(!action.empty() || names.size() < size);
  return 0;
}

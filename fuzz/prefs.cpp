// The preference file as whatever bytes a disk may hold: opening it never
// crashes; the store either reads it or sets it aside, and a store that says
// it saved a value reads it back after reopening.
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/prefs/preferences.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::clear_scratch();
  const auto file = fuzz_support::scratch() / "preferences.sqlite3";
  fuzz_support::write_file(file, data, size);

  bool saved = false;
  {
    engine::Preferences prefs(file);
    // Every stored value reads as some value of some kind.
    for (const auto& key : prefs.keys()) {
      FUZZ_CHECK(prefs.has_key(key));
      (void)prefs.get_int(key);
      (void)prefs.get_float(key);
      (void)prefs.get_string(key);
    }
    prefs.set_int("fuzz.int", 7);
    prefs.set_string("fuzz.text", "kept");
    saved = prefs.flush(std::chrono::seconds(5)) && prefs.persistent();
  }
  if (saved) {
    engine::Preferences again(file);
    FUZZ_CHECK(again.get_int("fuzz.int") == 7);
    FUZZ_CHECK(again.get_string("fuzz.text") == "kept");
  }
  return 0;
}

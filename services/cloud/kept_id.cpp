#include "services/cloud/kept_id.h"

#include <random>

#include "engine/core/plain_file.h"

namespace services::cloud {

std::string random_hex_id(std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device entropy;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string id(length, '0');
  for (auto& c : id) c = kDigits[digit(entropy)];
  return id;
}

std::string kept_id(const std::filesystem::path& file, std::size_t length) {
  if (const auto text = engine::read_plain_file(file, 4096)) {
    std::string id = text->substr(0, text->find('\n'));
    if (!id.empty()) return id;
  }
  std::string id = random_hex_id(length);
  // Not kept (said once): a new one is made next time.
  (void)engine::write_plain_file(file, id + '\n');
  return id;
}

}  // namespace services::cloud

#include "services/cloud/kept_id.h"

#include <fstream>
#include <random>

#include "engine/core/log.h"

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
  {
    std::ifstream in(file);
    std::string id;
    if (in && std::getline(in, id) && !id.empty()) return id;
  }
  std::string id = random_hex_id(length);
  std::ofstream out(file, std::ios::trunc);
  out << id << '\n';
  if (!out)
    engine::log_error("cannot keep the id in " + file.string() + "; a new one is made next time");
  return id;
}

}  // namespace services::cloud

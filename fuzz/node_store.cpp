// The cloud database's node store against a model: a plain tree in memory.
// The input is a sequence of operations (set a value, delete a node, a batch
// of writes in one step, read a node, reopen the file); after each, reading
// the store gives what the model holds.
#include "services/cloud/node_store.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace cloud = services::cloud;

namespace {

// The model: a node holds a value, or children, or neither (only the root
// may be empty).
struct ModelNode {
  std::optional<cloud::Value> value;
  std::map<std::string, ModelNode> children;  // byte order, as the store sorts
  bool empty() const { return !value && children.empty(); }
};

void model_set(ModelNode& root, const cloud::Path& path, const cloud::Value& value) {
  ModelNode* node = &root;
  for (const auto& key : path) {
    node->value.reset();  // a node that gains children stops being a value
    node = &node->children[key];
  }
  node->children.clear();
  node->value = value;
}

// Removes the node at path[from..], then any ancestor left empty.
void model_remove(ModelNode& node, const cloud::Path& path, std::size_t from) {
  if (from == path.size()) {
    node.value.reset();
    node.children.clear();
    return;
  }
  const auto it = node.children.find(path[from]);
  if (it == node.children.end()) return;
  model_remove(it->second, path, from + 1);
  if (it->second.empty()) node.children.erase(it);
}

void model_apply(ModelNode& root, const cloud::Write& write) {
  if (write.value)
    model_set(root, write.path, *write.value);
  else
    model_remove(root, write.path, 0);
}

cloud::DataSnapshot model_snapshot(const ModelNode& node, std::string key) {
  std::vector<cloud::DataSnapshot> children;
  for (const auto& [child_key, child] : node.children)
    children.push_back(model_snapshot(child, child_key));
  return cloud::DataSnapshot(std::move(key), node.value, std::move(children));
}

cloud::DataSnapshot model_read(const ModelNode& root, const cloud::Path& path) {
  const ModelNode* node = &root;
  for (const auto& key : path) {
    const auto it = node->children.find(key);
    if (it == node->children.end()) return cloud::DataSnapshot(path.back(), std::nullopt);
    node = &it->second;
  }
  return model_snapshot(*node, path.empty() ? std::string() : path.back());
}

// Values equal as stored: a NaN reads back as a NaN of the same kind.
bool same_value(const std::optional<cloud::Value>& a, const std::optional<cloud::Value>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->kind() != b->kind()) return false;
  if (a->is_number() && std::isnan(a->as_number())) return std::isnan(b->as_number());
  return *a == *b;
}

bool same_snapshot(const cloud::DataSnapshot& a, const cloud::DataSnapshot& b) {
  if (a.key() != b.key() || !same_value(a.value(), b.value())) return false;
  if (a.children().size() != b.children().size()) return false;
  for (std::size_t i = 0; i < a.children().size(); ++i)
    if (!same_snapshot(a.children()[i], b.children()[i])) return false;
  return true;
}

std::string key_from(FuzzedDataProvider& in) {
  // Mostly a few keys, so paths meet; sometimes any short bytes.
  static const char* const kKeys[] = {"a", "b", "", "a/b", ".", "scores", "\xC3\xA9"};
  if (in.ConsumeBool()) return kKeys[in.ConsumeIntegralInRange<int>(0, 6)];
  return in.ConsumeRandomLengthString(8);
}

cloud::Path path_from(FuzzedDataProvider& in) {
  cloud::Path path(in.ConsumeIntegralInRange<int>(0, 4));
  for (auto& key : path) key = key_from(in);
  return path;
}

cloud::Value value_from(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      return cloud::Value::text(in.ConsumeRandomLengthString(16));
    case 1:
      return cloud::Value::integer(in.ConsumeIntegral<std::int64_t>());
    case 2:
      return cloud::Value::float32(in.ConsumeFloatingPoint<float>());
    case 3:
      return cloud::Value::float64(in.ConsumeFloatingPoint<double>());
    default:
      return cloud::Value::boolean(in.ConsumeBool());
  }
}

cloud::Write write_from(FuzzedDataProvider& in) {
  cloud::Write write;
  write.path = path_from(in);
  if (in.ConsumeIntegralInRange<int>(0, 2) != 0) write.value = value_from(in);
  return write;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::clear_scratch();
  const std::string file = (fuzz_support::scratch() / "cloud_database.sqlite3").string();
  std::string error;
  auto store = cloud::NodeStore::open(file, error);
  FUZZ_CHECK(store.has_value());

  FuzzedDataProvider in(data, size);
  ModelNode model;
  for (int op = 0; op < 64 && in.remaining_bytes() > 0; ++op) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
      case 1: {
        const cloud::Write write = write_from(in);
        FUZZ_CHECK(!store->apply({write}).has_value());
        model_apply(model, write);
        break;
      }
      case 2: {
        std::vector<cloud::Write> batch(in.ConsumeIntegralInRange<int>(0, 5));
        for (auto& write : batch) write = write_from(in);
        FUZZ_CHECK(!store->apply(batch).has_value());
        for (const auto& write : batch) model_apply(model, write);
        break;
      }
      case 3: {
        const cloud::Path path = path_from(in);
        std::string error;
        const auto got = store->read(path, error);
        FUZZ_CHECK(got.has_value());
        FUZZ_CHECK(same_snapshot(*got, model_read(model, path)));
        break;
      }
      default:
        store.reset();
        store = cloud::NodeStore::open(file, error);
        FUZZ_CHECK(store.has_value());
        break;
    }
  }
  std::string whole_error;
  const auto whole = store->read({}, whole_error);
  FUZZ_CHECK(whole.has_value());
  FUZZ_CHECK(same_snapshot(*whole, model_read(model, {})));
  return 0;
}

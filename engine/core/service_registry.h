#pragma once

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace engine {

// App-wide objects looked up by type. Each entry remembers the type it was
// provided as, so a lookup can only hand back a pointer of that same type;
// asking for anything else reads null.
class ServiceRegistry {
 public:
  // Replaces what was provided as T before; null removes it.
  template <class T>
  void provide(T* service) {
    const std::type_index key(typeid(T));
    if (!service) {
      entries_.erase(key);
      return;
    }
    auto holder = std::make_unique<Holder<T>>();
    holder->service = service;
    entries_[key] = std::move(holder);
  }

  template <class T>
  T* get() const {
    auto it = entries_.find(std::type_index(typeid(T)));
    if (it == entries_.end()) return nullptr;
    const auto* holder = dynamic_cast<const Holder<T>*>(it->second.get());
    return holder ? holder->service : nullptr;
  }

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    virtual ~Entry() = default;
  };
  template <class T>
  struct Holder final : Entry {
    T* service = nullptr;
  };

  std::unordered_map<std::type_index, std::unique_ptr<Entry>> entries_;
};

}  // namespace engine

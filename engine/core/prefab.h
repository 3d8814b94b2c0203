#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

class GameObject;

// A prefab is a recipe: it fills a freshly made root object (already placed at
// the requested position and rotation) with components and children, wired to
// each other. Copying a Prefab copies the reference to the recipe.
class Prefab {
 public:
  using Build = std::function<void(GameObject& root)>;
  Prefab() = default;
  Prefab(std::string name, Build build)
      : recipe_(std::make_shared<Recipe>(Recipe{std::move(name), std::move(build)})) {}

  explicit operator bool() const { return recipe_ != nullptr; }
  const std::string& name() const { return recipe_->name; }
  void build(GameObject& root) const { recipe_->build(root); }

 private:
  struct Recipe {
    std::string name;
    Build build;
  };
  std::shared_ptr<const Recipe> recipe_;
};

}  // namespace engine

/*
 * Checks that a registry of service pointers matches on the exact type used in provide(), and
 * holds at most one entry per type.
 */
#include "engine/core/service_registry.h"

#include <gtest/gtest.h>

namespace {

struct Speaker {
  virtual ~Speaker() = default;
  int volume = 0;
};
// Derives from Speaker so that a lookup by base has something it could wrongly match.
struct LoudSpeaker final : Speaker {};
struct Counter {
  int count = 0;
};

TEST(ServiceRegistryTest, ReadsBackOnlyAsTheTypeItWasProvidedAs) {
  engine::ServiceRegistry registry;
  LoudSpeaker loud;
  Counter counter;
  registry.provide<LoudSpeaker>(&loud);
  registry.provide<Counter>(&counter);

  EXPECT_EQ(registry.get<LoudSpeaker>(), &loud);
  EXPECT_EQ(registry.get<Counter>(), &counter);
  // A base, or the same type with another qualifier, is a different service.
  EXPECT_EQ(registry.get<Speaker>(), nullptr);
  EXPECT_EQ(registry.get<const Counter>(), nullptr);
  EXPECT_EQ(registry.get<int>(), nullptr);
}

TEST(ServiceRegistryTest, ProvidingAgainReplacesAndNullRemoves) {
  engine::ServiceRegistry registry;
  Counter first;
  Counter second;
  registry.provide<Counter>(&first);
  registry.provide<Counter>(&second);
  EXPECT_EQ(registry.get<Counter>(), &second);
  // Still one entry: the second pointer took the place of the first.
  EXPECT_EQ(registry.size(), 1u);

  // Null takes the entry out instead of storing a null service, so the size drops to 0 and the
  // type can be provided again.
  registry.provide<Counter>(nullptr);
  EXPECT_EQ(registry.get<Counter>(), nullptr);
  EXPECT_EQ(registry.size(), 0u);

  registry.provide<Counter>(&first);
  EXPECT_EQ(registry.get<Counter>(), &first);
}

}  // namespace

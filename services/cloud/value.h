#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace services::cloud {

// A value held by one database node: text, a number or a flag. Numbers keep
// the width they were written with, so a 32-bit float written by the game
// reads back with the same shortest digits ("12.34", not "12.340000152").
class Value {
 public:
  enum class Kind { Text, Integer, Float, Double, Bool };
  // The number a node's kind is stored as, by the embedded file and the
  // server alike: part of both formats, so never renumbered.
  static int stored_kind_code(Kind kind);

  static Value text(std::string text) { return Value(Kind::Text, std::move(text)); }
  static Value integer(std::int64_t number) { return Value(Kind::Integer, number); }
  static Value float32(float number) { return Value(Kind::Float, static_cast<double>(number)); }
  static Value float64(double number) { return Value(Kind::Double, number); }
  static Value boolean(bool flag) { return Value(Kind::Bool, flag); }

  Kind kind() const { return kind_; }
  bool is_text() const { return kind_ == Kind::Text; }
  bool is_number() const {
    return kind_ == Kind::Integer || kind_ == Kind::Float || kind_ == Kind::Double;
  }
  bool is_bool() const { return kind_ == Kind::Bool; }

  // Accessors for the value's own kind; others read as "", 0 or false.
  const std::string& as_text() const;
  double as_number() const;
  std::int64_t as_integer() const;
  bool as_bool() const;

  // The value's own text form: text unchanged; a number as its decimal
  // digits (whole numbers without a fraction, "42"; others in the shortest
  // form that reads back to the same number, "0.1"); a flag as "true" or
  // "false".
  std::string to_text() const;

  bool operator==(const Value&) const = default;

 private:
  using Payload = std::variant<std::string, std::int64_t, double, bool>;
  Value(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
  Kind kind_;
  Payload payload_;
};

// A copy of one node (and everything below it) as read at one moment. A node
// that holds children but no value of its own has no value(); a missing node
// has neither.
class DataSnapshot {
 public:
  DataSnapshot() = default;
  DataSnapshot(std::string key, std::optional<Value> value, std::vector<DataSnapshot> children = {})
      : key_(std::move(key)), value_(std::move(value)), children_(std::move(children)) {}

  const std::string& key() const { return key_; }  // "" for the root
  const std::optional<Value>& value() const { return value_; }
  const std::vector<DataSnapshot>& children() const { return children_; }
  bool exists() const { return value_.has_value() || !children_.empty(); }
  // The child with this exact key, if present.
  const DataSnapshot* child(const std::string& key) const;

  bool operator==(const DataSnapshot&) const = default;

 private:
  std::string key_;
  std::optional<Value> value_;
  std::vector<DataSnapshot> children_;
};

}  // namespace services::cloud

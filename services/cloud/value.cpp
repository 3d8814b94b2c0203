/*
 * Reads database values as text, numbers or flags and gives their printed form. The named
 * constructors pair each kind with its payload type, so to_text() can pick by kind_ and use
 * std::get without a mismatch. Float and Double share a double payload: the accessors look at the
 * payload type alone, while to_text() needs the kind to know the width to print.
 */
#include "services/cloud/value.h"

#include <charconv>
#include <cmath>

#include "engine/core/float_chars.h"

namespace services::cloud {

namespace {

template <class Number>
std::string shortest(Number number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  // Whole numbers print as plain digits, however large, while they are exact.
  if (number == std::trunc(number) && std::fabs(number) < 1e15) {
    char buffer[32];
    // The bound of 1e15 keeps this cast within the integer's range. 42.0 gives "42", and negative
    // zero loses its sign and gives "0".
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number)).ptr;
    return std::string(buffer, end);
  }
  char buffer[engine::kFloatCharsMax];
  const auto end = engine::write_shortest(buffer, number);
  return std::string(buffer, end);
}

}  // namespace

const std::string& Value::as_text() const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string empty;
  const auto* text = std::get_if<std::string>(&payload_);
  return text ? *text : empty;
}

double Value::as_number() const {
  if (const auto* d = std::get_if<double>(&payload_)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&payload_)) return static_cast<double>(*i);
  return 0.0;
}

// A fraction is cut toward zero, so -2.9 reads as -2; NaN and the infinities read as 0.
std::int64_t Value::as_integer() const {
  if (const auto* i = std::get_if<std::int64_t>(&payload_)) return *i;
  if (const auto* d = std::get_if<double>(&payload_); d && std::isfinite(*d))
    return static_cast<std::int64_t>(*d);
  return 0;
}

bool Value::as_bool() const {
  const auto* b = std::get_if<bool>(&payload_);
  return b && *b;
}

std::string Value::to_text() const {
  switch (kind_) {
    case Kind::Text:
      return as_text();
    case Kind::Integer:
      return std::to_string(std::get<std::int64_t>(payload_));
    case Kind::Float:
      return shortest(static_cast<float>(std::get<double>(payload_)));
    case Kind::Double:
      return shortest(std::get<double>(payload_));
    case Kind::Bool:
      return as_bool() ? "true" : "false";
  }
  return {};
}

// The pointer refers into children_, so it lasts no longer than this snapshot.
const DataSnapshot* DataSnapshot::child(const std::string& key) const {
  for (const auto& c : children_)
    if (c.key() == key) return &c;
  return nullptr;
}

int Value::stored_kind_code(Kind kind) {
  switch (kind) {
    case Kind::Text:
      return 0;
    case Kind::Integer:
      return 1;
    case Kind::Float:
      return 2;
    case Kind::Double:
      return 3;
    case Kind::Bool:
      return 4;
  }
  return 0;
}

}  // namespace services::cloud

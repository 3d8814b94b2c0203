/*
 * Plays the Java side by writing calls down as text and answering with handles into a list of
 * names. The list only grows, so a handle keeps its meaning for the bridge's lifetime, and later
 * lines can name earlier results.
 */
#include "engine/platform/java_bridge.h"

namespace engine {

JavaObject RecordingJavaBridge::hand_out(std::string name) {
  objects_.push_back(std::move(name));
  // The size after the push is the handle, so the first is 1 and 0 stays free for null.
  return static_cast<JavaObject>(objects_.size());
}

std::string RecordingJavaBridge::describe(const JavaValue& v) const {
  switch (v.kind) {
    case JavaValue::Kind::Null:
      return "null";
    case JavaValue::Kind::Text:
      return "\"" + v.text + "\"";
    case JavaValue::Kind::Object:
      // Also keeps the index below in range for handles that were never given out.
      if (v.object == 0 || v.object > objects_.size()) return "null";
      return objects_[v.object - 1];
  }
  return "null";
}

std::string RecordingJavaBridge::describe(const JavaArgs& args) const {
  std::string out;
  for (const JavaValue& a : args) {
    // No description is empty, so out is empty only before the first argument.
    if (!out.empty()) out += ", ";
    out += describe(a);
  }
  return out;
}

JavaObject RecordingJavaBridge::new_object(std::string_view class_name, const JavaArgs& args) {
  // Runs before the line is written, which reads the new name from the back of the list. Numbers
  // and handles can differ: after one static field, the first created object is "#1" with handle
  // 2.
  const JavaObject o = hand_out("#" + std::to_string(++numbered_));
  calls_.push_back(objects_.back() + " = new " + std::string(class_name) + "(" + describe(args) +
                   ")");
  return o;
}

JavaValue RecordingJavaBridge::get_static(std::string_view class_name, std::string_view field) {
  // A field is a value, not a step: it is named where it is used.
  return JavaValue::of(hand_out(std::string(class_name) + "." + std::string(field)));
}

JavaValue RecordingJavaBridge::call_static(std::string_view class_name, std::string_view method,
                                           const JavaArgs& args) {
  const std::string call =
      std::string(class_name) + "." + std::string(method) + "(" + describe(args) + ")";
  const JavaObject o = hand_out("#" + std::to_string(++numbered_));
  calls_.push_back(objects_.back() + " = " + call);
  return JavaValue::of(o);
}

JavaValue RecordingJavaBridge::call(JavaObject target, std::string_view method,
                                    const JavaArgs& args) {
  calls_.push_back(describe(JavaValue::of(target)) + "." + std::string(method) + "(" +
                   describe(args) + ")");
  // Instance calls give a Null value and use up no number.
  return {};
}

JavaObject RecordingJavaBridge::current_activity() {
  calls_.emplace_back("activity = currentActivity");
  // Each request adds a new handle, all reading "activity".
  return hand_out("activity");
}

}  // namespace engine

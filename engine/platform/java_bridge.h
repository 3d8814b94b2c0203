#pragma once

// A bridge to the Java objects of an Android host: create an object, read a
// static field, call a static or an instance method, and reach the host's
// current activity. That is all the game asks of Java (the share sheet). A
// desktop build has no Android and provides no bridge; tests record the calls
// with RecordingJavaBridge.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A Java object the bridge holds for the game; 0 is null.
using JavaObject = std::uint32_t;

// An argument or a result: nothing, a text or an object.
struct JavaValue {
  enum class Kind { Null, Text, Object };
  Kind kind = Kind::Null;
  std::string text;
  JavaObject object = 0;

  static JavaValue of(std::string_view t) { return {Kind::Text, std::string(t), 0}; }
  static JavaValue of(JavaObject o) { return {Kind::Object, {}, o}; }
};

using JavaArgs = std::vector<JavaValue>;

class JavaBridge {
 public:
  virtual ~JavaBridge() = default;
  // new <class_name>(args)
  virtual JavaObject new_object(std::string_view class_name, const JavaArgs& args) = 0;
  // <class_name>.<field>, a static field
  virtual JavaValue get_static(std::string_view class_name, std::string_view field) = 0;
  // <class_name>.<method>(args), a static method
  virtual JavaValue call_static(std::string_view class_name, std::string_view method,
                                const JavaArgs& args) = 0;
  // <target>.<method>(args)
  virtual JavaValue call(JavaObject target, std::string_view method, const JavaArgs& args) = 0;
  // The host's activity in the foreground.
  virtual JavaObject current_activity() = 0;
};

// Records every call as one line and answers with made-up objects, so a test
// can compare the exact sequence. Created and returned objects read as "#1", "#2", ... in
// the order they were handed out; a static field reads as its qualified name and the
// activity as "activity". Texts are quoted.
//   #1 = new android.content.Intent()
//   #1.setAction(android.content.Intent.ACTION_SEND)
//   #2 = android.net.Uri.parse("file:///data/screenshot.png")
class RecordingJavaBridge final : public JavaBridge {
 public:
  JavaObject new_object(std::string_view class_name, const JavaArgs& args) override;
  JavaValue get_static(std::string_view class_name, std::string_view field) override;
  JavaValue call_static(std::string_view class_name, std::string_view method,
                        const JavaArgs& args) override;
  JavaValue call(JavaObject target, std::string_view method, const JavaArgs& args) override;
  JavaObject current_activity() override;

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  JavaObject hand_out(std::string name);
  std::string describe(const JavaValue& v) const;
  std::string describe(const JavaArgs& args) const;

  std::vector<std::string> calls_;
  std::vector<std::string> objects_;  // the name of object n at n - 1
  int numbered_ = 0;                  // objects named "#n" so far
};

}  // namespace engine

/*
 * Drives one text field with taps, typed text and keys, and checks its contents, its focus and its
 * callbacks. The field sits at the centre, so tap(kCentre) gives it the focus that typing depends
 * on. Characters and key presses enter through separate input calls, and the callbacks record
 * finished edits and focus changes in order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::Key;
using engine::TextField;
using testing::ElementsAre;

class TextFieldTest : public testing_support::UIFixture {
 protected:
  // The callbacks are attached in the body, when the vectors they append to have been constructed.
  TextFieldTest() : field(element("name", canvas).object().add<TextField>()) {
    field.on_end_edit.push_back([this](const std::string& t) { ended.push_back(t); });
    engine.ui().on_text_focus = [this](bool on) { focus_changes.push_back(on); };
  }
  void type(const char* utf8) {
    engine.input().text(utf8);
    frame();
  }
  void press(Key k) {
    engine.input().key_down(k);
    engine.input().key_up(k);
    frame();
  }
  TextField& field;
  std::vector<std::string> ended;
  std::vector<bool> focus_changes;
};

TEST_F(TextFieldTest, TypingNeedsFocus) {
  type("ignored");
  EXPECT_EQ(field.text, "");
  tap(kCentre);
  EXPECT_TRUE(field.focused);
  EXPECT_EQ(engine.ui().focused_field(), &field);
  type("Zoë");
  // The newline is dropped from typed text while the space is kept.
  type(" 1\n");
  EXPECT_EQ(field.text, "Zoë 1");
}

TEST_F(TextFieldTest, BackspaceRemovesWholeCharacters) {
  tap(kCentre);
  // The four characters take 1, 2, 3 and 4 bytes in UTF-8, so removing single bytes would leave
  // broken text. The fifth Backspace below meets an empty field and changes nothing.
  type("aé日😀");
  const char* after[] = {"aé日", "aé", "a", "", ""};
  for (const char* want : after) {
    press(Key::Backspace);
    EXPECT_EQ(field.text, want);
  }
}

TEST_F(TextFieldTest, EnterOrATapElsewhereEndsTheEdit) {
  tap(kCentre);
  type("Ada");
  press(Key::Enter);
  EXPECT_FALSE(field.focused);
  tap(kCentre);
  // Focusing again keeps the earlier text and types at its end, so the second edit finishes as
  // "Adam".
  type("m");
  tap({10, 10});
  EXPECT_FALSE(field.focused);
  EXPECT_THAT(ended, ElementsAre("Ada", "Adam"));
  EXPECT_THAT(focus_changes, ElementsAre(true, false, true, false));
}

TEST_F(TextFieldTest, FocusedFieldKeepsBoundKeysFromButtons) {
  engine.input().bind("fire", {Key::Space});
  // Placed 500 units up so that the focusing tap misses it.
  button("fire", canvas, {0, 500}).action = "fire";
  tap(kCentre);
  events.clear();
  // The space bar arrives both as a key and as text; the field must take the text and the button
  // must not see the key.
  engine.input().key_down(Key::Space);
  engine.input().text(" ");
  frame();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(field.text, " ");
}

TEST_F(TextFieldTest, ByteLimitNeverSplitsACharacter) {
  field.max_bytes = 4;
  tap(kCentre);
  type("abcé");  // é needs two bytes, only one is left
  EXPECT_EQ(field.text, "abc");
  field.text.clear();
  // Twice two bytes fills the limit of 4 exactly; after that even the one-byte "x" is refused.
  type("éé");
  EXPECT_EQ(field.text, "éé");
  type("x");
  EXPECT_EQ(field.text, "éé");
}

TEST_F(TextFieldTest, ASelectedTextIsReplacedByTypingOrClearedByBackspace) {
  tap(kCentre);
  field.text = "Ann";
  field.selected = true;
  type("Bo");
  EXPECT_EQ(field.text, "Bo");
  type("b");
  EXPECT_EQ(field.text, "Bob") << "only the first typing replaces";
  field.selected = true;
  engine.input().key_down(engine::Key::Backspace);
  frame();
  EXPECT_EQ(field.text, "");
  EXPECT_FALSE(field.selected);
}

}  // namespace

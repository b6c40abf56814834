/*
 * Drives a one-line text field with key, paste and blink messages and checks its value, cursor
 * position and drawn text. Messages go through Update, which changes the state and may return a
 * command for the next blink; View then draws prompt, text and cursor from that state. Only a
 * focused field reacts to messages, so the tests focus it before pressing keys. Positions and
 * limits count characters, while widths count terminal cells.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/text_input.h"

namespace orvik::tui {
namespace {

Msg K(KeyType type) { return Key(type); }
Msg Alt(KeyType type) { return KeyMsg{.type = type, .alt = true}; }
Msg AltRune(const char* text) {
  return KeyMsg{.type = KeyType::kRunes, .runes = text, .alt = true};
}
Msg R(const char* text) { return RuneKey(text); }
Msg Paste(const char* text) { return PasteMsg{text}; }

// Colours off; the cursor cell shown in brackets so its place is visible in the text.
TextInputStyles Plain() {
  return {.cursor = [](const std::string& s) { return "[" + s + "]"; }};
}

// SetValue leaves the cursor after the last character, so tests built on this start from the end
// of their text.
TextInput Focused(const std::string& value = "") {
  TextInput input;
  input.SetStyles(Plain());
  input.SetValue(value);
  input.Focus();
  return input;
}

// Drops the commands that Update returns; the blink test calls Update itself because it needs
// them.
void Press(TextInput& input, const std::vector<Msg>& msgs) {
  for (const Msg& m : msgs) input.Update(m);
}

struct EditCase {
  const char* name;
  std::string start;  // initial value; the cursor starts at its end
  std::vector<Msg> keys;
  std::string value;
  // Counted in characters: the two typed in the utf8 case take six bytes but give 2.
  std::size_t pos;
  std::string view;
};

TEST(TextInputTest, EditsAndMovesTheCursor) {
  // Word steps pass over blanks first and then the word: in "one two three" the cursor goes from
  // 13 to 8, to 4 and, forward again, to 7, the end of two. Ctrl+w on "one two  " removes both
  // trailing blanks along with two. A paste turns a tab into a blank and \r\n into a single blank
  // and drops the control byte, which leaves 7 characters.
  const std::vector<EditCase> cases = {
      {"typing", "", {R("a"), R("b"), R(" "), R("c")}, "ab c", 4, "> ab c[ ]"},
      {"space key without text", "a", {K(KeyType::kSpace)}, "a ", 2, "> a [ ]"},
      {"utf8 typing",
       "",
       {R("\xe1\xbb\x87"), R("\xe4\xb8\xad")},
       "\xe1\xbb\x87\xe4\xb8\xad",
       2,
       "> \xe1\xbb\x87\xe4\xb8\xad[ ]"},
      {"left then insert", "ac", {K(KeyType::kLeft), R("b")}, "abc", 2, "> ab[c]"},
      {"home and end",
       "abc",
       {K(KeyType::kHome), R("x"), K(KeyType::kEnd), R("y")},
       "xabcy",
       5,
       "> xabcy[ ]"},
      {"ctrl+a", "abc", {K(KeyType::kCtrlA)}, "abc", 0, "> [a]bc"},
      {"ctrl+e", "abc", {K(KeyType::kCtrlA), K(KeyType::kCtrlE)}, "abc", 3, "> abc[ ]"},
      {"left stops at start", "a", {K(KeyType::kLeft), K(KeyType::kLeft)}, "a", 0, "> [a]"},
      {"right stops at end", "a", {K(KeyType::kRight)}, "a", 1, "> a[ ]"},
      {"backspace", "abc", {K(KeyType::kBackspace)}, "ab", 2, "> ab[ ]"},
      {"backspace at start does nothing",
       "ab",
       {K(KeyType::kHome), K(KeyType::kBackspace)},
       "ab",
       0,
       "> [a]b"},
      {"delete under cursor", "abc", {K(KeyType::kHome), K(KeyType::kDelete)}, "bc", 0, "> [b]c"},
      {"delete at end does nothing", "abc", {K(KeyType::kDelete)}, "abc", 3, "> abc[ ]"},
      {"ctrl+u deletes to start",
       "hello world",
       {K(KeyType::kLeft), K(KeyType::kLeft), K(KeyType::kCtrlU)},
       "ld",
       0,
       "> [l]d"},
      {"ctrl+k deletes to end",
       "hello world",
       {K(KeyType::kHome), K(KeyType::kRight), K(KeyType::kCtrlK)},
       "h",
       1,
       "> h[ ]"},
      {"ctrl+w deletes word before", "one two  ", {K(KeyType::kCtrlW)}, "one ", 4, "> one [ ]"},
      {"alt+backspace deletes word before",
       "one two",
       {Alt(KeyType::kBackspace)},
       "one ",
       4,
       "> one [ ]"},
      {"alt+d deletes word after",
       "one two",
       {K(KeyType::kHome), AltRune("d")},
       " two",
       0,
       "> [ ]two"},
      {"word motions",
       "one two three",
       {Alt(KeyType::kLeft), K(KeyType::kCtrlLeft), AltRune("f")},
       "one two three",
       7,
       "> one two[ ]three"},
      {"paste inserts at cursor", "ad", {K(KeyType::kLeft), Paste("bc")}, "abcd", 3, "> abc[d]"},
      {"paste flattens lines and tabs",
       "",
       {Paste(" a\tb\r\nc\x01 ")},
       " a b c ",
       7,
       ">  a b c [ ]"},
      {"unknown keys change nothing",
       "ab",
       {K(KeyType::kUp), K(KeyType::kEsc), K(KeyType::kTab), K(KeyType::kCtrlC), AltRune("x")},
       "ab",
       2,
       "> ab[ ]"},
  };
  for (const EditCase& c : cases) {
    TextInput input = Focused(c.start);
    Press(input, c.keys);
    EXPECT_EQ(input.Value(), c.value) << c.name;
    EXPECT_EQ(input.Position(), c.pos) << c.name;
    EXPECT_EQ(input.View(), c.view) << c.name;
  }
}

TEST(TextInputTest, PasswordEchoMasksEveryCharacter) {
  TextInput input = Focused();
  input.SetEchoMode(EchoMode::kPassword);
  Press(input, {R("p"), R("\xc3\xa9"), R(" "), R("w")});
  EXPECT_EQ(input.Value(), "p\xc3\xa9 w");
  EXPECT_EQ(input.View(), "> ****[ ]");
  input.Update(K(KeyType::kLeft));
  EXPECT_EQ(input.View(), "> ***[*]");
  // Word motions do not stop at the hidden blank.
  input.Update(Alt(KeyType::kLeft));
  EXPECT_EQ(input.Position(), 0u);
  input.Update(K(KeyType::kEnd));
  input.Update(K(KeyType::kCtrlW));
  // With visible text ctrl+w would leave the first word and its blank; here the hidden blank
  // doesn't count, so the whole value goes.
  EXPECT_EQ(input.Value(), "");

  input.SetEchoCharacter(U'\u2022');
  input.SetValue("ab");
  EXPECT_EQ(input.View(), "> \u2022\u2022[ ]");
  input.SetEchoMode(EchoMode::kNone);
  // With no echo not even the length shows; the cursor stays right after the prompt.
  EXPECT_EQ(input.View(), "> [ ]");
}

TEST(TextInputTest, PlaceholderShowsOnlyWhileEmpty) {
  TextInput input;
  input.SetStyles(Plain());
  input.SetPlaceholder("ERPNext");
  EXPECT_EQ(input.View(), "> ERPNext");
  input.Focus();
  EXPECT_EQ(input.View(), "> [E]RPNext");
  input.Update(R("x"));
  EXPECT_EQ(input.View(), "> x[ ]");
  input.Update(K(KeyType::kBackspace));
  EXPECT_EQ(input.View(), "> [E]RPNext");
  EXPECT_EQ(input.Value(), "");
}

TEST(TextInputTest, StyleHooksDecorateEachPiece) {
  TextInput input;
  input.SetPrompt("? ");
  input.SetPlaceholder("hint");
  input.SetStyles({.prompt = [](const std::string& s) { return "P(" + s + ")"; },
                   .text = [](const std::string& s) { return "T(" + s + ")"; },
                   .placeholder = [](const std::string& s) { return "H(" + s + ")"; },
                   .cursor = [](const std::string& s) { return "C(" + s + ")"; }});
  EXPECT_EQ(input.View(), "P(? )H(hint)");
  input.Focus();
  // The cursor hook takes the h, so the placeholder hook gets just the rest.
  EXPECT_EQ(input.View(), "P(? )C(h)H(int)");
  input.SetValue("ab");
  input.SetCursor(1);
  // Nothing follows the cursor, and the text hook leaves no mark for an empty piece: there is no
  // T() at the end.
  EXPECT_EQ(input.View(), "P(? )T(a)C(b)");
  input.Blur();
  EXPECT_EQ(input.View(), "P(? )T(ab)");
}

TEST(TextInputTest, DefaultCursorIsReverseVideo) {
  TextInput input;
  input.SetValue("a");
  input.Focus();
  // Code 27 ends reverse video alone, where a full reset would also end colours set around the
  // field.
  EXPECT_EQ(input.View(), "> a\x1b[7m \x1b[27m");
}

TEST(TextInputTest, UnfocusedInputIgnoresKeys) {
  TextInput input;
  input.SetStyles(Plain());
  input.SetValue("ab");
  // An ignored message gives back an empty command, which tests as false.
  EXPECT_FALSE(input.Update(R("x")));
  EXPECT_FALSE(input.Update(Paste("y")));
  EXPECT_EQ(input.Value(), "ab");
  EXPECT_EQ(input.View(), "> ab");
}

TEST(TextInputTest, CharacterLimitCutsTypingPastingAndSetValue) {
  TextInput input = Focused();
  input.SetCharLimit(3);
  // The a leaves room for two, so the paste is cut to bc and the e is refused.
  Press(input, {R("a"), Paste("bcd"), R("e")});
  EXPECT_EQ(input.Value(), "abc");
  input.SetValue("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");  // counted in characters, not bytes
  EXPECT_EQ(input.Value(), "\xc3\xa9\xc3\xa9\xc3\xa9");
}

TEST(TextInputTest, WidthScrollsToKeepTheCursorVisible) {
  TextInput input = Focused();
  input.SetWidth(5);
  input.SetValue("abcdefgh");
  // The cursor's blank cell counts toward the width and the prompt doesn't: efgh and the cursor
  // fill the 5 cells.
  EXPECT_EQ(input.View(), "> efgh[ ]");
  input.Update(K(KeyType::kHome));
  EXPECT_EQ(input.View(), "> [a]bcde");
  Press(input, {K(KeyType::kRight), K(KeyType::kRight), K(KeyType::kRight), K(KeyType::kRight),
                K(KeyType::kRight)});
  // Position 5 needs a sixth cell, so the window moves on by one and a drops out.
  EXPECT_EQ(input.View(), "> bcde[f]");
  input.Update(K(KeyType::kEnd));
  Press(input, {K(KeyType::kBackspace), K(KeyType::kBackspace), K(KeyType::kBackspace)});
  // Deleting at the end pulls hidden text back in: five characters and the cursor need 6 cells, so
  // again just the a is hidden.
  EXPECT_EQ(input.View(), "> bcde[ ]");
  EXPECT_EQ(input.Value(), "abcde");

  // Wide characters take two cells each.
  TextInput wide = Focused();
  wide.SetWidth(4);
  wide.SetValue("\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97");
  // Two characters and the cursor would need 2 + 2 + 1 = 5 cells, so one is shown and a cell stays
  // unused.
  EXPECT_EQ(wide.View(), "> \xe5\xad\x97[ ]");

  // A wide character under the cursor needs both its cells: the view scrolls to show it.
  TextInput under = Focused(
      "abc\xe4\xb8\xad"
      "d");
  // The d above is its own literal because a hex escape takes in all hex digits after it and would
  // swallow the d.
  under.SetWidth(4);
  Press(under, {K(KeyType::kHome), K(KeyType::kRight), K(KeyType::kRight), K(KeyType::kRight)});
  EXPECT_EQ(under.View(), "> bc[\xe4\xb8\xad]");

  // Moving left past the window shows the cursor at its left edge with the text after it.
  TextInput back = Focused("abcdefgh");
  back.SetWidth(5);
  Press(back, {K(KeyType::kLeft), K(KeyType::kLeft), K(KeyType::kLeft), K(KeyType::kLeft),
               K(KeyType::kLeft), K(KeyType::kLeft)});
  // Six steps left from 8 give position 2, left of the e that opens the window when the cursor is
  // at the end.
  EXPECT_EQ(back.View(), "> [c]defg");
  // A narrower width (a resize) keeps the cursor in view.
  back.SetWidth(2);
  EXPECT_EQ(back.View(), "> [c]d");
  back.Update(K(KeyType::kEnd));
  EXPECT_EQ(back.View(), "> h[ ]");

  TextInput hint;
  hint.SetStyles(Plain());
  hint.SetWidth(3);
  hint.SetPlaceholder("placeholder");
  EXPECT_EQ(hint.View(), "> pla");
}

TEST(TextInputTest, CursorBlinksOnlyForItsOwnCurrentTimer) {
  TextInput input = Focused("a");
  EXPECT_EQ(input.View(), "> a[ ]");

  // The initial blink (id 0) starts the focused input's timer without toggling.
  Cmd started = input.Update(MakeMsg(CursorBlinkMsg{}));
  ASSERT_EQ(started.GetKind(), Cmd::Kind::kTick);
  EXPECT_EQ(started.Delay(), TextInput::kBlinkInterval);
  const CursorBlinkMsg tick = *MsgAs<CursorBlinkMsg>(started.TickMsg());

  Cmd next = input.Update(started.TickMsg());
  EXPECT_EQ(input.View(), "> a ");  // off phase: the cell stays, without the cursor style
  ASSERT_EQ(next.GetKind(), Cmd::Kind::kTick);
  // A tick is good for one toggle: the first use above moved the field on to the next timer, so
  // the same message now changes nothing.
  EXPECT_FALSE(input.Update(started.TickMsg())) << "a stale timer is ignored";
  input.Update(next.TickMsg());
  EXPECT_EQ(input.View(), "> a[ ]");

  // Typing shows the cursor at once and restarts the timer.
  Cmd after_key = input.Update(R("b"));
  ASSERT_EQ(after_key.GetKind(), Cmd::Kind::kTick);
  EXPECT_NE(MsgAs<CursorBlinkMsg>(after_key.TickMsg())->tag, tick.tag);

  TextInput other = Focused("x");
  // The message carries the id of the field that started it, so it can't toggle a different one.
  EXPECT_FALSE(other.Update(after_key.TickMsg())) << "another input's timer";
  input.Blur();
  EXPECT_FALSE(input.Update(after_key.TickMsg()));
  EXPECT_EQ(input.View(), "> ab");
  // Without focus even the initial blink starts no timer.
  EXPECT_FALSE(input.Update(MakeMsg(CursorBlinkMsg{})));
}

TEST(TextInputTest, BlinkCommandIsAnImmediateInitialBlink) {
  const Cmd blink = TextInput::Blink();
  ASSERT_EQ(blink.GetKind(), Cmd::Kind::kTick);
  EXPECT_EQ(blink.Delay().count(), 0);
  ASSERT_NE(MsgAs<CursorBlinkMsg>(blink.TickMsg()), nullptr);
  // Id 0 belongs to no single field, so this command can start whichever field has the focus.
  EXPECT_EQ(MsgAs<CursorBlinkMsg>(blink.TickMsg())->id, 0);
}

}  // namespace
}  // namespace orvik::tui

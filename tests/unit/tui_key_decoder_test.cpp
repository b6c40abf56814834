#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/key_decoder.h"

namespace orvik::tui {
namespace {

// Names of decoded messages: a key's String(), "paste:<text>" for a paste.
std::vector<std::string> Names(const std::vector<Msg>& msgs) {
  std::vector<std::string> names;
  for (const Msg& msg : msgs) {
    if (const auto* key = MsgAs<KeyMsg>(msg)) names.push_back(key->String());
    if (const auto* paste = MsgAs<PasteMsg>(msg)) names.push_back("paste:" + paste->text);
  }
  return names;
}

// Feeds each chunk as one read; with `flush`, the ~50 ms timeout then passes.
std::vector<std::string> Decode(const std::vector<std::string>& chunks, bool flush = false) {
  KeyDecoder decoder;
  std::vector<Msg> all;
  for (const std::string& chunk : chunks) {
    for (Msg& m : decoder.Feed(chunk)) all.push_back(std::move(m));
  }
  if (flush) {
    for (Msg& m : decoder.Flush()) all.push_back(std::move(m));
  }
  return Names(all);
}

struct Case {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> want;
  bool flush = false;
};

TEST(KeyDecoderTest, DecodesKeysFromByteSequences) {
  const std::vector<Case> cases = {
      {"letters and digits", {"aZ9"}, {"a", "Z", "9"}},
      {"utf8 runes",
       {"\xc3\xa9\xe1\xbb\x87\xe4\xb8\xad\xf0\x9f\x98\x80"},
       {"\xc3\xa9", "\xe1\xbb\x87", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"}},
      {"space", {" "}, {" "}},
      {"enter is carriage return", {"\r"}, {"enter"}},
      {"line feed is ctrl+j", {"\n"}, {"ctrl+j"}},
      {"tab", {"\t"}, {"tab"}},
      {"shift+tab", {"\x1b[Z"}, {"shift+tab"}},
      {"csi arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {"up", "down", "right", "left"}},
      {"ss3 arrows", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, {"up", "down", "right", "left"}},
      {"backspace both forms", {"\x7f\x08"}, {"backspace", "backspace"}},
      {"delete", {"\x1b[3~"}, {"delete"}},
      {"home forms", {"\x1b[H\x1b[1~\x1bOH\x1b[7~"}, {"home", "home", "home", "home"}},
      {"end forms", {"\x1b[F\x1b[4~\x1bOF\x1b[8~"}, {"end", "end", "end", "end"}},
      {"page keys and insert", {"\x1b[5~\x1b[6~\x1b[2~"}, {"pgup", "pgdown", "insert"}},
      {"control letters",
       {"\x01\x05\x15\x0b\x17\x03"},
       {"ctrl+a", "ctrl+e", "ctrl+u", "ctrl+k", "ctrl+w", "ctrl+c"}},
      {"other controls",
       {std::string("\x00\x1c\x1d\x1e\x1f", 5)},
       {"ctrl+@", "ctrl+\\", "ctrl+]", "ctrl+^", "ctrl+_"}},
      {"alt+letter", {"\x1bx"}, {"alt+x"}},
      {"alt+backspace", {"\x1b\x7f"}, {"alt+backspace"}},
      {"alt+utf8", {"\x1b\xc3\xa9"}, {"alt+\xc3\xa9"}},
      {"modified arrows",
       {"\x1b[1;2A\x1b[1;5C\x1b[1;3D\x1b[1;3H"},
       {"shift+up", "ctrl+right", "alt+left", "alt+home"}},
      {"double escape then arrow", {"\x1b\x1b[A"}, {"esc", "up"}},
      {"unknown sequences are dropped", {"\x1b[15~a\x1b[<0;3;4Mb\x1bOPc"}, {"a", "b", "c"}},
      {"invalid utf8 is dropped", {"a\xff\xc3(b"}, {"a", "(", "b"}},
      {"bracketed paste",
       {"x\x1b[200~hi\tthere\r\n\x1b[A\x1b[201~y"},
       {"x", "paste:hi\tthere\r\n\x1b[A", "y"}},
      {"empty paste", {"\x1b[200~\x1b[201~"}, {"paste:"}},
      {"stray paste end is dropped", {"\x1b[201~q"}, {"q"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.chunks, c.flush), c.want) << c.name;
  }
}

TEST(KeyDecoderTest, JoinsSequencesSplitAcrossReads) {
  const std::vector<Case> cases = {
      {"arrow split after escape", {"\x1b", "[A"}, {"up"}},
      {"arrow split after bracket", {"\x1b[", "A"}, {"up"}},
      {"ss3 split", {"\x1bO", "B"}, {"down"}},
      {"delete split inside parameters", {"\x1b[", "3", "~"}, {"delete"}},
      {"modified arrow split", {"\x1b[1;", "5", "D"}, {"ctrl+left"}},
      {"utf8 rune split", {"\xe1", "\xbb", "\x87"}, {"\xe1\xbb\x87"}},
      {"emoji split", {"\xf0\x9f", "\x98\x80!"}, {"\xf0\x9f\x98\x80", "!"}},
      {"paste start split", {"\x1b[20", "0~ab", "c\x1b[201~"}, {"paste:abc"}},
      {"paste end split", {"\x1b[200~ab\x1b[2", "01~z"}, {"paste:ab", "z"}},
      {"paste end split after escape", {"\x1b[200~ab\x1b", "[201~"}, {"paste:ab"}},
      {"paste holding an escape that is not the end",
       {"\x1b[200~a\x1b[20", "x\x1b[201~"},
       {"paste:a\x1b[20x"}},
      {"alt split", {"\x1b", "x"}, {"alt+x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.chunks), c.want) << c.name;
  }
}

TEST(KeyDecoderTest, TimeoutResolvesIncompleteSequences) {
  const std::vector<Case> cases = {
      {"lone escape", {"\x1b"}, {"esc"}, true},
      {"escape then bracket is alt+[", {"\x1b["}, {"alt+["}, true},
      {"escape then O is alt+O", {"\x1bO"}, {"alt+O"}, true},
      {"half a csi sequence", {"\x1b[1"}, {"alt+[", "1"}, true},
      {"truncated rune is dropped", {"a\xe1\xbb"}, {"a"}, true},
      {"nothing held", {"ab"}, {"a", "b"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.chunks, c.flush), c.want) << c.name;
  }
}

TEST(KeyDecoderTest, ReportsWhatItHolds) {
  KeyDecoder decoder;
  EXPECT_TRUE(Names(decoder.Feed("\x1b")).empty());
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(Names(decoder.Feed("[B")), std::vector<std::string>{"down"});
  EXPECT_FALSE(decoder.Pending());

  // Inside a paste the timeout does not apply: the text keeps coming however slowly.
  EXPECT_TRUE(decoder.Feed("\x1b[200~slow").empty());
  EXPECT_TRUE(decoder.InPaste());
  EXPECT_FALSE(decoder.Pending());
  EXPECT_TRUE(decoder.Flush().empty());
  EXPECT_EQ(Names(decoder.Feed(" text\x1b[201~")), std::vector<std::string>{"paste:slow text"});
}

TEST(KeyDecoderTest, FinishDeliversAnUnterminatedPasteAndHeldKeys) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b[200~cut off\x1b[20").empty());
  EXPECT_EQ(Names(decoder.Finish()), std::vector<std::string>{"paste:cut off\x1b[20"});

  KeyDecoder held;
  EXPECT_TRUE(held.Feed("\x1b").empty());
  EXPECT_EQ(Names(held.Finish()), std::vector<std::string>{"esc"});
}

TEST(KeyDecoderTest, DropsAnEndlessCsiSequence) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b[" + std::string(100, '1')).empty());
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(Names(decoder.Feed("q")), std::vector<std::string>{"q"});
}

TEST(KeyMsgTest, KindsAndNames) {
  EXPECT_EQ(RuneKey(" ").type, KeyType::kSpace);
  EXPECT_EQ(RuneKey(" ").String(), " ");
  EXPECT_EQ(RuneKey("q").type, KeyType::kRunes);
  EXPECT_EQ((KeyMsg{.type = KeyType::kEnter, .alt = true}.String()), "alt+enter");
  EXPECT_EQ(Key(KeyType::kShiftTab).String(), "shift+tab");
}

}  // namespace
}  // namespace orvik::tui

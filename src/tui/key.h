// Key presses as values. Screens match keys either by kind (`KeyType::kEnter`) or by name
// (`key.String() == "ctrl+c"`); the names follow the Elm-style terminal UI family so that key
// tables read the same everywhere: "enter", "tab", "shift+tab", "up", "backspace", "ctrl+a",
// "alt+x", a printable character as itself, and the space bar as " ".
#pragma once

#include <string>

namespace orvik::tui {

enum class KeyType {
  kRunes,  // one printable character, in KeyMsg::runes
  kSpace,  // the space bar; runes is " "
  kEnter,
  kTab,
  kShiftTab,
  kBackspace,
  kDelete,
  kInsert,
  kUp,
  kDown,
  kLeft,
  kRight,
  kShiftUp,
  kShiftDown,
  kShiftLeft,
  kShiftRight,
  kCtrlUp,
  kCtrlDown,
  kCtrlLeft,
  kCtrlRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDown,
  kEsc,
  // Control characters 0x00..0x1f that have no key of their own (tab, enter and backspace do).
  kCtrlAt,
  kCtrlA,
  kCtrlB,
  kCtrlC,
  kCtrlD,
  kCtrlE,
  kCtrlF,
  kCtrlG,
  kCtrlJ,  // 0x0a: a line feed; the terminal's Enter sends 0x0d
  kCtrlK,
  kCtrlL,
  kCtrlN,
  kCtrlO,
  kCtrlP,
  kCtrlQ,
  kCtrlR,
  kCtrlS,
  kCtrlT,
  kCtrlU,
  kCtrlV,
  kCtrlW,
  kCtrlX,
  kCtrlY,
  kCtrlZ,
  kCtrlBackslash,
  kCtrlCloseBracket,
  kCtrlCaret,
  kCtrlUnderscore,
};

struct KeyMsg {
  KeyType type = KeyType::kRunes;
  std::string runes;  // UTF-8 text of the character for kRunes and kSpace, empty otherwise
  bool alt = false;   // the key came after Escape (the terminal's Alt/Meta prefix)

  // "alt+" when alt is set, then the key's name; a character's name is its own text.
  std::string String() const;
  bool operator==(const KeyMsg&) const = default;
};

// A key of the given kind without modifiers.
inline KeyMsg Key(KeyType type) { return KeyMsg{.type = type}; }
// A printable character (its UTF-8 text); " " gives the space key.
KeyMsg RuneKey(std::string text);

}  // namespace orvik::tui

/*
 * Gives key presses the names that screens compare against, and builds key messages from text. A
 * character is named by its own bytes, other kinds get their name from one switch, and the Alt
 * prefix goes in front of either. Nothing here keeps state, so equal messages have equal names.
 */
#include "tui/key.h"

#include <utility>

namespace orvik::tui {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// KeyType added without a name.
const char* KeyName(KeyType type) {
  switch (type) {
    case KeyType::kRunes:
      return "";
    case KeyType::kSpace:
      return " ";
    case KeyType::kEnter:
      return "enter";
    case KeyType::kTab:
      return "tab";
    case KeyType::kShiftTab:
      return "shift+tab";
    case KeyType::kBackspace:
      return "backspace";
    case KeyType::kDelete:
      return "delete";
    case KeyType::kInsert:
      return "insert";
    case KeyType::kUp:
      return "up";
    case KeyType::kDown:
      return "down";
    case KeyType::kLeft:
      return "left";
    case KeyType::kRight:
      return "right";
    case KeyType::kShiftUp:
      return "shift+up";
    case KeyType::kShiftDown:
      return "shift+down";
    case KeyType::kShiftLeft:
      return "shift+left";
    case KeyType::kShiftRight:
      return "shift+right";
    case KeyType::kCtrlUp:
      return "ctrl+up";
    case KeyType::kCtrlDown:
      return "ctrl+down";
    case KeyType::kCtrlLeft:
      return "ctrl+left";
    case KeyType::kCtrlRight:
      return "ctrl+right";
    case KeyType::kHome:
      return "home";
    case KeyType::kEnd:
      return "end";
    case KeyType::kPgUp:
      return "pgup";
    case KeyType::kPgDown:
      return "pgdown";
    case KeyType::kEsc:
      return "esc";
    case KeyType::kCtrlAt:
      return "ctrl+@";
    case KeyType::kCtrlA:
      return "ctrl+a";
    case KeyType::kCtrlB:
      return "ctrl+b";
    case KeyType::kCtrlC:
      return "ctrl+c";
    case KeyType::kCtrlD:
      return "ctrl+d";
    case KeyType::kCtrlE:
      return "ctrl+e";
    case KeyType::kCtrlF:
      return "ctrl+f";
    case KeyType::kCtrlG:
      return "ctrl+g";
    case KeyType::kCtrlJ:
      return "ctrl+j";
    case KeyType::kCtrlK:
      return "ctrl+k";
    case KeyType::kCtrlL:
      return "ctrl+l";
    case KeyType::kCtrlN:
      return "ctrl+n";
    case KeyType::kCtrlO:
      return "ctrl+o";
    case KeyType::kCtrlP:
      return "ctrl+p";
    case KeyType::kCtrlQ:
      return "ctrl+q";
    case KeyType::kCtrlR:
      return "ctrl+r";
    case KeyType::kCtrlS:
      return "ctrl+s";
    case KeyType::kCtrlT:
      return "ctrl+t";
    case KeyType::kCtrlU:
      return "ctrl+u";
    case KeyType::kCtrlV:
      return "ctrl+v";
    case KeyType::kCtrlW:
      return "ctrl+w";
    case KeyType::kCtrlX:
      return "ctrl+x";
    case KeyType::kCtrlY:
      return "ctrl+y";
    case KeyType::kCtrlZ:
      return "ctrl+z";
    case KeyType::kCtrlBackslash:
      return "ctrl+\\";
    case KeyType::kCtrlCloseBracket:
      return "ctrl+]";
    case KeyType::kCtrlCaret:
      return "ctrl+^";
    case KeyType::kCtrlUnderscore:
      return "ctrl+_";
  }
  // Reached only if type holds a value outside the enumerators, since each case above returns.
  return "";
}

}  // namespace

std::string KeyMsg::String() const {
  std::string name = alt ? "alt+" : "";
  // Runes must be handled before the lookup, which sees the kind but not the text: alt with "x"
  // gives "alt+x", alt with kUp gives "alt+up".
  if (type == KeyType::kRunes) return name + runes;
  return name + KeyName(type);
}

KeyMsg RuneKey(std::string text) {
  // The decoder builds its space key here too, so both compare equal. Key(KeyType::kSpace) leaves
  // runes empty and therefore differs from this value under operator==.
  if (text == " ") return KeyMsg{.type = KeyType::kSpace, .runes = " "};
  return KeyMsg{.type = KeyType::kRunes, .runes = std::move(text)};
}

}  // namespace orvik::tui

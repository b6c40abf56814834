/*
 * Splits raw terminal bytes into keys and pastes, keeping what it cannot yet decide for the next
 * call. New bytes join pending_, and Decode walks them from the front, handing each position to
 * the escape or plain parser, or to ConsumePaste while a paste is open. The parsers are stateless
 * and answer with a Parsed. Outside a paste, the final flag turns waiting for more bytes into a
 * decision on those at hand.
 */
#include "tui/key_decoder.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "tui/utf8.h"

namespace orvik::tui {

namespace {

constexpr std::string_view kPasteEnd = "\x1b[201~";
// A CSI sequence longer than this is garbage, not a key: drop it rather than hold it forever.
constexpr std::size_t kMaxCsiLength = 64;

// With need_more set, Decode stops and keeps the bytes. Otherwise used is at least 1, which is
// what moves its loop forward; a result with neither key nor paste_start drops those bytes.
struct Parsed {
  bool need_more = false;
  std::size_t used = 0;
  std::optional<KeyMsg> key;
  bool paste_start = false;
};

Parsed NeedMore() { return {.need_more = true}; }
Parsed Skip(std::size_t n) { return {.used = n}; }
Parsed Got(KeyMsg key, std::size_t n) { return {.used = n, .key = std::move(key)}; }

// The byte is the index, so c must be below 0x20: 0x03 gives kCtrlC, 0x0d gives kEnter.
KeyType ControlKey(unsigned char c) {
  static constexpr KeyType kTable[0x20] = {
      KeyType::kCtrlAt,    KeyType::kCtrlA,          KeyType::kCtrlB,
      KeyType::kCtrlC,     KeyType::kCtrlD,          KeyType::kCtrlE,
      KeyType::kCtrlF,     KeyType::kCtrlG,          KeyType::kBackspace,
      KeyType::kTab,       KeyType::kCtrlJ,          KeyType::kCtrlK,
      KeyType::kCtrlL,     KeyType::kEnter,          KeyType::kCtrlN,
      KeyType::kCtrlO,     KeyType::kCtrlP,          KeyType::kCtrlQ,
      KeyType::kCtrlR,     KeyType::kCtrlS,          KeyType::kCtrlT,
      KeyType::kCtrlU,     KeyType::kCtrlV,          KeyType::kCtrlW,
      KeyType::kCtrlX,     KeyType::kCtrlY,          KeyType::kCtrlZ,
      KeyType::kEsc,       KeyType::kCtrlBackslash,  KeyType::kCtrlCloseBracket,
      KeyType::kCtrlCaret, KeyType::kCtrlUnderscore,
  };
  return kTable[c];
}

// A key that does not start with ESC: a control character, the space bar or one UTF-8 character.
Parsed ParsePlain(std::string_view s, bool final) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == 0x7f) return Got(Key(KeyType::kBackspace), 1);
  if (c < 0x20) return Got(Key(ControlKey(c)), 1);
  if (c == ' ') return Got(RuneKey(" "), 1);
  const utf8::Decoded d = utf8::Decode(s);
  // A size of 0 is taken as a character cut short: wait for the rest, or on a final pass drop one
  // byte and try the next.
  if (d.size == 0) return final ? Skip(1) : NeedMore();
  if (d.size < 0) return Skip(1);
  const auto n = static_cast<std::size_t>(d.size);
  return Got(KeyMsg{.type = KeyType::kRunes, .runes = std::string(s.substr(0, n))}, n);
}

KeyType Arrow(char final, bool shift, bool ctrl) {
  static constexpr KeyType kPlain[] = {KeyType::kUp, KeyType::kDown, KeyType::kRight,
                                       KeyType::kLeft};
  static constexpr KeyType kShift[] = {KeyType::kShiftUp, KeyType::kShiftDown, KeyType::kShiftRight,
                                       KeyType::kShiftLeft};
  static constexpr KeyType kCtrl[] = {KeyType::kCtrlUp, KeyType::kCtrlDown, KeyType::kCtrlRight,
                                      KeyType::kCtrlLeft};
  // The tables follow the final bytes A, B, C, D, so 'C' gives index 2, right; other bytes would
  // index outside them. With both modifiers, ctrl wins.
  const int i = final - 'A';
  return ctrl ? kCtrl[i] : shift ? kShift[i] : kPlain[i];
}

std::optional<KeyType> TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return KeyType::kHome;
    case 2:
      return KeyType::kInsert;
    case 3:
      return KeyType::kDelete;
    case 4:
    case 8:
      return KeyType::kEnd;
    case 5:
      return KeyType::kPgUp;
    case 6:
      return KeyType::kPgDown;
    default:
      return std::nullopt;
  }
}

// The key of a complete CSI sequence with numeric parameters "a;b" (b is the xterm modifier:
// 1 + shift 1 + alt 2 + ctrl 4).
Parsed CsiKey(std::string_view params, char final, std::size_t used) {
  if (!std::ranges::all_of(params, [](char c) { return (c >= '0' && c <= '9') || c == ';'; })) {
    return Skip(used);
  }
  // The defaults stand in for missing parts, because from_chars leaves its target alone when it
  // finds no digits. A bare ESC [ A thus has modifier 1, nothing held.
  int values[2] = {0, 1};
  for (int i = 0; i < 2 && !params.empty(); ++i) {
    const std::size_t semi = params.find(';');
    const std::string_view part = params.substr(0, semi);
    std::from_chars(part.data(), part.data() + part.size(), values[i]);
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
  }
  // For "1;5" this is 5 - 1 = 4, ctrl alone; the max keeps an explicit 0 from turning into -1,
  // which would set every bit.
  const int mod = std::max(values[1] - 1, 0);
  const bool shift = (mod & 1) != 0, alt = (mod & 2) != 0, ctrl = (mod & 4) != 0;
  std::optional<KeyType> type;
  if (final >= 'A' && final <= 'D') type = Arrow(final, shift, ctrl);
  if (final == 'H') type = KeyType::kHome;
  if (final == 'F') type = KeyType::kEnd;
  if (final == 'Z') type = KeyType::kShiftTab;
  // Must come before TildeKey, which has no entry for 200 and would have the paste start dropped.
  if (final == '~' && values[0] == 200) return {.used = used, .paste_start = true};
  if (final == '~') type = TildeKey(values[0]);
  if (!type) return Skip(used);
  return Got(KeyMsg{.type = *type, .alt = alt}, used);
}

Parsed ParseCsi(std::string_view s) {
  // Starts after ESC and "[", then passes the parameter bytes and the intermediate bytes to reach
  // the final one.
  std::size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3f) ++i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2f) ++i;
  if (i >= s.size()) return s.size() > kMaxCsiLength ? Skip(s.size()) : NeedMore();
  const char final = s[i];
  // The offending byte is not consumed, so an ESC or control character that cuts a sequence short
  // is still decoded.
  if (final < 0x40 || final > 0x7e) return Skip(i);
  return CsiKey(s.substr(2, i - 2), final, i + 1);
}

// Reads s[2] unchecked; ParseEscape calls it only with three bytes or more.
Parsed ParseSs3(std::string_view s) {
  const char c = s[2];
  if (c >= 'A' && c <= 'D') return Got(Key(Arrow(c, false, false)), 3);
  if (c == 'H') return Got(Key(KeyType::kHome), 3);
  if (c == 'F') return Got(Key(KeyType::kEnd), 3);
  return Skip(3);
}

Parsed ParseEscape(std::string_view s, bool final) {
  if (s.size() == 1) return final ? Got(Key(KeyType::kEsc), 1) : NeedMore();
  // Only the first ESC is used up, as the second may open a sequence: ESC ESC [ A gives esc, then
  // up.
  if (s[1] == '\x1b') return Got(Key(KeyType::kEsc), 1);
  if (s[1] == '[') {
    Parsed csi = ParseCsi(s);
    // An incomplete sequence falls through only on a final pass: ESC [ 1 then becomes alt+[
    // followed by "1".
    if (!csi.need_more || !final) return csi;
  } else if (s[1] == 'O') {
    if (s.size() >= 3) return ParseSs3(s);
    if (!final) return NeedMore();
  }
  // ESC then an ordinary key is that key with Alt held (also ESC "[" or "O" left incomplete).
  Parsed inner = ParsePlain(s.substr(1), final);
  if (inner.need_more) return inner;
  // The bytes after ESC made no key, so ESC is reported alone and they are parsed again on the
  // next round.
  if (!inner.key) return Got(Key(KeyType::kEsc), 1);
  inner.key->alt = true;
  inner.used += 1;
  return inner;
}

}  // namespace

std::vector<Msg> KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  return Decode(false);
}

std::vector<Msg> KeyDecoder::Flush() {
  if (in_paste_) return {};
  return Decode(true);
}

std::vector<Msg> KeyDecoder::Finish() {
  std::vector<Msg> out = Decode(true);
  if (in_paste_) {
    // Decode may have held back the start of a terminator, such as ESC [ 2; nothing can complete
    // it now, so it is paste text.
    paste_.append(pending_);
    pending_.clear();
    out.emplace_back(PasteMsg{std::move(paste_)});
    paste_.clear();
    in_paste_ = false;
  }
  return out;
}

std::vector<Msg> KeyDecoder::Decode(bool final) {
  std::vector<Msg> out;
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    if (in_paste_) {
      pos = ConsumePaste(pos, out);
      if (in_paste_) break;
      continue;
    }
    const std::string_view rest = std::string_view(pending_).substr(pos);
    Parsed p = rest[0] == '\x1b' ? ParseEscape(rest, final) : ParsePlain(rest, final);
    if (p.need_more) break;
    if (p.paste_start) {
      in_paste_ = true;
      paste_.clear();
    }
    if (p.key) out.emplace_back(std::move(*p.key));
    pos += p.used;
  }
  // Erased once, after the loop, because pos counts from the old start of pending_ and the parsers
  // work on views into it.
  pending_.erase(0, pos);
  return out;
}

std::size_t KeyDecoder::ConsumePaste(std::size_t pos, std::vector<Msg>& out) {
  const std::string_view rest = std::string_view(pending_).substr(pos);
  const std::size_t end = rest.find(kPasteEnd);
  if (end != std::string_view::npos) {
    paste_.append(rest.substr(0, end));
    out.emplace_back(PasteMsg{std::move(paste_)});
    paste_.clear();
    in_paste_ = false;
    return pos + end + kPasteEnd.size();
  }
  // Hold back a tail that may be the first bytes of the terminator.
  std::size_t keep = std::min(rest.size(), kPasteEnd.size() - 1);
  while (keep > 0 && !rest.ends_with(kPasteEnd.substr(0, keep))) --keep;
  // For "ab" ESC "[2" the loop stops at keep = 3: "ab" moves to paste_, and the three held bytes
  // stay in pending_ for the next call.
  paste_.append(rest.substr(0, rest.size() - keep));
  return pos + rest.size() - keep;
}

}  // namespace orvik::tui

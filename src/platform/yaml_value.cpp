#include "platform/yaml_value.h"

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>

#include <array>
#include <exception>
#include <new>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/text.h"

namespace orvik::yamlio {
namespace {

using text::IsValidUTF8;
using text::Quote;

constexpr int kIndent = 4;
// Deep enough for any compose file a person writes; self-referencing aliases hit it at once.
constexpr int kMaxDepth = 64;
// Aliases can make a small document expand exponentially when followed.
constexpr size_t kMaxNodes = 10000;
// Readers accept a plain "key:" only up to this length; longer keys would need "? key" syntax.
constexpr size_t kMaxKeyLength = 1024;
// What a document may decode to, every alias counted at the full size of what it repeats: a file
// of a megabyte that repeats an alias to a large value would otherwise decode to gigabytes.
constexpr size_t kMaxDecodedBytes = size_t{16} << 20;
// What a node costs beyond its text, so that a flood of aliases to empty values counts too.
constexpr size_t kNodeCost = 16;

Error MarkError(const YAML::Mark& mark, std::string_view message) {
  if (mark.is_null()) return Error(fmt::format("yaml: {}", message));
  return Error(
      fmt::format("yaml: line {}, column {}: {}", mark.line + 1, mark.column + 1, message));
}

// Walks the parser's events before any node is built: measures the decoded size (aliases
// included) and refuses a key that appears twice in one mapping, which the node reader would
// otherwise settle silently by keeping the first. Records the first fault and ignores the rest.
class Scanner : public YAML::EventHandler {
 public:
  const std::optional<Error>& error() const { return error_; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (error_) return;
    Item(mark, nullptr);
    Add(mark, kNodeCost);
    if (anchor != YAML::NullAnchor) anchors_[anchor] = {kNodeCost, std::nullopt};
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (error_) return;
    auto it = anchors_.find(anchor);
    // An alias inside its own anchor has no size yet: the converter refuses that cycle.
    if (it == anchors_.end()) {
      Item(mark, nullptr);
      Add(mark, kNodeCost);
      return;
    }
    Item(mark, it->second.scalar ? &*it->second.scalar : nullptr);
    Add(mark, it->second.size);
  }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                const std::string& value) override {
    if (error_) return;
    Item(mark, &value);
    Add(mark, value.size() + kNodeCost);
    if (anchor != YAML::NullAnchor) anchors_[anchor] = {value.size() + kNodeCost, value};
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    Open(mark, anchor, false);
  }
  void OnSequenceEnd() override { Close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    Open(mark, anchor, true);
  }
  void OnMapEnd() override { Close(); }

 private:
  struct Frame {
    bool mapping = false;
    YAML::anchor_t anchor = YAML::NullAnchor;
    size_t start = 0;
    bool at_key = true;
    std::unordered_set<std::string> keys;
  };
  struct Anchor {
    size_t size = 0;
    std::optional<std::string> scalar;  // for keys given as an alias
  };

  void Open(const YAML::Mark& mark, YAML::anchor_t anchor, bool mapping) {
    if (error_) return;
    Item(mark, nullptr);
    size_t start = total_;
    Add(mark, kNodeCost);
    open_.push_back(Frame{.mapping = mapping, .anchor = anchor, .start = start});
  }
  void Close() {
    if (error_ || open_.empty()) return;
    Frame frame = std::move(open_.back());
    open_.pop_back();
    if (frame.anchor != YAML::NullAnchor) {
      anchors_[frame.anchor] = {total_ - frame.start, std::nullopt};
    }
  }
  // A node placed into the innermost collection; in a mapping, every other one is a key. Keys
  // that are not texts (null, collections) are left to the readers, which refuse them.
  void Item(const YAML::Mark& mark, const std::string* text) {
    if (open_.empty() || !open_.back().mapping) return;
    Frame& frame = open_.back();
    if (frame.at_key && text != nullptr && !frame.keys.insert(*text).second) {
      error_ = MarkError(mark, fmt::format("duplicate key {}", Quote(*text)));
    }
    frame.at_key = !frame.at_key;
  }
  // Every size recorded stays below the cap (the first excess stops the walk), so no sum wraps.
  void Add(const YAML::Mark& mark, size_t bytes) {
    if (error_) return;
    total_ += bytes;
    if (total_ > kMaxDecodedBytes) {
      error_ =
          MarkError(mark, fmt::format("document expands beyond {} MiB", kMaxDecodedBytes >> 20));
    }
  }

  std::vector<Frame> open_;
  std::unordered_map<YAML::anchor_t, Anchor> anchors_;
  size_t total_ = 0;
  std::optional<Error> error_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool LooksLikeNumber(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  if (!IsDigit(s.front()) && !(s.front() == '.' && s.size() > 1 && IsDigit(s[1]))) return false;
  // Integers in any base, floats, sexagesimal numbers ("22:22") and timestamps.
  constexpr std::string_view kNumberish = "0123456789abcdefABCDEF_.:xXoObBeE+-tTzZ ";
  return s.find_first_not_of(kNumberish) == std::string_view::npos;
}

// yaml-cpp writes line breaks other than "\n" (and other control characters) raw into plain
// scalars, where a reader ends the line; the double-quoted style escapes them.
bool HasBreakOrControl(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  for (std::string_view special : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xef\xbb\xbf"}) {
    if (s.find(special) != std::string_view::npos) return true;
  }
  return false;
}

Result<std::string> FormatScalar(const std::string& text, bool plain) {
  if (!IsValidUTF8(text)) {
    return Fail(fmt::format("yaml: cannot encode {}: invalid UTF-8", Quote(text)));
  }
  // yaml-cpp silently writes U+FFFD in place of these two.
  if (text.find("\xef\xbf\xbe") != std::string::npos ||
      text.find("\xef\xbf\xbf") != std::string::npos) {
    return Fail(fmt::format("yaml: cannot encode {}: noncharacter U+FFFE or U+FFFF", Quote(text)));
  }
  if (plain) return text;
  YAML::Emitter emitter;
  if (LooksLikeNonString(text) || HasBreakOrControl(text)) emitter << YAML::DoubleQuoted;
  emitter << text;
  if (!emitter.good()) return Fail("yaml: " + emitter.GetLastError());
  return std::string(emitter.c_str(), emitter.size());
}

class Writer {
 public:
  Status Root(const Value& v) {
    if (v.kind == Value::Kind::kMapping && !v.entries.empty()) return Entries(v.entries, 0, false);
    if (v.kind == Value::Kind::kSequence && !v.items.empty()) return Items(v.items, 0);
    ORVIK_TRY(Inline(v));
    out_.erase(0, 1);  // Inline() starts with the blank that follows a key
    return Ok();
  }
  std::string Take() { return std::move(out_); }

 private:
  // A value that fits on the current line, after "key:" or "-".
  Status Inline(const Value& v) {
    switch (v.kind) {
      case Value::Kind::kNone:
        out_ += " null\n";
        return Ok();
      case Value::Kind::kScalar: {
        auto text = FormatScalar(v.text, v.plain);
        if (!text) return Fail(text.error());
        out_ += " " + *text + "\n";
        return Ok();
      }
      case Value::Kind::kSequence:
        out_ += " []\n";
        return Ok();
      case Value::Kind::kMapping:
        out_ += " {}\n";
        return Ok();
    }
    return Ok();
  }

  Status AfterKey(const Value& v, int indent) {
    if (v.kind == Value::Kind::kSequence && !v.items.empty()) {
      out_ += "\n";
      return Items(v.items, indent + kIndent);
    }
    if (v.kind == Value::Kind::kMapping && !v.entries.empty()) {
      out_ += "\n";
      return Entries(v.entries, indent + kIndent, false);
    }
    return Inline(v);
  }

  Status Entries(const std::vector<std::pair<std::string, Value>>& entries, int indent,
                 bool first_inline) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0 || !first_inline) out_.append(static_cast<size_t>(indent), ' ');
      auto key = FormatScalar(entries[i].first, false);
      if (!key) return Fail(key.error());
      if (key->size() > kMaxKeyLength) {
        return Fail(fmt::format("yaml: cannot encode a key longer than {} bytes", kMaxKeyLength));
      }
      out_ += *key + ":";
      ORVIK_TRY(AfterKey(entries[i].second, indent));
    }
    return Ok();
  }

  // The dash sits at `indent`; a mapping item continues on the dash's line.
  Status Items(const std::vector<Value>& items, int indent) {
    for (const Value& item : items) {
      out_.append(static_cast<size_t>(indent), ' ');
      out_ += "-";
      if (item.kind == Value::Kind::kMapping && !item.entries.empty()) {
        out_ += " ";
        ORVIK_TRY(Entries(item.entries, indent + 2, true));
      } else if (item.kind == Value::Kind::kSequence && !item.items.empty()) {
        out_ += "\n";
        ORVIK_TRY(Items(item.items, indent + 2));
      } else {
        ORVIK_TRY(Inline(item));
      }
    }
    return Ok();
  }

  std::string out_;
};

class Converter {
 public:
  Result<Value> Convert(const YAML::Node& node, int depth) {
    if (!node.IsDefined()) return Value{};
    if (depth > kMaxDepth) return Fail(DecodeError(node, "nesting too deep"));
    if (++nodes_ > kMaxNodes) return Fail(DecodeError(node, "document too large"));
    switch (node.Type()) {
      case YAML::NodeType::Scalar:
        return Value::String(node.Scalar());
      case YAML::NodeType::Sequence: {
        Value out = Value::Sequence();
        for (const YAML::Node& item : node) {
          auto v = Convert(item, depth + 1);
          if (!v) return v;
          out.items.push_back(std::move(*v));
        }
        return out;
      }
      case YAML::NodeType::Map: {
        Value out = Value::Mapping();
        for (const auto& entry : node) {
          auto key = ToString(entry.first, "key");
          if (!key) return Fail(key.error());
          auto v = Convert(entry.second, depth + 1);
          if (!v) return v;
          out.entries.emplace_back(std::move(*key), std::move(*v));
        }
        return out;
      }
      default:
        return Value{};
    }
  }

 private:
  size_t nodes_ = 0;
};

}  // namespace

Value Value::Strings(const std::vector<std::string>& strings) {
  Value out = Sequence();
  for (const std::string& s : strings) out.items.push_back(String(s));
  return out;
}

bool LooksLikeNonString(std::string_view text) {
  static constexpr std::array<std::string_view, 17> kWords = {
      "",   "~",   "null", "y",  "yes",  "n",     "no",    "true", "false",
      "on", "off", "=",    "<<", ".inf", "+.inf", "-.inf", ".nan"};
  std::string lower = text::AsciiLower(text);
  for (std::string_view word : kWords) {
    if (lower == word) return true;
  }
  return LooksLikeNumber(text);
}

Result<std::string> Emit(const Value& root) {
  Writer writer;
  ORVIK_TRY(writer.Root(root));
  return writer.Take();
}

Result<YAML::Node> Load(std::string_view text) {
  try {
    std::string copy(text);
    // The same parser runs twice: first over its events only, so that nothing is built from a
    // document that expands too far or repeats a key.
    std::istringstream in(copy);
    YAML::Parser parser(in);
    Scanner scanner;
    parser.HandleNextDocument(scanner);
    if (scanner.error()) return Fail(*scanner.error());
    return YAML::Load(copy);
  } catch (const std::exception& e) {
    return Fail(ReaderError(e));
  }
}

Result<Value> ToValue(const YAML::Node& node) {
  try {
    return Converter().Convert(node, 0);
  } catch (const std::exception& e) {
    return Fail(ReaderError(e));
  }
}

Error ReaderError(const std::exception& e) {
  if (const auto* yaml = dynamic_cast<const YAML::Exception*>(&e)) {
    return MarkError(yaml->mark, yaml->msg);
  }
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return Error("yaml: out of memory");
  return Error(fmt::format("yaml: {}", e.what()));
}

Error DecodeError(const YAML::Node& node, std::string_view message) {
  return MarkError(node.IsDefined() ? node.Mark() : YAML::Mark::null_mark(), message);
}

Result<std::string> ToString(const YAML::Node& node, std::string_view field) {
  if (!node.IsDefined()) return std::string();
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      return node.Scalar();
    case YAML::NodeType::Sequence:
      return Fail(DecodeError(node, fmt::format("{} must be a text, not a sequence", field)));
    case YAML::NodeType::Map:
      return Fail(DecodeError(node, fmt::format("{} must be a text, not a mapping", field)));
    default:
      return std::string();
  }
}

}  // namespace orvik::yamlio

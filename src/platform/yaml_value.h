// A small YAML value tree and the block writer and reader adapters that the configuration and
// compose files share. yaml-cpp does the parsing and the quoting of single scalars; the layout is
// ours, because yaml-cpp pads short keys and dashes out to the indent width ("x:   v", "-   v").
#pragma once

#include <yaml-cpp/yaml.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace orvik::yamlio {

// A value of any kind. kNone is "nothing at all" (also what a YAML null reads as).
struct Value {
  enum class Kind { kNone, kScalar, kSequence, kMapping };
  Kind kind = Kind::kNone;
  std::string text;          // kScalar
  bool plain = false;        // kScalar written as-is (numbers, booleans we produce ourselves)
  std::vector<Value> items;  // kSequence
  std::vector<std::pair<std::string, Value>> entries;  // kMapping, in writing order

  static Value String(std::string s) { return {.kind = Kind::kScalar, .text = std::move(s)}; }
  static Value Plain(std::string s) {
    return {.kind = Kind::kScalar, .text = std::move(s), .plain = true};
  }
  static Value Sequence(std::vector<Value> items = {}) {
    return {.kind = Kind::kSequence, .items = std::move(items)};
  }
  static Value Strings(const std::vector<std::string>& strings);
  static Value Mapping(std::vector<std::pair<std::string, Value>> entries = {}) {
    return {.kind = Kind::kMapping, .entries = std::move(entries)};
  }
  bool IsNone() const { return kind == Kind::kNone; }
  bool operator==(const Value&) const = default;
};

// True for texts that a YAML 1.1 or 1.2 reader would take as a boolean, null, number or
// timestamp if written plain; these are forced into double quotes. Errs towards quoting.
bool LooksLikeNonString(std::string_view text);

// Block style, four-space indentation, sequences indented under their key, "[]" and "{}" for
// empty collections. Fails on text that is not valid UTF-8 (no YAML reader would get it back).
Result<std::string> Emit(const Value& root);

// Parses the first document of `text`. Refuses a key repeated in one mapping and a document
// that decodes to more than 16 MiB (aliases counted each time they repeat their value); parser
// faults become "yaml: line L, column C: cause".
Result<YAML::Node> Load(std::string_view text);

// Converts a parsed node into a Value. Aliases are followed; a structure nested deeper than
// a fixed limit (self-referencing aliases included) or too large fails instead of recursing.
Result<Value> ToValue(const YAML::Node& node);

// "yaml: line L, column C: message" for the node's position (1-based).
Error DecodeError(const YAML::Node& node, std::string_view message);

// A fault thrown while reading, in the same words: its position and cause, or "out of memory".
Error ReaderError(const std::exception& e);

// The scalar's text for a string field: null gives "", collections fail.
Result<std::string> ToString(const YAML::Node& node, std::string_view field);

}  // namespace orvik::yamlio

// Hostile or careless input for the configuration, compose and registry readers: documents that
// expand through aliases, duplicate keys, and broken syntax reported in our own words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/reader.h"
#include "config/codec.h"
#include "config/registry.h"
#include "platform/yaml_value.h"

namespace orvik {
namespace {

// A 64 KiB scalar under an anchor, then `aliases` references to it in a list under `key`:
// about 70 KiB of text that decodes to aliases * 64 KiB.
std::string AliasFlood(const std::string& anchor_key, const std::string& list_key, int aliases,
                       const std::string& indent = "") {
  // The anchor has to come before the list, since a YAML alias can only refer to an anchor already
  // seen. The indent puts both keys under a parent mapping, as the compose case needs.
  std::string doc = indent + anchor_key + ": &big " + std::string(64 << 10, 'x') + "\n";
  doc += indent + list_key + ": [";
  for (int i = 0; i < aliases; ++i) doc += i ? ", *big" : "*big";
  return doc + "]\n";
}

TEST(DecodeHostileTest, AliasesThatExpandBeyondTheCapAreRefused) {
  // 300 * 64 KiB = 18.75 MiB decoded, from about 66 KiB of text.
  auto cfg = config::DecodeYAML(AliasFlood("company", "apps", 300));
  // The text after << is evaluated only when the assertion fails, which is when cfg does hold a
  // value, so reading it there is allowed.
  ASSERT_FALSE(cfg) << cfg->apps.size() << " apps decoded";
  EXPECT_TRUE(cfg.error().Text().starts_with("yaml: line 2, column ")) << cfg.error().Text();
  EXPECT_TRUE(cfg.error().Text().ends_with(": document expands beyond 16 MiB"))
      << cfg.error().Text();

  auto compose =
      compose::ParseCompose("services:\n  s:\n" + AliasFlood("image", "command", 300, "    "));
  ASSERT_FALSE(compose);
  EXPECT_NE(compose.error().Text().find("document expands beyond 16 MiB"), std::string::npos)
      << compose.error().Text();

  // Aliases within the cap still read as their anchors' values.
  auto fine = config::DecodeYAML(AliasFlood("company", "apps", 3));
  // Three aliases and the anchor come to 256 KiB, far below the cap.
  ASSERT_TRUE(fine) << fine.error().Text();
  ASSERT_EQ(fine->apps.size(), 3u);
  EXPECT_EQ(fine->apps[2].name, fine->company);
  // Here the alias stands for a whole mapping instead of a scalar, and service b must read like a.
  auto shared =
      compose::ParseCompose("services:\n  a: &svc {image: nginx, ports: ['80']}\n  b: *svc\n");
  ASSERT_TRUE(shared) << shared.error().Text();
  EXPECT_EQ(shared->services.at("b").image, "nginx");
}

TEST(DecodeHostileTest, DuplicateKeysAreRefusedByEveryReader) {
  struct Case {
    const char* doc;
    const char* error;
  };
  // The second case shows that keys are compared by value, so quotes make no difference. The
  // position is that of the repeated key: in the third text the second "name" starts at column 15.
  for (const Case& c : std::initializer_list<Case>{
           {"company: a\ncompany: b\n", "yaml: line 2, column 1: duplicate key \"company\""},
           {"company: a\n'company': b\n", "yaml: line 2, column 1: duplicate key \"company\""},
           {"apps:\n  - {name: a, name: b}\n", "yaml: line 2, column 15: duplicate key \"name\""},
       }) {
    auto cfg = config::DecodeYAML(c.doc);
    ASSERT_FALSE(cfg) << c.doc;
    EXPECT_EQ(cfg.error().Text(), c.error) << c.doc;
  }

  auto compose = compose::ParseCompose("services:\n  s:\n    image: a\n    image: b\n");
  ASSERT_FALSE(compose);
  EXPECT_EQ(compose.error().Text(), "yaml: line 4, column 5: duplicate key \"image\"");
  // The same key in two different mappings is no duplicate.
  EXPECT_TRUE(compose::ParseCompose("services:\n  a: {image: x}\n  b: {image: y}\n"));

  // JSON duplicates are reported without a position. In the second text another key stands between
  // the two, so comparing neighbours would not be enough.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"company": "a", "company": "b"})", "json: duplicate key \"company\""},
           {R"({"apps": [{"name": "a", "repo": "r", "name": "b"}]})",
            "json: duplicate key \"name\""},
       }) {
    auto cfg = config::DecodeJSON(c.doc);
    ASSERT_FALSE(cfg) << c.doc;
    EXPECT_EQ(cfg.error().Text(), c.error) << c.doc;
  }
  EXPECT_TRUE(config::DecodeJSON(R"({"apps": [{"name": "a"}, {"name": "b"}]})"));

  auto registry =
      config::DecodeRegistry(R"({"projects": [{"name": "a", "path": "/x", "name": "b"}]})");
  ASSERT_FALSE(registry);
  EXPECT_EQ(registry.error().Text(), "json: duplicate key \"name\"");
}

TEST(DecodeHostileTest, SyntaxErrorsCarryNoLibraryTags) {
  struct Case {
    std::string text;
    std::string error;
  };
  // An ASSERT inside the lambda leaves only the lambda, so the remaining checks still run after
  // one fails.
  auto check = [](const std::string& what, const Result<void>& st, const std::string& expected) {
    ASSERT_FALSE(st) << what;
    const std::string& text = st.error().Text();
    EXPECT_EQ(text, expected) << what;
    for (const char* tag : {"json.exception", "yaml-cpp", "std::", "bad_alloc"}) {
      EXPECT_EQ(text.find(tag), std::string::npos) << what << ": " << text;
    }
  };
  // The readers return results of different types; this keeps just success or the error, so that
  // one check serves them all.
  auto status = [](const auto& result) -> Result<void> {
    if (result) return Ok();
    return Fail(result.error());
  };
  check("yaml", status(config::DecodeYAML("company: [\n")),
        "yaml: line 2, column 1: end of sequence flow not found");
  check("compose", status(compose::ParseCompose("services: {\n")),
        "yaml: line 2, column 1: end of map flow not found");
  // The text is 12 characters long, so column 13 is the place just after its end.
  check("json", status(config::DecodeJSON("{\"company\": ")),
        "json: line 1, column 13: syntax error while parsing value - unexpected end of input; "
        "expected '[', '{', or a literal");
  // 1e999 is beyond the range of a double, so the number itself is refused before its use as a
  // port matters.
  check("json number", status(config::DecodeJSON(R"({"port": 1e999})")),
        "json: number overflow parsing '1e999'");
  check("registry", status(config::DecodeRegistry("{ not json")),
        "json: line 1, column 4: syntax error while parsing object key - invalid literal; last "
        "read: '{ no'; expected string literal");
}

}  // namespace
}  // namespace orvik

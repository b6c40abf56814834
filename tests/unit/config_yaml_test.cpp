/*
 * Covers the YAML form of a Config and the yamlio layer beneath it. EncodeYAML builds text through
 * quoting rules that keep strings as strings, and DecodeYAML reads it back field by field, with
 * positions in most errors. The yamlio tests go one level down: Emit writes a Value tree, Load
 * parses text into nodes and ToValue turns nodes into a tree again. Limits on key length, depth
 * and size make hostile or odd documents fail with an error rather than exhaust the process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/codec.h"
#include "platform/yaml_value.h"

namespace orvik::config {
namespace {

// Sets every field, so no key is left out, and mixes apps with and without a repo. The root
// password, the admin password and the version look like other types or come close to it, and must
// come out quoted.
Config FullConfig() {
  return Config{.company = "Acme Ltd",
                .host_name = "http://localhost:8123",
                .domain = "old.example.com",
                .port = 8123,
                .environment = "production",
                .apps = {{.name = "hrms"},
                         {.name = "my_app", .repo = "https://github.com/org/my_app.git"},
                         {.name = "crm"}},
                .db_root_password = "0123456789",
                .db_password = "abcdef0123456789",
                .admin_password = "true",
                .image = "registry.example.com/erp",
                .version = "1.0.0",
                .auto_check_version = true};
}

// Quotes appear only where needed: 0123456789 would read as a number and true as a boolean, while
// abcdef0123456789 stays plain. The repo key lines up with name, two columns past the dash.
TEST(ConfigYAMLTest, EncodesKeysInFieldOrderWithFourSpaceIndent) {
  auto yaml = EncodeYAML(FullConfig());
  ASSERT_TRUE(yaml) << yaml.error().Text();
  EXPECT_EQ(*yaml,
            "company: Acme Ltd\n"
            "host_name: http://localhost:8123\n"
            "domain: old.example.com\n"
            "port: 8123\n"
            "environment: production\n"
            "apps:\n"
            "    - hrms\n"
            "    - name: my_app\n"
            "      repo: https://github.com/org/my_app.git\n"
            "    - crm\n"
            "db_root_password: \"0123456789\"\n"
            "db_password: abcdef0123456789\n"
            "admin_password: \"true\"\n"
            "image: registry.example.com/erp\n"
            "version: \"1.0.0\"\n"
            "auto_check_version: true\n");
}

// Company, host name, port, environment and apps are written even when empty. An empty list is []
// here, whereas the JSON form writes null.
TEST(ConfigYAMLTest, OmitsEmptyOptionalKeysAndWritesNoAppsAsFlowSequence) {
  auto yaml = EncodeYAML(Config{.company = "Acme", .port = 80});
  ASSERT_TRUE(yaml);
  EXPECT_EQ(*yaml,
            "company: Acme\n"
            "host_name: \"\"\n"
            "port: 80\n"
            "environment: \"\"\n"
            "apps: []\n");
}

TEST(ConfigYAMLTest, RoundTripKeepsEveryFieldAndStringsThatLookLikeOtherTypes) {
  EXPECT_EQ(*DecodeYAML(*EncodeYAML(FullConfig())), FullConfig());
  // Each text must come back as the same text, whatever a YAML reader would make of it plain.
  std::vector<std::string> texts = {"0012",        "123",
                                    "-5",          "+5",
                                    "1e3",         "1.0",
                                    ".5",          "0x1F",
                                    "0o17",        "22:22",
                                    "2001-12-14",  "yes",
                                    "No",          "on",
                                    "OFF",         "y",
                                    "~",           "null",
                                    "=",           "<<",
                                    ".inf",        "-.Inf",
                                    ".NaN",        " lead",
                                    "trail ",      "a: b",
                                    "#hash",       "x #y",
                                    "- dash",      "[x]",
                                    "{x}",         "*ref",
                                    "&anchor",     "!tag",
                                    "|",           ">",
                                    "'",           "\"",
                                    "%",           "@",
                                    "`",           "a\nb",
                                    "tab\there",   "cr\rinside",
                                    "cr at end\r", "nel at end\u0085",
                                    "nel\u0085x",  "ls\u2028x",
                                    "\ufeffbom",   "del\x7f",
                                    "ctrl\x01",    "Công ty TNHH",
                                    "$$host",      ""};
  // The explicit length is needed because the text holds a zero byte; without it the string would
  // end after "nul".
  texts.push_back(std::string("nul\0x", 5));
  for (const std::string& tricky : texts) {
    // Puts the text in three places, two mapping values and a sequence item, since quoting needs
    // can differ between them. An empty admin password is left out and still reads back as "".
    Config cfg{.company = tricky, .apps = {{.name = tricky}}, .admin_password = tricky};
    auto yaml = EncodeYAML(cfg);
    ASSERT_TRUE(yaml) << tricky;
    auto back = DecodeYAML(*yaml);
    ASSERT_TRUE(back) << tricky << ": " << back.error().Text();
    EXPECT_EQ(back->company, tricky) << *yaml;
    EXPECT_EQ(back->admin_password, tricky) << *yaml;
    ASSERT_EQ(back->apps.size(), 1u) << *yaml;
    EXPECT_EQ(back->apps[0].name, tricky) << *yaml;
  }
}

// Left plain, these digits would be an integer to a YAML reader, and leading zeros or the text
// type could be lost.
TEST(ConfigYAMLTest, DigitsOnlyPasswordIsQuoted) {
  auto yaml = EncodeYAML(Config{.admin_password = "12345678"});
  ASSERT_TRUE(yaml);
  EXPECT_NE(yaml->find("admin_password: \"12345678\"\n"), std::string::npos) << *yaml;
}

// The byte 0xe9 opens a three-byte sequence in UTF-8 and nothing follows it. The message shows it
// as \xe9, so the error text itself stays valid UTF-8.
TEST(ConfigYAMLTest, TextThatIsNotUTF8CannotBeEncoded) {
  auto yaml = EncodeYAML(Config{.company = "Caf\xe9"});
  ASSERT_FALSE(yaml);
  EXPECT_EQ(yaml.error().Text(), "yaml: cannot encode \"Caf\\xe9\": invalid UTF-8");
}

TEST(YAMLValueTest, TextYAMLCannotCarryIsRefused) {
  using yamlio::Value;
  // U+FFFF is well-formed UTF-8, so the encoding check lets it through and a separate rule has to
  // refuse it.
  auto noncharacter = yamlio::Emit(Value::Mapping({{"k", Value::String("a\uffffb")}}));
  ASSERT_FALSE(noncharacter);
  EXPECT_EQ(noncharacter.error().Text(),
            "yaml: cannot encode \"a\uffffb\": noncharacter U+FFFE or U+FFFF");
  // YAML limits a key written on one line with its value to 1024 characters. A key of exactly 1024
  // bytes must still read back, and one byte more must fail.
  auto long_key = yamlio::Emit(Value::Mapping({{std::string(1024, 'k'), Value::String("v")}}));
  ASSERT_TRUE(long_key);
  EXPECT_EQ(yamlio::Load(*long_key)->begin()->first.Scalar(), std::string(1024, 'k'));
  long_key = yamlio::Emit(Value::Mapping({{std::string(1025, 'k'), Value::String("v")}}));
  ASSERT_FALSE(long_key);
  EXPECT_EQ(long_key.error().Text(), "yaml: cannot encode a key longer than 1024 bytes");
}

// An item that is neither a text nor a mapping is skipped without an error, and the items after it
// still load. The colon inside the git address does not split the value, as no blank follows it.
TEST(ConfigYAMLTest, DecodesAppsInBothShapesAndSkipsOtherKinds) {
  auto cfg = DecodeYAML(
      "apps:\n"
      "  - hrms\n"
      "  - name: my_app\n"
      "    repo: git@example.com:org/my_app.git\n"
      "  - [nested]\n"
      "  - name: no_repo\n");
  ASSERT_TRUE(cfg) << cfg.error().Text();
  EXPECT_EQ(cfg->apps, (AppsList{{.name = "hrms"},
                                 {.name = "my_app", .repo = "git@example.com:org/my_app.git"},
                                 {.name = "no_repo"}}));
}

// The field decides the type: 123 stays text for the company, ~ becomes an empty domain, and yes
// counts as true, which the TXT form does not accept.
TEST(ConfigYAMLTest, DecodesScalarsLikeTheirFields) {
  auto cfg = DecodeYAML(
      "company: 123\n"
      "port: +8123\n"
      "auto_check_version: yes\n"
      "domain: ~\n"
      "unknown_key: [1, 2]\n");
  ASSERT_TRUE(cfg) << cfg.error().Text();
  EXPECT_EQ(cfg->company, "123");
  EXPECT_EQ(cfg->port, 8123);
  EXPECT_TRUE(cfg->auto_check_version);
  EXPECT_EQ(cfg->domain, "");
}

// No document, a comment, a bare marker and an explicit null all count as an empty record, not as
// damage.
TEST(ConfigYAMLTest, EmptyDocumentsGiveAnEmptyRecord) {
  for (const char* doc : {"", "# only a comment\n", "---\n", "~\n"}) {
    auto cfg = DecodeYAML(doc);
    ASSERT_TRUE(cfg) << doc;
    EXPECT_EQ(*cfg, Config{}) << doc;
  }
}

// Columns count from 1 and point at the value: "port: " takes six characters, so the value starts
// at column 7. The error for apps of the wrong kind carries no position. 8123.0 is refused
// although its value is whole.
TEST(ConfigYAMLTest, DecodeErrors) {
  struct Case {
    const char* doc;
    const char* error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"apps: hrms\n", "apps must be a sequence"},
           {"apps: {name: hrms}\n", "apps must be a sequence"},
           {"port: abc\n", "yaml: line 1, column 7: port: parsing \"abc\": invalid syntax"},
           {"port: 8123.0\n", "yaml: line 1, column 7: port: parsing \"8123.0\": invalid syntax"},
           {"port: 99999999999\n",
            "yaml: line 1, column 7: port: parsing \"99999999999\": value out of range"},
           {"company: [a]\n", "yaml: line 1, column 10: company must be a text, not a sequence"},
           {"apps:\n  - name: {x: 1}\n",
            "yaml: line 2, column 11: name must be a text, not a mapping"},
           {"auto_check_version: maybe\n",
            "yaml: line 1, column 21: auto_check_version must be a boolean, not \"maybe\""},
           {"- company\n", "yaml: line 1, column 1: configuration must be a mapping"},
           {"company: [\n", "yaml: line 2, column 1: end of sequence flow not found"},
       }) {
    auto cfg = DecodeYAML(c.doc);
    ASSERT_FALSE(cfg) << c.doc;
    EXPECT_EQ(cfg.error().Text(), c.error) << c.doc;
  }
}

// True means the text must be quoted to stay a string. The check leans towards quoting and covers
// forms that only some YAML readers treat specially, such as yes, 1_000, 12:30:00 and =. Lone
// signs and words like deadbeef stay plain.
TEST(YAMLValueTest, LooksLikeNonString) {
  for (const char* s : {"", "yes", "True", "NULL", "~", "1", "-1", "0b101", "1_000", "3.14",
                        "6.02e+23", "12:30:00", "2024-01-02T03:04:05Z", ".5", "="}) {
    EXPECT_TRUE(yamlio::LooksLikeNonString(s)) << s;
  }
  for (const char* s : {"hrms", "deadbeef", "v1.0.0", "a1b2", "-", ".", "+", "yesno", "local"}) {
    EXPECT_FALSE(yamlio::LooksLikeNonString(s)) << s;
  }
}

// A sequence inside a sequence starts on the line after its dash, while a mapping starts beside
// it. Empty collections stay on one line as {} and [], which keeps them apart from null.
TEST(YAMLValueTest, EmitsNestedCollectionsThatReadBack) {
  using yamlio::Value;
  Value doc = Value::Mapping(
      {{"list", Value::Sequence({Value::String("a"), Value::Sequence({Value::String("b")}),
                                 Value::Mapping({{"k", Value::Mapping({{"x", Value{}}})}}),
                                 Value::Mapping(), Value::Sequence()})},
       {"empty", Value::Mapping()}});
  auto text = yamlio::Emit(doc);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "list:\n"
            "    - a\n"
            "    -\n"
            "      - b\n"
            "    - k:\n"
            "          x: null\n"
            "    - {}\n"
            "    - []\n"
            "empty: {}\n");
  auto node = yamlio::Load(*text);
  ASSERT_TRUE(node);
  EXPECT_EQ(*yamlio::ToValue(*node), doc);
}

// Loading succeeds because the alias just points back to its own anchor. ToValue follows it again
// and again, so only its depth limit ends the walk.
TEST(YAMLValueTest, SelfReferencingAliasFailsInsteadOfRecursing) {
  auto node = yamlio::Load("&a [*a, 1]");
  ASSERT_TRUE(node);
  auto value = yamlio::ToValue(*node);
  ASSERT_FALSE(value);
  EXPECT_NE(value.error().Text().find("nesting too deep"), std::string::npos);
}

TEST(YAMLValueTest, AliasExpansionIsBounded) {
  // Builds lines where each list after the first holds ten aliases to the one before, so the last
  // of n levels expands to 10^n scalars: two levels give 100. The text itself stays at a few
  // hundred bytes even for eight levels.
  auto nested = [](int levels) {
    std::string doc = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < levels; ++i) {
      doc += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
      // The conditional picks only the separator: the first item has no comma, giving "*a0, *a0"
      // and so on.
      for (int j = 0; j < 10; ++j) doc += (j ? ", *a" : "*a") + std::to_string(i - 1);
      doc += "]\n";
    }
    return doc;
  };
  // 10^8 nodes: refused while reading, before any node is built.
  auto refused = yamlio::Load(nested(8));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Text().find("document expands beyond 16 MiB"), std::string::npos)
      << refused.error().Text();
  // 10^5 nodes fit in the size, but are more than a value tree takes.
  auto node = yamlio::Load(nested(5));
  ASSERT_TRUE(node) << node.error().Text();
  // The size limit in Load did not trigger, so ToValue needs a node limit of its own.
  auto value = yamlio::ToValue(*node);
  ASSERT_FALSE(value);
  EXPECT_NE(value.error().Text().find("document too large"), std::string::npos);
}

}  // namespace
}  // namespace orvik::config

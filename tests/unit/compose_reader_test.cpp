/*
 * Checks that ParseCompose turns YAML into the same ComposeConfig model the generator builds, and
 * that it names the place of what it cannot accept. One test sends generated models out through
 * EncodeCompose and back, so a value lost on either side shows as a difference. The others start
 * from literal text: loose hand-written forms are read, empty documents give a default model, and
 * known fields of the wrong kind fail with line and column. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "compose/compose.h"
#include "compose/reader.h"

namespace orvik::compose {
namespace {

TEST(ComposeReaderTest, ReadsBackWhatTheGeneratorWrites) {
  // The two names select the two layouts of the generator, so the round trip covers both.
  for (const char* env : {"local", "production"}) {
    config::Config cfg{.company = "Acme",
                       .host_name = "erp.example.com",
                       .port = 8123,
                       .environment = env,
                       .apps = {{.name = "hrms"}, {.name = "x_y", .repo = "https://h/x_y.git"}},
                       .db_root_password = "123"};
    ComposeConfig model = BuildCompose(cfg, "/keys:/home/frappe/.ssh:ro");
    auto text = EncodeCompose(model);
    ASSERT_TRUE(text);
    auto back = ParseCompose(*text);
    ASSERT_TRUE(back) << back.error().Text();
    EXPECT_EQ(*back, model) << env;
  }
}

// Unknown keys such as x-extension and unknown_field are skipped without an error, at the top
// level and inside a service.
TEST(ComposeReaderTest, ReadsHandWrittenForms) {
  auto model = ParseCompose(R"(
version: "3.8"
x-extension: {anything: [1]}
services:
  frontend:
    image: nginx
    ports: [8080, "80:8080"]
    entrypoint: ["/bin/sh", "-c"]
    environment:
      A: 1
      B:
    depends_on:
      backend:
    unknown_field: ignored
  backend:
    environment:
      - INSTALL_APPS=a,b
      - APP_A=1
      - NO_EQUALS
      - APP_A=0
      - X=1=2
  empty:
volumes:
  data:
networks:
  net: {driver: bridge}
)");
  ASSERT_TRUE(model) << model.error().Text();
  const ComposeService& frontend = model->services.at("frontend");
  EXPECT_EQ(frontend.image, "nginx");
  // The unquoted 8080 is a YAML number, yet it is kept as text like its quoted neighbour.
  EXPECT_EQ(frontend.ports, (std::vector<std::string>{"8080", "80:8080"}));
  EXPECT_EQ(frontend.entrypoint, AnyValue::Strings({"/bin/sh", "-c"}));
  EXPECT_EQ(frontend.environment.kind, AnyValue::Kind::kMapping);
  // EnvironmentEntries reads the list form only. A mapping such as "A: 1" is kept in the model but
  // gives no entries.
  EXPECT_TRUE(EnvironmentEntries(frontend.environment).empty());
  EXPECT_EQ(frontend.depends_on.at("backend").condition, "");
  // Each item is split at its first "=", so "X=1=2" gives X the value "1=2". NO_EQUALS is dropped,
  // and of the two APP_A items the later one wins with "0".
  EXPECT_EQ(
      EnvironmentEntries(model->services.at("backend").environment),
      (std::map<std::string, std::string>{{"INSTALL_APPS", "a,b"}, {"APP_A", "0"}, {"X", "1=2"}}));
  // A service name with nothing after it is still a service, with every field at its default.
  EXPECT_EQ(model->services.at("empty"), ComposeService{});
  EXPECT_TRUE(model->volumes.at("data").IsNone());
  EXPECT_EQ(model->networks.at("net"), AnyValue::Mapping({{"driver", AnyValue::String("bridge")}}));
}

TEST(ComposeReaderTest, EmptyDocumentsGiveAnEmptyModel) {
  for (const char* doc : {"", "---\n", "services:\n", "# nothing\n"}) {
    auto model = ParseCompose(doc);
    ASSERT_TRUE(model) << doc;
    EXPECT_EQ(*model, ComposeConfig{}) << doc;
  }
}

// The position is that of the offending value, counted from 1: in "services: [a]" the bracket is
// the 11th character. In the "&c [*c]" case the list contains itself, so following it would never
// end, and it is reported as nested too deep.
TEST(ComposeReaderTest, FieldsOfTheWrongKindFail) {
  struct Case {
    const char* doc;
    const char* error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"- a\n", "yaml: line 1, column 1: compose file must be a mapping"},
           {"services: [a]\n", "yaml: line 1, column 11: services must be a mapping"},
           {"services:\n  s: text\n", "yaml: line 2, column 6: service must be a mapping"},
           {"services:\n  s:\n    image: [a]\n",
            "yaml: line 3, column 12: image must be a text, not a sequence"},
           {"services:\n  s:\n    ports: \"80:80\"\n",
            "yaml: line 3, column 12: ports must be a list"},
           {"services:\n  s:\n    ports:\n      - target: 80\n",
            "yaml: line 4, column 9: ports must be a text, not a mapping"},
           {"services:\n  s:\n    build: .\n", "yaml: line 3, column 12: build must be a mapping"},
           {"services:\n  s:\n    depends_on: [db]\n",
            "yaml: line 3, column 17: depends_on must be a mapping"},
           {"services:\n  s:\n    depends_on: {db: started}\n",
            "yaml: line 3, column 22: dependency must be a mapping"},
           {"volumes: [a]\n", "yaml: line 1, column 10: volumes must be a mapping"},
           {"networks: text\n", "yaml: line 1, column 11: networks must be a mapping"},
           {"services:\n  s:\n    command: &c [*c]\n", "yaml: line 3, column 14: nesting too deep"},
           {"services: {\n", "yaml: line 2, column 1: end of map flow not found"},
       }) {
    auto model = ParseCompose(c.doc);
    ASSERT_FALSE(model) << c.doc;
    EXPECT_EQ(model.error().Text(), c.error) << c.doc;
  }
}

}  // namespace
}  // namespace orvik::compose

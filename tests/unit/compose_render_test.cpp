/*
 * Checks how a Config becomes a Compose file, from the in-memory model through the rendered text
 * to the file on disk. Most tests inspect the result of BuildCompose, while the golden tests
 * compare the complete output of RenderDockerCompose. Tests that need a real file system use
 * ComposeFilesTest, where the remembered key path and both project files live in a temporary
 * folder. A thread through all of them is that "$" must be doubled, and that values Compose cannot
 * carry are refused before anything is written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compose/compose.h"
#include "config/settings.h"
#include "config/ssh_key.h"
#include "platform/fs.h"
#include "store/project_files.h"
#include "support/golden.h"
#include "support/temp_project.h"

namespace orvik::compose {
namespace {

namespace stdfs = std::filesystem;
using config::Config;

// The leading "./" makes this a bind mount of the project's own apps folder. The line below has no
// path before the colon and so names a volume, which must also be declared at the top level of the
// file.
const std::string kAppsBind = "./apps:/home/frappe/frappe-bench/apps";
const std::string kAppsVolume = "apps:/home/frappe/frappe-bench/apps";

// The environment is in mixed case, and one app has a repository while the other has none, so the
// golden file covers these variants. Each call returns a new Config that a test may change freely.
Config Development() {
  return Config{
      .company = "Acme",
      .host_name = "http://localhost:8123",
      .port = 8123,
      .environment = "Local",
      .apps = {{.name = "hrms"},
               {.name = "my_custom_app", .repo = "https://github.com/acme/my_custom_app.git"}},
      .db_root_password = "0123456789",
      .db_password = "dbpass",
      .admin_password = "admin",
      .image = "registry.example.com/orvik/erpnext",
      .version = "1.0.0"};
}

// Has neither apps nor a host name, so its golden file shows the layout with those parts empty.
Config Production() {
  return Config{.company = "Acme",
                .port = 80,
                .environment = "production",
                .db_root_password = "s3cret",
                .image = "registry.example.com/orvik/erpnext",
                .version = "2.1.0"};
}

// Need not exist on disk. SSHKeyVolumeFor is told whether the path is a folder, whereas
// SSHKeyVolume looks at the file system.
const std::string kDevKey = "/home/dev/.ssh/id_ed25519";

// Takes the text of each item in order, so a whole environment list can be compared in one
// expectation.
std::vector<std::string> Strings(const AnyValue& v) {
  std::vector<std::string> out;
  for (const AnyValue& item : v.items) out.push_back(item.text);
  return out;
}

TEST(ComposeRenderTest, DevelopmentLayoutMatchesGolden) {
  auto text = RenderDockerCompose(Development(), SSHKeyVolumeFor(kDevKey, false));
  ASSERT_TRUE(text) << text.error().Text();
  support::ExpectGolden("compose/development.yml", *text);
}

TEST(ComposeRenderTest, ProductionLayoutMatchesGolden) {
  auto text = RenderDockerCompose(Production(), "");
  ASSERT_TRUE(text) << text.error().Text();
  support::ExpectGolden("compose/production.yml", *text);
}

// The name is compared without regard to case, and only "local", "dev" and "development" are tried
// in their variants here. A near miss such as "devel" belongs to the next test.
TEST(ComposeRenderTest, DevelopmentLayoutForEveryDevelopmentName) {
  for (const char* env : {"local", "LOCAL", "Dev", "development", "DEVELOPMENT"}) {
    Config cfg = Development();
    cfg.environment = env;
    ComposeConfig model = BuildCompose(cfg, "");
    // The nine services of the production layout plus watch and mailpit.
    EXPECT_EQ(model.services.size(), 11u) << env;
    EXPECT_TRUE(model.services.contains("watch") && model.services.contains("mailpit")) << env;
    EXPECT_FALSE(model.volumes.contains("apps")) << env;
    // The top level doesn't declare the apps volume in this layout, and Compose rejects a file in
    // which a service mounts an undeclared named volume.
    for (const auto& [name, service] : model.services) {
      EXPECT_EQ(std::count(service.volumes.begin(), service.volumes.end(), kAppsVolume), 0) << name;
    }
    // These eight services share the app sources. Indexing with a name missing from the model adds
    // an empty service, whose count of 0 then fails the check.
    for (const char* name : {"configurator", "backend", "frontend", "websocket", "queue-short",
                             "queue-long", "scheduler", "watch"}) {
      const auto& volumes = model.services[name].volumes;
      EXPECT_EQ(std::count(volumes.begin(), volumes.end(), kAppsBind), 1) << name;
    }
    EXPECT_EQ(Strings(model.services["backend"].environment).back(), "ENVIRONMENT=development");
    // The script is the third word of the command, and at() throws if the command is shorter. It
    // has 13 line ends here against 8 in production, so the development script is five lines
    // longer.
    const std::string& script = model.services["configurator"].command.items.at(2).text;
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 13) << env;
  }
}

// Anything that isn't a known development name gets the production layout, including an empty name
// and the abbreviation "prod".
TEST(ComposeRenderTest, ProductionLayoutForEveryOtherName) {
  for (const char* env : {"production", "staging", "", "devel", "prod"}) {
    Config cfg = Development();
    cfg.environment = env;
    ComposeConfig model = BuildCompose(cfg, "");
    EXPECT_EQ(model.services.size(), 9u) << env;
    EXPECT_FALSE(model.services.contains("watch") || model.services.contains("mailpit")) << env;
    EXPECT_TRUE(model.volumes.contains("apps")) << env;
    // The apps volume comes last only because no key volume is passed. With a key, the key's mount
    // takes the last place, as the dollar test below relies on.
    EXPECT_EQ(model.services["backend"].volumes.back(), kAppsVolume);
    for (const std::string& e : Strings(model.services["backend"].environment)) {
      EXPECT_NE(e, "ENVIRONMENT=development");
    }
    const std::string& script = model.services["configurator"].command.items.at(2).text;
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 8) << env;
    EXPECT_TRUE(script.ends_with("bench set-config -g dns_multitenant false"));
  }
}

TEST(ComposeRenderTest, SiteNameHeader) {
  struct Case {
    const char* host;
    const char* header;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://erp.example.com:8443/path", "erp.example.com"},
           {"https://erp.example.com/path", "erp.example.com/path"},
           {"http://localhost:8123", "localhost"},
           {"erp.example.com:8123", "erp.example.com"},
           {"http://https://x.org", "x.org"},
           {"https://http://x.org", "http"},
           {"HTTP://x.org", "HTTP"},
           {"", "$$host"},
           {"http://", "$$host"},
           {":8123", "$$host"},
           // Compose would substitute a variable; nginx must get the name as written.
           {"http://shop$HOST.example:8123", "shop$$HOST.example"},
           {"https://${X}$$", "$${X}$$$$"},
       }) {
    EXPECT_EQ(SiteNameHeader(c.host), c.header) << c.host;
  }
}

TEST(ComposeRenderTest, AppsEnvironmentInConfiguratorAndBackend) {
  Config cfg = Development();
  cfg.environment = "production";
  ComposeConfig model = BuildCompose(cfg, "");
  const std::vector<std::string> apps = {"INSTALL_APPS=hrms,my_custom_app", "APP_HRMS=1",
                                         "APP_MY_CUSTOM_APP=1"};
  EXPECT_EQ(Strings(model.services["configurator"].environment), apps);
  // The order is part of the check: the three fixed entries come first and the app entries follow.
  std::vector<std::string> backend = {"GUNICORN_THREADS=4", "GUNICORN_WORKERS=2",
                                      "GUNICORN_TIMEOUT=600"};
  backend.insert(backend.end(), apps.begin(), apps.end());
  EXPECT_EQ(Strings(model.services["backend"].environment), backend);

  cfg.apps.clear();
  model = BuildCompose(cfg, "");
  // Without apps the list is empty but still a sequence, so it is written as "[]" and not left as
  // a null value.
  EXPECT_EQ(model.services["configurator"].environment, AnyValue::Sequence());
  EXPECT_EQ(Strings(model.services["backend"].environment).size(), 3u);
  EXPECT_NE(RenderDockerCompose(cfg, "")->find("        environment: []\n"), std::string::npos);
}

// Only the APP_ names are upper-cased, and INSTALL_APPS keeps the original spelling. Hyphens,
// digits and underscores stay as they are, while "đ" and "ơ" become "Đ" and "Ơ", which a
// conversion limited to ASCII would miss. AppsEnvironment doesn't validate names; rendering does.
TEST(ComposeRenderTest, AppNamesAreUpperCasedLetterByLetter) {
  EXPECT_EQ(AppsEnvironment({{.name = "my-app_2"}, {.name = "đơn_hàng"}}),
            (std::vector<std::string>{"INSTALL_APPS=my-app_2,đơn_hàng", "APP_MY-APP_2=1",
                                      "APP_ĐƠN_HÀNG=1"}));
}

TEST(ComposeRenderTest, ImageReferenceDefaults) {
  Config cfg = Production();
  cfg.image.clear();
  cfg.version.clear();
  std::string expected = config::settings::DefaultImage() + ":1.0.0";
  EXPECT_EQ(ImageReference(cfg), expected);
  ComposeConfig model = BuildCompose(cfg, "");
  for (const auto& [name, service] : model.services) {
    // These two use images of their own. mailpit needs no exception here because the production
    // layout doesn't contain it.
    if (name == "mariadb" || name == "redis") continue;
    EXPECT_EQ(service.image, expected) << name;
  }
  EXPECT_EQ(model.services["mariadb"].image, "mariadb:11.8");
  EXPECT_EQ(model.services["redis"].image, "redis:alpine");
}

TEST(ComposeRenderTest, FrontendPublishesTheConfiguredPort) {
  Config cfg = Production();
  cfg.port = 8123;
  // Only the host side of the mapping follows the configuration, and the container side stays
  // 8080.
  EXPECT_EQ(BuildCompose(cfg, "").services["frontend"].ports,
            std::vector<std::string>{"8123:8080"});
}

// Each "$" is doubled by itself: the three in "a$b$$c" become six in "a$$b$$$$c", which Compose
// turns back into the original. The "%" needs no escaping.
TEST(ComposeRenderTest, RootPasswordReachesTheContainerLiterally) {
  Config cfg = Production();
  cfg.db_root_password = "a$b$$c";
  EXPECT_EQ(
      Strings(BuildCompose(cfg, "").services["mariadb"].environment),
      (std::vector<std::string>{"MYSQL_ROOT_PASSWORD=a$$b$$$$c", "MARIADB_ROOT_PASSWORD=a$$b$$$$c",
                                "MYSQL_ROOT_HOST=%", "MARIADB_ROOT_HOST=%"}));
}

// Every "$" from the configuration or the key path reaches the containers as it is written:
// Compose reads "$$" as one "$" and substitutes nothing.
Config Dollars() {
  Config cfg = Development();
  // The probe variable is the one GoldenFilesAreValidCompose sets, so a "$" left undoubled in any
  // of these values would show up there as its value. Both forms, $NAME and ${NAME}, are covered.
  cfg.host_name = "http://shop$ORVIK_PROBE.example:8123";
  cfg.image = "registry.example.com/$ORVIK_PROBE/erpnext";
  cfg.version = "1.${ORVIK_PROBE}";
  cfg.db_root_password = "root$ORVIK_PROBE";
  return cfg;
}
const std::string kDollarKey = "/home/dev/$ORVIK_PROBE/id_ed25519";

TEST(ComposeRenderTest, DollarsAreDoubledInEveryValue) {
  ComposeConfig model = BuildCompose(Dollars(), SSHKeyVolumeFor(kDollarKey, false));
  const std::string image = "registry.example.com/$$ORVIK_PROBE/erpnext:1.$${ORVIK_PROBE}";
  for (const auto& [name, service] : model.services) {
    // These three run images that don't come from the configuration, so they hold no dollar to
    // check.
    if (name == "mariadb" || name == "redis" || name == "mailpit") continue;
    EXPECT_EQ(service.image, image) << name;
  }
  const auto frontend = Strings(model.services["frontend"].environment);
  EXPECT_EQ(std::count(frontend.begin(), frontend.end(),
                       "FRAPPE_SITE_NAME_HEADER=shop$$ORVIK_PROBE.example"),
            1);
  EXPECT_EQ(model.services["backend"].volumes.back(),
            "/home/dev/$$ORVIK_PROBE/id_ed25519:/home/frappe/.ssh/id_ed25519:ro");
  EXPECT_EQ(Strings(model.services["mariadb"].environment).front(),
            "MYSQL_ROOT_PASSWORD=root$$ORVIK_PROBE");
  // App names never hold a "$" once validated; the environment escapes them all the same.
  EXPECT_EQ(AppsEnvironment({{.name = "a$b"}}),
            (std::vector<std::string>{"INSTALL_APPS=a$$b", "APP_A$$B=1"}));

  auto text = RenderDockerCompose(Dollars(), SSHKeyVolumeFor(kDollarKey, false));
  ASSERT_TRUE(text) << text.error().Text();
  support::ExpectGolden("compose/dollars.yml", *text);
}

// The refusals happen while rendering, so the caller gets an error and no text. The message quotes
// the value with control characters escaped, which keeps it on one line.
TEST(ComposeRenderTest, ValuesComposeCannotCarryAreRefused) {
  struct Case {
    std::string label;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*change)(Config&);
    std::string ssh_volume;
    std::string error;
  };
  // The key is checked in its finished volume form, source, target and ":ro" joined by colons. For
  // the key folder this is "/keys/x:/home/frappe/.ssh:/home/frappe/.ssh:ro", and the error must
  // still name the entire source path, not just the part before the first colon.
  const Case cases[] = {
      {"line end in the host name",
       [](Config& c) { c.host_name = "http://shop.example\nserver_name evil"; }, "",
       "invalid host name \"http://shop.example\\nserver_name evil\": control characters are "
       "not allowed"},
      {"carriage return", [](Config& c) { c.host_name = "shop\r"; }, "",
       "invalid host name \"shop\\r\": control characters are not allowed"},
      {"tab", [](Config& c) { c.host_name = "a\tb"; }, "",
       "invalid host name \"a\\tb\": control characters are not allowed"},
      {"delete", [](Config& c) { c.host_name = "a\x7f"; }, "",
       "invalid host name \"a\\x7f\": control characters are not allowed"},
      {"colon in a key file's folder", [](Config&) {},
       SSHKeyVolumeFor("/home/dev/a:b/id_rsa", false),
       "invalid ssh key path \"/home/dev/a:b/id_rsa\": a mounted path cannot contain \":\""},
      {"colon in a key file's name", [](Config&) {}, SSHKeyVolumeFor("/keys/id:rsa", false),
       "invalid ssh key path \"/keys/id:rsa\": a mounted path cannot contain \":\""},
      {"colon in a key folder", [](Config&) {}, SSHKeyVolumeFor("/keys/x:/home/frappe/.ssh", true),
       "invalid ssh key path \"/keys/x:/home/frappe/.ssh\": a mounted path cannot contain "
       "\":\""},
      {"app name that is not a package name", [](Config& c) { c.apps.push_back({.name = "a b"}); },
       "", "invalid app name \"a b\": use letters, digits and \"_\", not starting with a digit"},
  };
  for (const Case& c : cases) {
    // Every row starts from a fresh valid configuration, so the one change or the volume is the
    // only reason for a refusal.
    Config cfg = Development();
    c.change(cfg);
    auto text = RenderDockerCompose(cfg, c.ssh_volume);
    ASSERT_FALSE(text) << c.label;
    EXPECT_EQ(text.error().Text(), c.error) << c.label;
  }
  // A blank, a "$" or a non-ASCII letter is not a control character.
  Config fine = Development();
  fine.host_name = "http://shop example$.vn/đơn";
  EXPECT_TRUE(RenderDockerCompose(fine, SSHKeyVolumeFor("/keys/$x y", true)));
}

class ComposeFilesTest : public support::TempProject {
 protected:
  // Whatever is looked up through HOME now lands in the temporary folder and not in the home
  // folder of the person running the tests.
  void SetUp() override { env_.Set("HOME", root_); }
};

// An empty or missing path gives no volume rather than an error. A file is mounted under its own
// name inside .ssh, a folder takes the place of .ssh itself, and both are read-only.
TEST_F(ComposeFilesTest, SSHKeyVolumeOnlyForAPathThatExists) {
  EXPECT_EQ(SSHKeyVolume(""), "");
  EXPECT_EQ(SSHKeyVolume(Path("gone")), "");
  ASSERT_TRUE(fs::WriteFile(Path("id_rsa"), "key", 0600));
  EXPECT_EQ(SSHKeyVolume(Path("id_rsa")), Path("id_rsa") + ":/home/frappe/.ssh/id_rsa:ro");
  EXPECT_EQ(SSHKeyVolume(root_), root_ + ":/home/frappe/.ssh:ro");
}

TEST_F(ComposeFilesTest, WriteUsesTheRememberedKeyAndIsOwnerOnly) {
  // The old file is readable by others on purpose. Rewriting its content alone would keep mode
  // 0644, and the file holds passwords, so the write must also tighten the mode to 0600.
  ASSERT_TRUE(fs::WriteFile(Path("compose.yml"), "old", 0644));
  ASSERT_TRUE(fs::WriteFile(Path("id_ed25519"), "key", 0600));
  ASSERT_TRUE(config::SaveSSHKeyPath(Path("id_ed25519")));
  ASSERT_TRUE(WriteDockerCompose(root_, Development()));
  struct stat st {};
  ASSERT_EQ(::stat(Path("compose.yml").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission bits together with the setuid,
  // setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600);
  std::string text = *fs::ReadFile(Path("compose.yml"));
  EXPECT_NE(text.find("- " + Path("id_ed25519") + ":/home/frappe/.ssh/id_ed25519:ro\n"),
            std::string::npos);

  // A remembered key that no longer exists must not stop the write. The mount is left out, and the
  // line written by the first call has to be gone.
  ASSERT_TRUE(config::SaveSSHKeyPath(Path("removed_key")));
  ASSERT_TRUE(WriteDockerCompose(root_, Development()));
  EXPECT_EQ(fs::ReadFile(Path("compose.yml"))->find("/home/frappe/.ssh"), std::string::npos);
}

// A refused value stops the save before either file is written.
TEST_F(ComposeFilesTest, SaveWithARefusedValueWritesNothing) {
  Config cfg = Development();
  cfg.host_name = "http://shop.example\n";
  auto saved = store::SaveConfig(root_, cfg);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().Text(),
            "invalid host name \"http://shop.example\\n\": control characters are not allowed");
  EXPECT_FALSE(stdfs::exists(Path("compose.yml")));
  EXPECT_FALSE(stdfs::exists(Path("orvik-config.yaml")));

  // The folder really exists, because a missing key path would give no volume and the save would
  // succeed without reaching the colon check.
  ASSERT_TRUE(stdfs::create_directory(Path("a:b")));
  ASSERT_TRUE(fs::WriteFile(Path("a:b/id_rsa"), "key", 0600));
  ASSERT_TRUE(config::SaveSSHKeyPath(Path("a:b/id_rsa")));
  Config fine = Development();
  saved = store::SaveConfig(root_, fine);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().Text(), "invalid ssh key path \"" + Path("a:b/id_rsa") +
                                      "\": a mounted path cannot contain \":\"");
  EXPECT_FALSE(stdfs::exists(Path("compose.yml")));
  EXPECT_FALSE(stdfs::exists(Path("orvik-config.yaml")));
}

// Debian's Python Compose validates the files without an engine.
TEST_F(ComposeFilesTest, GoldenFilesAreValidCompose) {
  const char* tool = "/usr/bin/docker-compose";
  // Skips instead of failing, so the suite can run on machines without the tool.
  if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed; cannot check files";
  for (const char* name : {"development.yml", "production.yml", "dollars.yml"}) {
    stdfs::copy_file(support::GoldenPath(std::string("compose/") + name), Path("compose.yml"),
                     stdfs::copy_options::overwrite_existing);
    // A variable Compose substituted would show its value in the resolved file.
    std::string command = "cd '" + root_ + "' && ORVIK_PROBE=SUBSTITUTED " + tool +
                          " -f compose.yml config >config.out 2>&1 </dev/null";
    // system returns the shell's wait status, which is 0 only when both cd and the tool succeeded.
    int status = std::system(command.c_str());
    std::string out = fs::ReadFile(Path("config.out")).value_or("");
    EXPECT_EQ(status, 0) << name << ":\n" << out;
    // Shows that the resolved file was really printed. Without it, an empty output would pass the
    // search for the substituted value below.
    EXPECT_NE(out.find("service_completed_successfully"), std::string::npos) << out;
    EXPECT_EQ(out.find("SUBSTITUTED"), std::string::npos) << name << ":\n" << out;
  }
}

}  // namespace
}  // namespace orvik::compose

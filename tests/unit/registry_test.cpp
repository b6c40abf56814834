/*
 * Exercises the project registry and the RFC 3339 timestamps stored in it, against a real JSON
 * file in a temporary config folder. A registry test either writes raw text to that file or
 * changes a Registry in memory, then judges the outcome by the file's exact text or by a fresh
 * LoadRegistry. Registering and unregistering save by themselves, so few tests call SaveRegistry.
 * The environment has to point at the temporary folder before the first load or save, which SetUp
 * takes care of. The timestamp tests need no file and check formatting and parsing against each
 * other.
 */
#include "config/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/time.h"
#include "support/scoped_env.h"
#include "support/temp_project.h"

namespace orvik::config {
namespace {

namespace stdfs = std::filesystem;
using Words = std::vector<std::string>;

using fakes::ScopedEnv;

// Takes the value without checking for a parse error, so pass only literals that are valid RFC
// 3339.
Timestamp At(const char* text) { return ParseRFC3339(text).value(); }

// HOME and XDG_CONFIG_HOME point into a fresh temporary folder.
class RegistryTest : public support::TempProject {
 protected:
  void SetUp() override {
    env_.Set("HOME", root_);
    env_.Set("XDG_CONFIG_HOME", root_ + "/config");
    // Spells out the path the registry should derive from XDG_CONFIG_HOME, so the tests pin the
    // file's location as well as its content.
    file_ = root_ + "/config/orvik-manager/projects.json";
  }

  // Creates the parent folder first, because a test may plant a file before any load has made the
  // folder.
  void WriteRegistryFile(const std::string& text) {
    ASSERT_TRUE(fs::MkdirAll(fs::Dir(file_), 0755));
    ASSERT_TRUE(fs::WriteFile(file_, text, 0644));
  }
  // The marker keeps a file that can't be read distinct from one that is empty.
  std::string FileText() const { return fs::ReadFile(file_).value_or("<missing>"); }
  // Keeps the registry's order, so comparing the result checks positions as well as membership.
  static Words Names(const Registry& registry) {
    Words names;
    for (const auto& p : registry.projects) names.push_back(p.name);
    return names;
  }

  std::string file_;
};

TEST_F(RegistryTest, MissingFileLoadsEmptyAndSavesAnEmptyArray) {
  auto registry = LoadRegistry();
  ASSERT_TRUE(registry) << registry.error().Text();
  EXPECT_TRUE(registry->projects.empty());
  EXPECT_TRUE(fs::IsDir(fs::Dir(file_)));  // the lookup made the folder
  EXPECT_FALSE(fs::Exists(file_));

  ASSERT_TRUE(SaveRegistry(*registry));
  EXPECT_EQ(FileText(), "{\n  \"projects\": []\n}");
  // Masking with 07777 drops the file type bits and leaves the permissions, which must be exactly
  // 0644.
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Pins how empty values are written: shop's empty domain leaves the key out, while bare's empty
// app list becomes null rather than []. The creation time keeps its own offset and short fraction
// instead of being converted to UTC.
TEST_F(RegistryTest, RegisterWritesTheFileFormAndReadsItBack) {
  Registry registry;
  ASSERT_TRUE(registry.RegisterProject("shop", "/srv/shop", "shop.localhost", "", 8080,
                                       {"hrms", "crm"}, At("2024-05-01T10:20:30.12+07:00")));
  ASSERT_TRUE(registry.RegisterProject("bare", "/srv/bare", "bare.localhost", "legacy.local", 8000,
                                       {}, At("2024-05-02T00:00:00Z")));
  EXPECT_EQ(FileText(), R"({
  "projects": [
    {
      "name": "shop",
      "path": "/srv/shop",
      "host_name": "shop.localhost",
      "port": 8080,
      "apps": [
        "hrms",
        "crm"
      ],
      "created": "2024-05-01T10:20:30.12+07:00"
    },
    {
      "name": "bare",
      "path": "/srv/bare",
      "host_name": "bare.localhost",
      "domain": "legacy.local",
      "port": 8000,
      "apps": null,
      "created": "2024-05-02T00:00:00Z"
    }
  ]
})");
  // Full equality also proves that the null app list comes back as an empty one.
  auto loaded = LoadRegistry();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, registry);
}

// The second "site" takes over slot 0 with its new path and port 8004 instead of moving to the
// end. "Site" differs only in case and stays a separate entry.
TEST_F(RegistryTest, SameNameReplacesInPlaceAndCaseCounts) {
  Registry registry;
  Timestamp t = At("2024-01-01T00:00:00Z");
  ASSERT_TRUE(registry.RegisterProject("site", "/a/site", "a.localhost", "", 8001, {}, t));
  ASSERT_TRUE(registry.RegisterProject("other", "/a/other", "o.localhost", "", 8002, {}, t));
  ASSERT_TRUE(registry.RegisterProject("Site", "/a/Site", "c.localhost", "", 8003, {}, t));
  ASSERT_TRUE(registry.RegisterProject("site", "/b/site", "b.localhost", "", 8004, {}, t));
  auto loaded = LoadRegistry();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Names(*loaded), (Words{"site", "other", "Site"}));
  EXPECT_EQ(loaded->projects[0].path, "/b/site");
  EXPECT_EQ(loaded->projects[0].port, 8004);
}

TEST_F(RegistryTest, UnregisterRemovesKeepingOrderAndUnknownNamesWriteNothing) {
  // Saving writes indented JSON, so this one-line text would change on any rewrite, even one that
  // kept the same entries.
  const std::string compact =
      R"({"projects":[{"name":"a","port":1},{"name":"b","port":2},{"name":"c","port":3}]})";
  WriteRegistryFile(compact);
  auto registry = LoadRegistry();
  ASSERT_TRUE(registry);
  ASSERT_TRUE(registry->UnregisterProject("zzz"));
  EXPECT_EQ(FileText(), compact);

  ASSERT_TRUE(registry->UnregisterProject("b"));
  EXPECT_EQ(Names(*registry), (Words{"a", "c"}));
  EXPECT_EQ(Names(LoadRegistry().value()), (Words{"a", "c"}));
}

TEST_F(RegistryTest, OlderEntriesTakeTheHostNameFromDomainAndKeepBothKeys) {
  WriteRegistryFile(R"({"projects":[{"name":"old","path":"/p/old","domain":"old.local",
    "port":8000,"apps":["hrms"],"created":"2023-03-04T05:06:07.000000001-03:30","extra":true}]})");
  auto registry = LoadRegistry();
  ASSERT_TRUE(registry);
  ASSERT_EQ(registry->projects.size(), 1u);
  EXPECT_EQ(registry->projects[0].host_name, "old.local");
  EXPECT_EQ(registry->projects[0].domain, "old.local");

  // Registering an unrelated project forces the old entry through a load and save, which shows
  // what survives a rewrite: the filled-in host name, the domain, and the time to the nanosecond.
  // The unknown key "extra" is dropped.
  ASSERT_TRUE(registry->RegisterProject("new", "/p/new", "new.localhost", "", 8001, {},
                                        At("2024-01-01T00:00:00Z")));
  std::string text = FileText();
  EXPECT_NE(text.find(R"("host_name": "old.local",
      "domain": "old.local",)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("created": "2023-03-04T05:06:07.000000001-03:30")"), std::string::npos);
  EXPECT_EQ(text.find("extra"), std::string::npos);
}

// Null is accepted at every level, from the whole document down to a single field. Where a text
// yields no projects the inner loop has nothing to check, and loading without an error is the
// whole test.
TEST_F(RegistryTest, AbsentOrNullValuesLoadAsEmpty) {
  for (const char* text : {"null", "{}", R"({"projects":null})", R"({"projects":[null]})",
                           R"({"projects":[{"name":"x","apps":null,"created":null}]})"}) {
    WriteRegistryFile(text);
    auto registry = LoadRegistry();
    ASSERT_TRUE(registry) << text << ": " << registry.error().Text();
    for (const auto& project : registry->projects) {
      EXPECT_TRUE(project.apps.empty()) << text;
      EXPECT_EQ(FormatRFC3339Nano(project.created), "0001-01-01T00:00:00Z") << text;
    }
  }
}

TEST_F(RegistryTest, DamagedFileIsReportedAndNeverOverwritten) {
  // Type errors name the path to the bad value. Numbers are not bent to fit: 8123.7 is not
  // truncated, and 4294967296, which is 2^32, does not wrap to 0. In the last case column 23 is
  // the raw 0xFF byte itself.
  struct Case {
    std::string text;
    std::string error;  // exact, or a prefix when ending in "..."
  } cases[] = {
      {"{ not json", "json: line 1, column 4: ..."},
      {"", "json: line 1, column 1: ..."},
      {"[]", "json: cannot unmarshal array into registry of type object"},
      {R"({"projects":{}})", "json: cannot unmarshal object into projects of type array"},
      {R"({"projects":[7]})", "json: cannot unmarshal number 7 into projects[0] of type object"},
      {R"({"projects":[{"name":5}]})",
       "json: cannot unmarshal number 5 into projects[0].name of type string"},
      {R"({"projects":[{"port":"8000"}]})",
       "json: cannot unmarshal string into projects[0].port of type int"},
      {R"({"projects":[{"port":8123.7}]})",
       "json: cannot unmarshal number 8123.7 into projects[0].port of type int"},
      {R"({"projects":[{"port":4294967296}]})",
       "json: cannot unmarshal number 4294967296 into projects[0].port of type int"},
      {R"({"projects":[{"apps":["a",1]}]})",
       "json: cannot unmarshal number 1 into projects[0].apps of type string"},
      {R"({"projects":[{"created":"2024-02-30T00:00:00Z"}]})",
       "parsing time \"2024-02-30T00:00:00Z\": day out of range"},
      {"{\"projects\":[{\"name\":\"\xff\"}]}", "json: line 1, column 23: ..."},
  };
  for (const auto& c : cases) {
    WriteRegistryFile(c.text);
    auto loaded = LoadRegistry();
    ASSERT_FALSE(loaded) << c.text;
    // Cuts off the three dots and compares only the start, so the position is pinned but the JSON
    // parser's own wording is not.
    if (c.error.ends_with("...")) {
      EXPECT_TRUE(loaded.error().Text().starts_with(c.error.substr(0, c.error.size() - 3)))
          << c.text << ": " << loaded.error().Text();
    } else {
      EXPECT_EQ(loaded.error().Text(), c.error) << c.text;
    }
  }

  WriteRegistryFile("{ not json");
  Registry held;  // a caller holding an older copy, like the dashboard
  held.projects.push_back(Project{.name = "kept"});
  // Fails because the damaged file can't be read, although the held copy is fine; saving that copy
  // anyway would wipe out whatever could still be recovered by hand.
  auto status = held.RegisterProject("new", "/p/new", "", "", 1, {}, Timestamp{});
  ASSERT_FALSE(status);
  EXPECT_EQ(Names(held), (Words{"kept", "new"}));  // the in-memory change stays
  EXPECT_FALSE(held.UnregisterProject("kept"));
  EXPECT_FALSE(SetProjectHostName("kept", "x"));
  EXPECT_EQ(FileText(), "{ not json");
}

TEST_F(RegistryTest, InvalidUtf8InPathsIsReplacedNotFatal) {
  Registry registry;
  // The literal is split because a hex escape takes every hex digit that follows, so "\xffb" would
  // be read as one oversized character.
  ASSERT_TRUE(registry.RegisterProject("odd",
                                       "/srv/a\xff"
                                       "b",
                                       "", "", 1, {}, Timestamp{}));
  auto loaded = LoadRegistry();
  ASSERT_TRUE(loaded) << loaded.error().Text();
  // The bad byte becomes U+FFFD, encoded as EF BF BD. This has to happen on saving, since loading
  // rejects a file holding a raw 0xFF.
  EXPECT_EQ(loaded->projects[0].path,
            "/srv/a\xef\xbf\xbd"
            "b");
}

TEST_F(RegistryTest, SetProjectHostNameUpdatesOnlyListedProjects) {
  ASSERT_TRUE(SetProjectHostName("ghost", "ghost.local"));
  EXPECT_FALSE(fs::Exists(file_));  // nothing to change, nothing written

  Registry registry;
  ASSERT_TRUE(
      registry.RegisterProject("shop", "/srv/shop", "old.local", "", 8080, {}, Timestamp{}));
  ASSERT_TRUE(SetProjectHostName("shop", "new.local"));
  // An unknown name counts as success and must not add an entry, even when the file already
  // exists.
  ASSERT_TRUE(SetProjectHostName("ghost", "ghost.local"));
  auto loaded = LoadRegistry();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(Names(*loaded), (Words{"shop"}));
  EXPECT_EQ(loaded->projects[0].host_name, "new.local");
}

TEST_F(RegistryTest, ConcurrentRegistrationsAllSurvive) {
  // Each writer holds its own (stale) copy, as separate processes would.
  constexpr int kWriters = 12;
  std::vector<std::thread> writers;
  // Sized before the threads start, so each one writes its own element without a lock and the
  // vector never reallocates under them.
  std::vector<Status> results(kWriters);
  for (int i = 0; i < kWriters; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    writers.emplace_back([i, &results] {
      Registry own;
      std::string name = "p" + std::to_string(i);
      results[i] = own.RegisterProject(name, "/srv/" + name, "", "", 8000 + i, {}, Now());
    });
  }
  for (auto& writer : writers) writer.join();
  for (const auto& result : results) EXPECT_TRUE(result);
  auto loaded = LoadRegistry();
  ASSERT_TRUE(loaded);
  // Every writer starts from an empty registry, so saving just its own copy would leave one
  // project. Twelve survive only if each change is merged into the current file, one writer at a
  // time.
  EXPECT_EQ(loaded->projects.size(), static_cast<size_t>(kWriters));
}

// The seconds count in UTC and the offset only shifts the display: 1714533630 is 03:20:30 UTC,
// shown as 10:20:30+07:00. Nanoseconds always count forward, so second -1 with 999999999 lies just
// before 1970. A default Timestamp is year 1, not the Unix epoch.
TEST(TimestampTest, FormatsWithTrimmedFractionAndOffset) {
  struct Case {
    Timestamp t;
    const char* text;
  } cases[] = {
      {Timestamp{}, "0001-01-01T00:00:00Z"},
      {{.unix_seconds = 0}, "1970-01-01T00:00:00Z"},
      {{.unix_seconds = 1714533630, .nanos = 120000000, .offset_seconds = 7 * 3600},
       "2024-05-01T10:20:30.12+07:00"},
      {{.unix_seconds = 1709164800, .nanos = 1, .offset_seconds = -(3 * 3600 + 1800)},
       "2024-02-28T20:30:00.000000001-03:30"},
      {{.unix_seconds = -1, .nanos = 999999999}, "1969-12-31T23:59:59.999999999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRFC3339Nano(c.t), c.text);
    auto parsed = ParseRFC3339(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.t) << c.text;
  }
}

TEST(TimestampTest, ParsingChecksFormAndRanges) {
  // The tenth fraction digit is dropped, an offset of +00:00 is written back as Z, and February 29
  // passes because 2024 is a leap year.
  EXPECT_EQ(FormatRFC3339Nano(ParseRFC3339("2024-02-29T23:59:59.1234567891+00:00").value()),
            "2024-02-29T23:59:59.123456789Z");
  // Date and time fields out of range get their own reason, while an offset hour of 24 is reported
  // as a form error.
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"2023-02-29T00:00:00Z", "day out of range"},
      {"2024-13-01T00:00:00Z", "month out of range"},
      {"2024-00-01T00:00:00Z", "month out of range"},
      {"2024-01-01T24:00:00Z", "hour out of range"},
      {"2024-01-01T00:60:00Z", "minute out of range"},
      {"2024-01-01T00:00:60Z", "second out of range"},
      {"2024-01-01 00:00:00Z", "not in the form 2006-01-02T15:04:05Z07:00"},
      {"2024-01-01T00:00:00", "not in the form 2006-01-02T15:04:05Z07:00"},
      {"2024-01-01T00:00:00.Z", "not in the form 2006-01-02T15:04:05Z07:00"},
      {"2024-01-01T00:00:00+24:00", "not in the form 2006-01-02T15:04:05Z07:00"},
      {"2024-01-01T00:00:00Zjunk", "not in the form 2006-01-02T15:04:05Z07:00"},
  };
  for (const auto& c : cases) {
    auto parsed = ParseRFC3339(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().Text(), std::string("parsing time \"") + c.text + "\": " + c.reason);
  }
}

TEST(TimestampTest, NowCarriesTheLocalOffset) {
  std::string east, utc;
  {
    // The C library keeps the zone it last read, so each change of TZ needs a tzset. The block
    // ends before the final tzset so that the call sees the earlier value of TZ again.
    ScopedEnv tz("TZ", "UTC-07");  // POSIX form: seven hours east of UTC
    ::tzset();
    EXPECT_EQ(Now().offset_seconds, 7 * 3600);
    east = FormatRFC3339Nano(Now());
    tz.Set("UTC0");
    ::tzset();
    utc = FormatRFC3339Nano(Now());
  }
  ::tzset();  // back to the zone the other tests run in
  EXPECT_TRUE(east.ends_with("+07:00")) << east;
  EXPECT_TRUE(utc.ends_with("Z")) << utc;
}

}  // namespace
}  // namespace orvik::config

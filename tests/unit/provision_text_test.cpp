// The pure pieces of provisioning: the alias name from a host name and the database probe's
// refusal markers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provision/provision.h"

namespace orvik::provision {
namespace {

TEST(DeriveSiteAliasTest, HostAloneAndSafeNamesOnly) {
  using Kind = SiteAlias::Kind;
  struct Case {
    std::string host_name;
    Kind kind;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"erp.example.com", Kind::kLink, "erp.example.com"},
      {"https://erp.example.com:8443", Kind::kLink, "erp.example.com"},
      {"http://erp.example.com", Kind::kLink, "erp.example.com"},
      {"http://https://erp.example.com", Kind::kLink, "erp.example.com"},
      {"ERP.example.com:80/x", Kind::kLink, "ERP.example.com"},
      {"http://erp.example.com/shop", Kind::kLink, "erp.example.com"},
      {"erp.example.com/../../etc", Kind::kLink, "erp.example.com"},
      // No alias wanted: silently none.
      {"", Kind::kNone, ""},
      {"http://", Kind::kNone, ""},
      {":8080", Kind::kNone, ""},
      {"localhost", Kind::kNone, ""},
      {"https://localhost:8080", Kind::kNone, ""},
      {"127.0.0.1:8000", Kind::kNone, ""},
      {"http://127.0.0.1", Kind::kNone, ""},
      {"frontend", Kind::kNone, ""},
      {"Localhost", Kind::kLink, "Localhost"},
      // Names that would leave the sites folder or name no plain entry: a warning.
      {"..", Kind::kUnsafe, ".."},
      {".", Kind::kUnsafe, "."},
      {"../..", Kind::kUnsafe, ".."},
      {"/etc/passwd", Kind::kUnsafe, ""},
      {"https:///shop", Kind::kUnsafe, ""},
      {"erp\\..\\x", Kind::kUnsafe, "erp\\..\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_name);
    SiteAlias alias = DeriveSiteAlias(c.host_name);
    EXPECT_EQ(alias.kind, c.kind);
    EXPECT_EQ(alias.name, c.name);
  }
}

TEST(DatabaseAccessDeniedTest, MarkersAreCaseSensitive) {
  EXPECT_TRUE(DatabaseAccessDenied("mysqladmin: Access denied for user 'root'@'x'"));
  EXPECT_TRUE(DatabaseAccessDenied("error: 1045"));
  EXPECT_FALSE(DatabaseAccessDenied("access denied"));
  EXPECT_FALSE(DatabaseAccessDenied("Can't connect to server on 'mariadb' (115)"));
}

}  // namespace
}  // namespace orvik::provision

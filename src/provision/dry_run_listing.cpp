// The pure pieces of provisioning: the dry-run listing, the output markers and the alias name.
#include <array>

#include "apps/token.h"
#include "platform/text.h"
#include "provision/provision.h"

namespace orvik::provision {
namespace {

// Ends in a space, so a subcommand can be appended directly.
constexpr std::string_view kExec = "docker compose exec -T backend bench ";

// The locale calls of the listing, after "--site frontend ".
constexpr std::array<std::string_view, 7> kListedLocaleCalls = {
    "set-config lang vi",
    "execute \"frappe.get_doc('System Settings', 'System Settings').update({'language': 'vi', "
    "'country': 'Vietnam', 'time_zone': 'Asia/Ho_Chi_Minh', 'currency': 'VND'}).save()\"",
    "execute \"frappe.db.sql('UPDATE tabLanguage SET enabled = 0')\"",
    "execute \"frappe.db.sql(\\\"UPDATE tabLanguage SET enabled = 1 WHERE name in ('en', "
    "'vi')\\\")\"",
    "execute \"frappe.db.set_value('Language', 'vi', {'date_format': 'dd-mm-yyyy', 'time_format': "
    "'HH:mm', 'number_format': '#,###.##', 'first_day_of_the_week': 'Monday'})\"",
    "execute \"frappe.db.commit()\"",
    "execute \"frappe.clear_cache()\"",
};

std::string SiteLine(std::string_view call) {
  return std::string(kExec) + "--site " + kSiteName + " " + std::string(call) + "\n";
}

}  // namespace

// Builds text only and runs nothing. The password is shown as a placeholder, and each app gets its
// get-app line before its install-app line, in the order of the configuration. An app without a
// repository is listed by name alone.
std::string DryRunListing(const config::Config& cfg) {
  std::string text = "Running dry-run provisioning:\ndocker compose up -d\n";
  text += std::string(kExec) + "new-site " + kSiteName + " --admin-password <from config>\n";
  text += SiteLine("install-app erpnext");
  for (const config::App& app : cfg.apps) {
    text += std::string(kExec) + "get-app --resolve-deps " + app.name;
    // A repository written with credentials in it must not be shown with them.
    if (!app.repo.empty()) text += " " + apps::RedactToken(app.repo, "");
    text += "\n" + SiteLine("install-app " + app.name);
  }
  text += SiteLine("migrate");
  for (std::string_view call : kListedLocaleCalls) text += SiteLine(call);
  return text;
}

// Expects text already in lower case, since the phrases are compared as they stand. For the
// manifest and image cases the two words may be apart, as in "manifest for x:1 not found".
bool ImageAccessProblem(std::string_view lowered) {
  return text::Contains(lowered, "pull access denied") ||
         text::Contains(lowered, "does not exist") ||
         (text::Contains(lowered, "manifest") && text::Contains(lowered, "not found")) ||
         (text::Contains(lowered, "image") && text::Contains(lowered, "not found")) ||
         text::Contains(lowered, "no such image") || text::Contains(lowered, "unauthorized") ||
         text::Contains(lowered, "docker login");
}

// Case matters here, so the output must be passed as it came, not lower-cased.
bool DatabaseAccessDenied(std::string_view probe_output) {
  return text::Contains(probe_output, "Access denied") || text::Contains(probe_output, "1045");
}

SiteAlias DeriveSiteAlias(std::string_view host_name) {
  std::string_view host = host_name;
  if (host.size() >= 7 && host.starts_with("http://")) host.remove_prefix(7);
  if (host.size() >= 8 && host.starts_with("https://")) host.remove_prefix(8);
  host = host.substr(0, host.find(':'));
  // Nothing before the port, as in ":8080", means no alias, whereas "/desk" is empty only after
  // the path cut and is reported as unsafe.
  if (host.empty()) return {};
  // The link is made inside the sites folder: a path in the host name would place it elsewhere.
  host = host.substr(0, host.find('/'));
  if (host.empty() || host == "." || host == ".." || text::Contains(host, "\\")) {
    return {.kind = SiteAlias::Kind::kUnsafe, .name = std::string(host)};
  }
  // These names get no link; the last is the name of the site itself.
  if (host == "localhost" || host == "127.0.0.1" || host == kSiteName) return {};
  return {.kind = SiteAlias::Kind::kLink, .name = std::string(host)};
}

}  // namespace orvik::provision

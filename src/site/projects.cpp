/*
 * Renders the registry of projects as an aligned text table or as JSON and writes one of them to
 * the console. Both renderers only build a string from the registry they are given; loading it and
 * printing happen in ListProjects.
 */
#include "site/projects.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/time.h"

namespace orvik::site {

std::string ProjectsTable(const config::Registry& registry) {
  if (registry.projects.empty()) {
    return "No projects yet: create one with 'orvik new <name>'.\n";
  }
  using Row = std::array<std::string, 4>;
  // The headings are an ordinary first row, so they count towards the widths: with a single
  // project named "a", the first column is still 4 wide.
  std::vector<Row> rows{{"NAME", "URL", "FOLDER", "CREATED"}};
  for (const auto& p : registry.projects) {
    rows.push_back({p.name, p.host_name, p.path, FormatDateTime(p.created)});
  }
  std::array<size_t, 4> width{};
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  }
  std::string text;
  for (const auto& row : rows) {
    // Two spaces separate the columns. The last one is not padded, which avoids trailing blanks.
    text += fmt::format("{:<{}}  {:<{}}  {:<{}}  {}\n", row[0], width[0], row[1], width[1], row[2],
                        width[2], row[3]);
  }
  return text;
}

// The ordered JSON type keeps the keys in the order they are set here, where the default one would
// sort them. An empty registry gives "[]", not the hint that the table shows.
std::string ProjectsJSON(const config::Registry& registry) {
  using Json = nlohmann::ordered_json;
  Json list = Json::array();
  for (const auto& p : registry.projects) {
    Json item;
    item["name"] = p.name;
    item["url"] = p.host_name;
    item["path"] = p.path;
    item["port"] = p.port;
    item["apps"] = p.apps;
    item["created"] = FormatRFC3339Nano(p.created);
    list.push_back(std::move(item));
  }
  // Names and paths are bytes: invalid UTF-8 is written as U+FFFD rather than failing.
  return list.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Status ListProjects(const routing::Deps& deps, bool json) {
  auto registry = config::LoadRegistry();
  if (!registry) return Fail(registry.error().Wrap("failed to read the projects registry"));
  deps.console.Out() << (json ? ProjectsJSON(*registry) : ProjectsTable(*registry));
  return Ok();
}

}  // namespace orvik::site

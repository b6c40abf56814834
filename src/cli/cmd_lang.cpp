/*
 * Moves translations between a site and a CSV file on the host. Both commands take a language code
 * and the same file flag, and differ in the site function they call.
 */
#include "cli/commands.h"
#include "site/lang.h"

namespace orvik::cli {

namespace {
// args[0] is read unchecked, here and in the import, because both commands declare Exactly(1).
Status RunExportLang(Context& context) {
  return site::ExportLang(context.deps, context.args[0], context.flags.String("file"));
}
Status RunImportLang(Context& context) {
  return site::ImportLang(context.deps, context.args[0], context.flags.String("file"));
}

// Builds a new Flag for each command, so the two declarations stay identical without sharing an
// object.
Flag FileFlag() {
  return {.name = "file",
          .shorthand = 'f',
          .required = true,
          .help = "Path to the translation CSV file",
          .path_value = true};
}
}  // namespace

void RegisterLangCommands(Command& root) {
  root.Add({
      .usage = "export:lang <language_code>",
      .short_help = "Export translation files for the specified language to a CSV file on the host",
      .args = ArgRule::Exactly(1),
      .flags = {FileFlag()},
      .handler = RunExportLang,
  });
  root.Add({
      .usage = "import:lang <language_code>",
      .short_help = "Import translation files from a CSV file on the host and apply them",
      .args = ArgRule::Exactly(1),
      .flags = {FileFlag()},
      .handler = RunImportLang,
  });
}

}  // namespace orvik::cli

"""Export or import the translations of one language as CSV.

Runs in the bench directory with the bench's own Python. Every app keeps its translations in
apps/{app}/{app}/locale/{lang}.po, made from the template apps/{app}/{app}/locale/main.pot.
The CSV has the columns Source, Translation and App, and CRLF line ends (the csv module's
default dialect).
"""

import argparse
import csv
import os
import sys

from babel.messages.pofile import read_po, write_po

FIELDS = ["Source", "Translation", "App"]


def locale_dir(app):
    return os.path.join("apps", app, app, "locale")


def po_path(app, lang):
    return os.path.join(locale_dir(app), f"{lang}.po")


def is_plain_name(name):
    # App names and language codes become path elements: they must not climb out of apps/.
    return name not in ("", ".", "..") and "/" not in name and "\\" not in name


def read_catalog(path):
    with open(path, "rb") as f:
        return read_po(f)


def export_translations(lang, output_path):
    records = []
    apps = os.listdir("apps") if os.path.isdir("apps") else []
    for app in apps:
        po_file = po_path(app, lang)
        if not os.path.exists(po_file):
            continue
        print(f"Exporting translations from {po_file}...")
        for message in read_catalog(po_file):
            # The header entry has an empty id; plural entries (a tuple of forms) cannot be
            # carried by one Source and one Translation cell.
            if not message.id or message.pluralizable:
                continue
            records.append({"Source": message.id, "Translation": message.string or "", "App": app})
    with open(output_path, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=FIELDS)
        writer.writeheader()
        writer.writerows(records)
    print(f"Successfully exported {len(records)} strings to {output_path}")


def read_records(input_path):
    """Returns {app: {source: translation}}, apps in order of first appearance."""
    grouped = {}
    # utf-8-sig: spreadsheets often save a byte-order mark, which would hide the first header.
    with open(input_path, newline="", encoding="utf-8-sig") as f:
        reader = csv.DictReader(f)
        for column in ("Source", "App"):
            if column not in (reader.fieldnames or []):
                print(f"Error: input file {input_path} has no {column} column.", file=sys.stderr)
                sys.exit(1)
        for row in reader:
            app = row.get("App") or ""
            source = row.get("Source") or ""
            if not app or not source:
                continue
            # A later row for the same source replaces an earlier one.
            grouped.setdefault(app, {})[source] = row.get("Translation") or ""
    return grouped


def set_locale(catalog, lang):
    # Babel knows "pt_BR" but refuses "pt-BR"; older versions raise on either kind of unknown code.
    for candidate in dict.fromkeys((lang, lang.replace("-", "_"))):
        try:
            catalog.locale = candidate
            return
        except (ValueError, TypeError):
            continue
    print(f"Warning: Babel does not know the locale {lang}; the PO file has no Language header.",
          file=sys.stderr)


def load_catalog(app, lang):
    """The app's catalogue for the language, from its PO file or its template; None to skip."""
    po_file = po_path(app, lang)
    if os.path.exists(po_file):
        return read_catalog(po_file)
    template = os.path.join(locale_dir(app), "main.pot")
    if os.path.exists(template):
        print(f"Creating new PO file for {app} from main.pot...")
        catalog = read_catalog(template)
        set_locale(catalog, lang)
        return catalog
    print(f"Skipping {app}: no existing {lang}.po or main.pot found.")
    return None


def save_catalog(catalog, po_file):
    # Written beside the target and renamed over it: a failure never leaves half a PO file.
    tmp_file = f"{po_file}.tmp"
    try:
        with open(tmp_file, "wb") as f:
            write_po(f, catalog, width=None, sort_output=True, ignore_obsolete=True)
        if os.path.exists(po_file):
            os.chmod(tmp_file, os.stat(po_file).st_mode & 0o7777)
        os.replace(tmp_file, po_file)
    except BaseException:
        if os.path.exists(tmp_file):
            os.remove(tmp_file)
        raise


def import_translations(lang, input_path):
    if not os.path.exists(input_path):
        print(f"Error: input file {input_path} does not exist.", file=sys.stderr)
        sys.exit(1)
    for app, translations in read_records(input_path).items():
        if not is_plain_name(app):
            print(f"Skipping {app}: not an app folder name.")
            continue
        catalog = load_catalog(app, lang)
        if catalog is None:
            continue
        modified = 0
        for message in catalog:
            if message.id and not message.pluralizable and message.id in translations:
                message.string = translations[message.id]
                modified += 1
        po_file = po_path(app, lang)
        save_catalog(catalog, po_file)
        print(f"Updated {modified} translations in {po_file}")


def main():
    parser = argparse.ArgumentParser(description="Export or import translations in CSV format.")
    commands = parser.add_subparsers(dest="command", required=True)
    export_parser = commands.add_parser("export")
    export_parser.add_argument("lang", help="Language code (e.g. vi)")
    export_parser.add_argument("output", help="Path to output CSV file")
    import_parser = commands.add_parser("import")
    import_parser.add_argument("lang", help="Language code (e.g. vi)")
    import_parser.add_argument("input", help="Path to input CSV file")
    args = parser.parse_args()

    if not is_plain_name(args.lang):
        print(f"Error: invalid language code {args.lang}.", file=sys.stderr)
        sys.exit(1)
    if args.command == "export":
        export_translations(args.lang, args.output)
    else:
        import_translations(args.lang, args.input)


if __name__ == "__main__":
    main()

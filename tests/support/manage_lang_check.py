"""Checks the carried translation script against a simulated bench directory.

Usage: /usr/bin/python3 manage_lang_check.py SCRIPT [unittest arguments]
SCRIPT is the carried manage_lang.py as the program writes it out. Each test builds a bench
folder (apps/{app}/{app}/locale/...) in a temporary directory and runs the script there with
this same interpreter, as the container runs it with the bench's Python.
"""

import csv
import io
import os
import subprocess
import sys
import tempfile
import unittest

from babel.messages.pofile import read_po

SCRIPT = os.path.abspath(sys.argv.pop(1))

HEADER = """\
msgid ""
msgstr ""
"Project-Id-Version: Frappe\\n"
"MIME-Version: 1.0\\n"
"Content-Type: text/plain; charset=UTF-8\\n"
"Content-Transfer-Encoding: 8bit\\n"
"""

LONG = "A long message " * 8

FRAPPE_VI = HEADER + f"""\
"Language: vi\\n"

#: frappe/a.py:1
msgid "Save"
msgstr ""

msgid "Hello"
msgstr "Xin chào"

msgid "Cancel"
msgstr "Hủy"

msgid "Say \\"hi\\", now\\nplease"
msgstr "Nói \\"chào\\", ngay\\nnhé"

msgid "{LONG}"
msgstr ""

msgid "One file"
msgid_plural "{{0}} files"
msgstr[0] "{{0}} tệp"

#~ msgid "Old"
#~ msgstr "Cũ"
"""

HRMS_VI = HEADER + """\
"Language: vi\\n"

msgid "Leave"
msgstr "Nghỉ phép"
"""

ERPNEXT_POT = HEADER + """\

msgid "Item"
msgstr ""

msgid "Customer"
msgstr ""

msgid "Supplier"
msgstr ""
"""


def write(path, text, mode="w"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, mode, encoding=None if "b" in mode else "utf-8",
              newline=None if "b" in mode else "") as f:
        f.write(text)


def po_file(app, lang="vi"):
    return os.path.join("apps", app, app, "locale", f"{lang}.po")


def csv_bytes(rows):
    out = io.StringIO(newline="")
    writer = csv.writer(out)
    writer.writerow(["Source", "Translation", "App"])
    writer.writerows(rows)
    return out.getvalue().encode("utf-8")


def translations(path):
    with open(path, "rb") as f:
        catalog = read_po(f)
    return {m.id: m.string for m in catalog if m.id and not m.pluralizable}


class BenchTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="orvik-lang-")
        self.bench = self._tmp.name
        self._cwd = os.getcwd()
        os.chdir(self.bench)
        write(po_file("frappe"), FRAPPE_VI)
        write(os.path.join("apps", "erpnext", "erpnext", "locale", "main.pot"), ERPNEXT_POT)
        write(po_file("hrms"), HRMS_VI)
        os.makedirs(os.path.join("apps", "crm", "crm"))  # no locale folder at all

    def tearDown(self):
        os.chdir(self._cwd)
        self._tmp.cleanup()

    def run_script(self, *args):
        proc = subprocess.run([sys.executable, SCRIPT, *args], cwd=self.bench,
                              capture_output=True, text=True)
        return proc.returncode, proc.stdout, proc.stderr

    def import_rows(self, rows, lang="vi"):
        with open("in.csv", "wb") as f:
            f.write(csv_bytes(rows))
        return self.run_script("import", lang, "in.csv")


class ExportTest(BenchTest):
    def test_language_no_app_has(self):
        code, out, err = self.run_script("export", "fr", "out.csv")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "Successfully exported 0 strings to out.csv\n")
        with open("out.csv", "rb") as f:
            self.assertEqual(f.read(), b"Source,Translation,App\r\n")

    def test_entries_of_every_app(self):
        code, out, err = self.run_script("export", "vi", "out.csv")
        self.assertEqual((code, err), (0, ""))
        apps = [a for a in os.listdir("apps") if os.path.exists(po_file(a))]
        self.assertEqual(out, "".join(f"Exporting translations from {po_file(a)}...\n" for a in apps)
                         + "Successfully exported 6 strings to out.csv\n")
        frappe_rows = [["Save", "", "frappe"], ["Hello", "Xin chào", "frappe"],
                       ["Cancel", "Hủy", "frappe"],
                       ['Say "hi", now\nplease', 'Nói "chào", ngay\nnhé', "frappe"],
                       [LONG, "", "frappe"]]
        by_app = {"frappe": frappe_rows, "hrms": [["Leave", "Nghỉ phép", "hrms"]]}
        want = [row for app in apps for row in by_app[app]]
        with open("out.csv", "rb") as f:
            data = f.read()
        # RFC 4180 with CRLF rows; the line feed inside a quoted field stays a bare line feed.
        self.assertEqual(data, csv_bytes(want))
        self.assertIn(b'"Say ""hi"", now\nplease"', data)
        self.assertFalse(data.startswith(b"\xef\xbb\xbf"))

    def test_round_trip_changes_nothing(self):
        before = {app: translations(po_file(app)) for app in ("frappe", "hrms")}
        self.assertEqual(self.run_script("export", "vi", "out.csv")[0], 0)
        code, out, err = self.run_script("import", "vi", "out.csv")
        self.assertEqual((code, err), (0, ""))
        self.assertIn(f"Updated 5 translations in {po_file('frappe')}\n", out)
        self.assertEqual({app: translations(po_file(app)) for app in ("frappe", "hrms")}, before)


class ImportTest(BenchTest):
    def test_existing_po_and_template(self):
        code, out, err = self.import_rows([
            ["Hello", "Chào", "frappe"],
            ["Save", "Lưu", "frappe"],
            ["Cancel", "", "frappe"],             # empty translation clears
            ["Not in catalogue", "x", "frappe"],  # ignored, never added
            ["Item", "Mặt hàng", "erpnext"],      # PO made from main.pot
            ["Hello", "Xin chào bạn", "frappe"],  # the later row wins
            ["Leave", "Nghỉ", ""],                # no app: skipped
            ["", "Trống", "frappe"],              # no source: skipped
            ["Anything", "x", "ghost"],           # no such app
            ["Anything", "x", "crm"],             # app without locale files
        ])
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "".join([
            f"Updated 3 translations in {po_file('frappe')}\n",
            "Creating new PO file for erpnext from main.pot...\n",
            f"Updated 1 translations in {po_file('erpnext')}\n",
            "Skipping ghost: no existing vi.po or main.pot found.\n",
            "Skipping crm: no existing vi.po or main.pot found.\n",
        ]))
        self.assertEqual(translations(po_file("frappe")), {
            "Save": "Lưu", "Hello": "Xin chào bạn", "Cancel": "",
            'Say "hi", now\nplease': 'Nói "chào", ngay\nnhé', LONG: ""})
        self.assertEqual(translations(po_file("erpnext")),
                         {"Item": "Mặt hàng", "Customer": "", "Supplier": ""})
        self.assertEqual(translations(po_file("hrms")), {"Leave": "Nghỉ phép"})
        self.assertFalse(os.path.exists(po_file("ghost")))
        self.assertFalse(os.path.exists(po_file("crm")))

    def test_po_writing_options(self):
        self.assertEqual(self.import_rows([["Hello", "Chào", "frappe"],
                                           ["Item", "Mặt hàng", "erpnext"]])[0], 0)
        with open(po_file("frappe"), encoding="utf-8") as f:
            text = f.read()
        with open(po_file("frappe"), "rb") as f:
            ids = [m.id[0] if m.pluralizable else m.id for m in read_po(f) if m.id]
        self.assertEqual(ids, sorted(ids), "sorted output")
        self.assertEqual(len(ids), 6)
        self.assertIn(f'msgid "{LONG}"\n', text, "no wrapping")
        self.assertNotIn("Old", text, "obsolete entries left out")
        self.assertIn('msgid "One file"', text, "plural entries kept as they were")
        with open(po_file("erpnext"), encoding="utf-8") as f:
            self.assertIn('"Language: vi\\n"', f.read(), "locale set on the new catalogue")
        self.assertEqual([n for n in os.listdir(os.path.dirname(po_file("frappe")))
                          if n.endswith(".tmp")], [])

    def test_missing_input_file(self):
        code, out, err = self.run_script("import", "vi", "nothing.csv")
        self.assertEqual(code, 1)
        self.assertEqual(out + err, "Error: input file nothing.csv does not exist.\n")

    def test_hostile_names_stay_inside_apps(self):
        write(os.path.join("outside", "outside", "locale", "vi.po"), HRMS_VI)
        code, out, _ = self.import_rows([["Leave", "x", "../outside"]])
        self.assertEqual(code, 0)
        self.assertEqual(out, "Skipping ../outside: not an app folder name.\n")
        self.assertEqual(translations(os.path.join("outside", "outside", "locale", "vi.po")),
                         {"Leave": "Nghỉ phép"})
        code, _, err = self.run_script("export", "../x", "out.csv")
        self.assertEqual((code, err), (1, "Error: invalid language code ../x.\n"))

    def test_spreadsheet_bom_and_missing_columns(self):
        with open("in.csv", "wb") as f:
            f.write(b"\xef\xbb\xbf" + csv_bytes([["Hello", "Chào", "frappe"]]))
        self.assertEqual(self.run_script("import", "vi", "in.csv")[0], 0)
        self.assertEqual(translations(po_file("frappe"))["Hello"], "Chào")
        with open("in.csv", "wb") as f:
            f.write(b"Text,Translation,App\r\nHello,x,frappe\r\n")
        code, out, err = self.run_script("import", "vi", "in.csv")
        self.assertEqual((code, out), (1, ""))
        self.assertEqual(err, "Error: input file in.csv has no Source column.\n")
        self.assertEqual(translations(po_file("frappe"))["Hello"], "Chào")

    def test_language_code_with_region(self):
        write(os.path.join("apps", "erpnext", "erpnext", "locale", "main.pot"), ERPNEXT_POT)
        code, _, err = self.import_rows([["Item", "Item (BR)", "erpnext"]], lang="pt-BR")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(translations(po_file("erpnext", "pt-BR"))["Item"], "Item (BR)")


class ArgumentsTest(BenchTest):
    def test_parser(self):
        code, out, _ = self.run_script("--help")
        self.assertEqual(code, 0)
        self.assertIn("Export or import translations in CSV format.", out)
        for command, help_text in (("export", "Path to output CSV file"),
                                   ("import", "Path to input CSV file")):
            code, out, _ = self.run_script(command, "--help")
            self.assertIn("Language code (e.g. vi)", out)
            self.assertIn(help_text, out)
        code, _, err = self.run_script()
        self.assertEqual(code, 2)
        self.assertIn("required", err)


if __name__ == "__main__":
    unittest.main()

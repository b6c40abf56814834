"""Checks the carried Dockerfile by parsing it the way Docker's builder reads it.

Usage: /usr/bin/python3 dockerfile_check.py CONTEXT_DIR [unittest arguments]
CONTEXT_DIR is a build context as the program writes it (Dockerfile and resources/core).
"""

import json
import os
import re
import shlex
import subprocess
import sys
import unittest

CONTEXT = os.path.abspath(sys.argv.pop(1))


def logical_lines(text):
    """Instructions as Docker sees them: comment lines dropped (also inside a continued
    instruction), a trailing backslash joining the next line."""
    lines, current = [], None
    for raw in text.split("\n"):
        if raw.lstrip().startswith("#"):
            continue
        if current is None:
            if not raw.strip():
                continue
            current = ""
        if raw.rstrip().endswith("\\"):
            current += raw.rstrip()[:-1]
            continue
        current += raw
        lines.append(current.strip())
        current = None
    if current is not None:
        lines.append(current.strip())
    return lines


class Stage:
    def __init__(self, base, name):
        self.base, self.name = base, name
        self.instructions = []  # (KEYWORD, arguments text)

    def args(self, keyword):
        return [a for k, a in self.instructions if k == keyword]


def parse(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    global_args, stages = [], []
    for line in logical_lines(text):
        keyword, _, rest = line.partition(" ")
        keyword, rest = keyword.upper(), rest.strip()
        if keyword == "FROM":
            m = re.fullmatch(r"(\S+)\s+AS\s+(\S+)", rest, re.IGNORECASE)
            if not m:
                raise AssertionError(f"stage without a name: FROM {rest}")
            stages.append(Stage(m.group(1), m.group(2)))
        elif not stages:
            if keyword != "ARG":
                raise AssertionError(f"{keyword} before the first FROM")
            global_args.append(rest)
        else:
            stages[-1].instructions.append((keyword, rest))
    return global_args, stages


def arg_pair(text):
    name, _, default = text.partition("=")
    return name, default


def env_pairs(text):
    return dict(word.split("=", 1) for word in shlex.split(text))


def shell_commands(run):
    """The simple commands of a RUN, split at && and ; outside quotes (good enough here)."""
    return [c.strip() for c in re.split(r"&&|;(?!;)", run) if c.strip()]


def apt_packages(run):
    packages = []
    for command in shell_commands(run):
        if "apt-get install" not in command:
            continue
        words = shlex.split(command)
        while words and ("=" in words[0] or words[0] in ("then", "else", "do")):
            words.pop(0)  # VAR=value prefix, or the command inside an if
        if words[:2] == ["apt-get", "install"]:
            if "--no-install-recommends" not in words:
                raise AssertionError(f"recommended packages installed: {command}")
            packages += [w for w in words[2:] if not w.startswith("-") and not w.startswith("./")]
    return packages


GLOBAL_ARGS = {"PYTHON_VERSION": "3.14.2", "DEBIAN_BASE": "bookworm"}
STAGE_ARGS = {
    "base": {"WKHTMLTOPDF_VERSION": "0.12.6.1-3", "WKHTMLTOPDF_DISTRO": "bookworm",
             "INSTALL_CHROMIUM": "true", "NODE_VERSION": "24.13.0"},
    "build": {},
    "builder": {"FRAPPE_BRANCH": "version-16", "FRAPPE_PATH": "https://github.com/frappe/frappe",
                "ERPNEXT_REPO": "https://github.com/frappe/erpnext",
                "ERPNEXT_BRANCH": "version-16"},
    "erpnext": {},
}
BASE_PACKAGES = """curl git vim nginx gettext-base file build-essential gcc pkg-config libmariadb-dev
    libpango-1.0-0 libharfbuzz0b libpangoft2-1.0-0 libpangocairo-1.0-0 restic gpg mariadb-client
    less libpq-dev postgresql-client wait-for-it jq media-types chromium-headless-shell""".split()
BUILD_PACKAGES = """wget libpq-dev libffi-dev liblcms2-dev libldap2-dev libmariadb-dev libsasl2-dev
    libtiff5-dev libwebp-dev pkg-config redis-tools rlwrap tk8.6-dev cron gcc build-essential
    libbz2-dev""".split()
BENCH = "/home/frappe/frappe-bench"


class DockerfileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.global_args, stages = parse(os.path.join(CONTEXT, "Dockerfile"))
        cls.stages = {s.name: s for s in stages}
        cls.order = [(s.base, s.name) for s in stages]

    def runs(self, stage):
        return self.stages[stage].args("RUN")

    def commands(self, stage):
        return [c for run in self.runs(stage) for c in shell_commands(run)]

    def test_stages(self):
        self.assertEqual(self.order, [("python:${PYTHON_VERSION}-slim-${DEBIAN_BASE}", "base"),
                                      ("base", "build"), ("build", "builder"),
                                      ("base", "erpnext")])

    def test_build_arguments_and_defaults(self):
        self.assertEqual(dict(map(arg_pair, self.global_args)), GLOBAL_ARGS)
        for stage, want in STAGE_ARGS.items():
            got = dict(map(arg_pair, self.stages[stage].args("ARG")))
            self.assertEqual(got, want, stage)

    def test_every_variable_is_declared_where_used(self):
        # ARG values do not cross stages; ENV values are inherited from the stage built on.
        env = {}
        for base, name in self.order:
            stage = self.stages[name]
            known = set(env.get(base, {"PATH", "HOME"}))
            for keyword, text in stage.instructions:
                used = set(re.findall(r"\$\{([A-Z_][A-Z0-9_]*)\}", text))
                assigned = set(re.findall(r"\b([A-Z_][A-Z0-9_]*)=", text)) if keyword == "RUN" \
                    else set()
                self.assertEqual(used - known - assigned, set(), f"{name}: {keyword} {text[:60]}")
                if keyword == "ARG":
                    known.add(arg_pair(text)[0])
                if keyword == "ENV":
                    known |= set(env_pairs(text))
            env[name] = {k for k in known if k not in STAGE_ARGS[name]}

    def test_node_settings(self):
        env = {}
        for text in self.stages["base"].args("ENV"):
            env.update(env_pairs(text))
        self.assertEqual(env["NVM_DIR"], "/home/frappe/.nvm")
        self.assertTrue(env["PATH"].startswith("${NVM_DIR}/versions/node/v${NODE_VERSION}/bin"))
        commands = self.commands("base")
        for want in ("nvm install ${NODE_VERSION}", "npm install -g yarn", "corepack enable pnpm",
                     "nvm alias default v${NODE_VERSION}", "rm -rf ${NVM_DIR}/.cache"):
            self.assertIn(want, commands)
        installer = [c for c in commands if "nvm-sh/nvm/" in c]
        self.assertEqual(len(installer), 1)
        self.assertIn("/v0.39.5/install.sh", installer[0])

    def test_packages(self):
        self.assertEqual(sorted(set(sum(map(apt_packages, self.runs("base")), []))),
                         sorted(set(BASE_PACKAGES)))
        self.assertEqual(sorted(sum(map(apt_packages, self.runs("build")), [])),
                         sorted(BUILD_PACKAGES))
        chromium = [r for r in self.runs("base") if "chromium-headless-shell" in r]
        self.assertEqual(len(chromium), 1)
        self.assertRegex(chromium[0], r'if \[ "\$\{INSTALL_CHROMIUM\}" != "false" \]; then\s+'
                                      r'apt-get install --no-install-recommends -y '
                                      r'chromium-headless-shell;\s+fi')
        self.assertIn("pip3 install --no-cache-dir frappe-bench", self.commands("base"))

    def test_wkhtmltopdf(self):
        commands = self.commands("base")
        download = [c for c in commands if "wkhtmltopdf/packaging/releases" in c]
        self.assertEqual(len(download), 1)
        self.assertTrue(download[0].endswith(
            "releases/download/${WKHTMLTOPDF_VERSION}/${downloaded_file}"))
        self.assertIn("downloaded_file=wkhtmltox_${WKHTMLTOPDF_VERSION}.${WKHTMLTOPDF_DISTRO}"
                      "_${ARCH}.deb", commands)
        self.assertIn("apt-get install --no-install-recommends -y ./${downloaded_file}", commands)
        self.assertIn("rm ${downloaded_file}", commands)

    def test_nginx_runs_unprivileged(self):
        commands = self.commands("base")
        for want in ("sed -i '/user www-data/d' /etc/nginx/nginx.conf",
                     "ln -sf /dev/stdout /var/log/nginx/access.log",
                     "ln -sf /dev/stderr /var/log/nginx/error.log",
                     "touch /run/nginx.pid", "rm -fr /etc/nginx/sites-enabled/default",
                     "mkdir -p /etc/nginx/snippets", "rm -rf /var/lib/apt/lists/*"):
            self.assertIn(want, commands)
        owned = {c.split()[-1] for c in commands if c.startswith("chown -R frappe:frappe ")}
        self.assertLessEqual({"/etc/nginx/conf.d", "/etc/nginx/nginx.conf", "/etc/nginx/snippets",
                              "/var/log/nginx", "/var/lib/nginx", "/run/nginx.pid"}, owned)

    def copies(self, stage):
        result = {}
        for text in self.stages[stage].args("COPY"):
            words = text.split()
            flags = tuple(w for w in words if w.startswith("--"))
            src, dest = [w for w in words if not w.startswith("--")]
            result[dest] = (src, flags)
        return result

    def test_copied_files(self):
        self.assertEqual(self.copies("base"), {
            "/templates/nginx/frappe.conf.template": ("resources/core/nginx/nginx-template.conf", ()),
            "/usr/local/bin/nginx-entrypoint.sh": ("resources/core/nginx/nginx-entrypoint.sh", ()),
            "/etc/nginx/snippets/security_headers.conf":
                ("resources/core/nginx/security_headers.conf", ()),
        })
        self.assertEqual(self.copies("erpnext"), {
            BENCH: (BENCH, ("--from=builder", "--chown=frappe:frappe")),
            "/usr/local/bin/entrypoint.sh": ("resources/core/main-entrypoint.sh", ()),
            "/usr/local/bin/start.sh": ("resources/core/start.sh", ()),
        })
        for stage in ("base", "erpnext"):
            for dest, (src, flags) in self.copies(stage).items():
                if not flags:
                    self.assertTrue(os.path.isfile(os.path.join(CONTEXT, src)), src)
        self.assertIn("chmod 755 /usr/local/bin/nginx-entrypoint.sh", self.commands("base"))
        self.assertIn("chmod 755 /usr/local/bin/entrypoint.sh /usr/local/bin/start.sh",
                      self.commands("erpnext"))

    def test_builder(self):
        self.assertEqual(self.stages["build"].args("USER"), ["frappe"])
        commands = self.commands("builder")
        init = shlex.split(commands[0])
        self.assertEqual(init[:2], ["bench", "init"])
        self.assertEqual(sorted(init[2:]), sorted([
            "--frappe-branch=${FRAPPE_BRANCH}", "--frappe-path=${FRAPPE_PATH}", "--no-procfile",
            "--no-backups", "--skip-redis-config-generation", "--verbose", BENCH]))
        self.assertEqual(commands[1:], [
            f"cd {BENCH}",
            "bench get-app --branch=${ERPNEXT_BRANCH} --resolve-deps erpnext ${ERPNEXT_REPO}",
            'echo "{}" > sites/common_site_config.json',
            "find apps -mindepth 1 -name .git -prune -exec rm -rf {} +",
        ])

    def test_final_image(self):
        stage = self.stages["erpnext"]
        self.assertEqual(stage.args("WORKDIR"), [BENCH])
        self.assertEqual(stage.args("USER"), ["frappe", "root", "frappe"])
        self.assertEqual([json.loads(v) for v in stage.args("VOLUME")],
                         [[f"{BENCH}/sites", f"{BENCH}/logs", f"{BENCH}/apps"]])
        self.assertEqual([json.loads(v) for v in stage.args("ENTRYPOINT")],
                         [["/usr/local/bin/entrypoint.sh"]])
        self.assertEqual([json.loads(v) for v in stage.args("CMD")], [["start.sh"]])
        kinds = [k for k, _ in stage.instructions]
        # The pristine copies must be made before the folders become volumes.
        baked = [i for i, (k, t) in enumerate(stage.instructions) if ".baked-sites" in t]
        self.assertEqual(len(baked), 1)
        self.assertLess(baked[0], kinds.index("VOLUME"))
        commands = shell_commands(stage.instructions[baked[0]][1])
        self.assertEqual(commands, ["mv sites/assets .baked-assets",
                                    "cp -a apps .baked-apps", "cp -a sites .baked-sites"])
        faq = [c for c in self.commands("erpnext") if "Read FAQ" in c]
        self.assertEqual(len(faq), 1)
        self.assertRegex(faq[0], r'^echo "echo \\"Commands restricted in prodution container, '
                                 r'Read FAQ before you proceed: https://\S+\\"" >> ~/.bashrc$')

    def test_every_run_is_valid_shell(self):
        for name in self.stages:
            for run in self.runs(name):
                proc = subprocess.run(["/bin/sh", "-n", "-c", run], capture_output=True, text=True)
                self.assertEqual(proc.returncode, 0, f"{name}: {proc.stderr} in {run[:80]}")


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The packages as their users get them, made by cpack as the package target
makes them: the Windows zip unpacked and its programs run under Wine, the
Debian package checked by lintian, its files extracted and run, its manual
page rendered, and the package installed into a throw-away dpkg root.

Run one class: package_test.py ZipPackageTest | DebPackageTest. The
environment names CPACK (the cpack program), CPACK_CONFIG (the build's
CPackConfig.cmake) and TXT2CSV_VERSION (the project's version)."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
VERSION = os.environ.get("TXT2CSV_VERSION", "")
EXAMPLE = (SOURCE / "examples" / "1.txt").read_bytes()

# examples/1.txt converted with -s '|': 億 is 83 7C, its second byte a bar.
EXAMPLE_TABLE = ('名称,城市,备注\r\n億達商贸,深圳,老客户\r\n'
                 '李华,,"上海,浦东"\r\n陈小明,北京,"说""你好"""\r\n').encode("gbk")

USAGE_NOTE = "使用说明.txt"


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def make_package(directory, name):
    """Makes the build's package in `directory`; the path of the one named `name`."""
    made = run(os.environ["CPACK"], "--config", os.environ["CPACK_CONFIG"], "-B", directory)
    if made.returncode != 0:
        raise AssertionError(f"cpack failed:\n{made.stdout}{made.stderr}")
    package = Path(directory) / name
    if not package.is_file():
        raise AssertionError(f"cpack made no {name}:\n{made.stdout}")
    return package


class ZipPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        package = make_package(cls.scratch.name, f"txt2csv-{VERSION}-win64.zip")
        cls.unpacked = Path(cls.scratch.name) / "unpacked"
        with zipfile.ZipFile(package) as archive:
            cls.entries = archive.infolist()
            archive.extractall(cls.unpacked)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def wine(self, *arguments):
        """Runs a program of the unpacked zip; its status, output and errors as bytes."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            # Files, not pipes: Wine's background processes would hold a pipe open.
            status = subprocess.run([SOURCE / "scripts" / "wine-run", *arguments],
                                    cwd=self.unpacked, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, timeout=120).returncode
            out.seek(0)
            err.seek(0)
            return status, out.read(), err.read()

    def test_holds_the_four_files_at_its_top_with_their_names_in_utf8(self):
        self.assertCountEqual([entry.filename for entry in self.entries],
                              ["txt2csv.exe", "txt2csv-cli.exe", "1.txt", USAGE_NOTE])
        for entry in self.entries:
            if not entry.filename.isascii():
                self.assertTrue(entry.flag_bits & 0x800, f"{entry.filename}: no UTF-8 name flag")

    def test_sample_is_the_example(self):
        self.assertEqual((self.unpacked / "1.txt").read_bytes(), EXAMPLE)

    def test_cli_converts_the_sample(self):
        status, out, err = self.wine("txt2csv-cli.exe", "--version")
        self.assertEqual((status, out.decode().split(), err), (0, ["txt2csv-cli", VERSION], b""))
        status, out, err = self.wine("txt2csv-cli.exe", "-s", "|", "1.txt", "1.csv")
        self.assertEqual((status, err), (0, b""))
        self.assertEqual((self.unpacked / "1.csv").read_bytes(), EXAMPLE_TABLE)

    def test_programs_carry_no_debugging_information(self):
        for program in ["txt2csv.exe", "txt2csv-cli.exe"]:
            sections = run("x86_64-w64-mingw32-objdump", "-h", self.unpacked / program,
                           check=True).stdout
            self.assertIn("pei-x86-64", sections)
            self.assertNotIn(".debug", sections, program)

    def test_usage_note_is_utf8_with_its_mark_and_windows_lines(self):
        note = (self.unpacked / USAGE_NOTE).read_bytes()
        self.assertTrue(note.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
        text = note[3:].decode("utf-8")  # strict: fails on any ill-formed byte
        self.assertTrue(text.endswith("\r\n"))
        self.assertNotRegex(text.replace("\r\n", ""), "[\r\n]", "a lone CR or LF")
        self.assertNotIn("@", text, "a placeholder left unconfigured")
        self.assertIn(VERSION, text.splitlines()[0])

    def test_usage_note_quotes_the_window_program_exactly(self):
        # The program's own texts are quoted 「like this」, "……" standing for
        # a file's name. The program holds the window's texts as GBK, and its
        # messages as UTF-8 with {file} and {table} for the names, which the
        # note gives as 1.txt and 1.csv.
        note = (self.unpacked / USAGE_NOTE).read_bytes()[3:].decode("utf-8")
        quoted = re.findall("「(.*?)」", note)
        self.assertGreaterEqual(len(quoted), 4)
        program = (self.unpacked / "txt2csv.exe").read_bytes()
        for text in quoted:
            for piece in filter(None, text.split("……")):
                message = piece.replace("1.txt", "{file}").replace("1.csv", "{table}")
                self.assertTrue(piece.encode("gbk") in program or
                                message.encode("utf-8") in program,
                                f"「{text}」 is not txt2csv.exe's")


class DebPackageTest(unittest.TestCase):
    NAME = "txt2csv-cli"

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.package = make_package(cls.scratch.name, f"{cls.NAME}_{VERSION}_amd64.deb")
        cls.root = Path(cls.scratch.name) / "root"
        run("dpkg", "-x", cls.package, cls.root, check=True)
        cls.cli = cls.root / "usr" / "bin" / cls.NAME
        cls.manual_page = cls.root / "usr" / "share" / "man" / "man1" / f"{cls.NAME}.1.gz"
        cls.documents = cls.root / "usr" / "share" / "doc" / cls.NAME

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def control(self):
        fields = run("dpkg-deb", "--field", self.package, check=True).stdout
        return dict(re.findall(r"^(\S+): (.*)$", fields, re.MULTILINE))

    def test_control_fields(self):
        control = self.control()
        for field, value in [("Package", self.NAME), ("Version", VERSION),
                             ("Architecture", "amd64"), ("Section", "utils"),
                             ("Priority", "optional")]:
            self.assertEqual(control.get(field), value, field)
        self.assertRegex(control.get("Maintainer", ""), r"^[^<>]+ <[^<>@]+@[^<>@]+>$")

    def test_depends_on_the_package_of_every_library_it_names(self):
        depends = {}
        for dependency in self.control()["Depends"].split(", "):
            name, _, version = dependency.partition(" ")
            depends[name] = version
        # The libraries it names itself; theirs come with their own packages.
        needed = set(re.findall(r"NEEDED\s+(\S+)", run("objdump", "-p", self.cli, check=True).stdout))
        libraries = [path for name, path in
                     re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", self.cli, check=True).stdout,
                                re.MULTILINE)
                     if name in needed]
        self.assertTrue(libraries)
        for library in libraries:
            owner = run("dpkg", "-S", library)
            if owner.returncode != 0:  # the same file by its path without the /usr merge
                owner = run("dpkg", "-S", os.path.realpath(library), check=True)
            package = owner.stdout.split(":")[0]
            self.assertIn(package, depends, library)
            self.assertRegex(depends[package], r"^\(>= .+\)$", package)

    def test_lintian_reports_no_errors_or_warnings(self):
        checked = run("lintian", "--fail-on", "error,warning", "--color", "never",
                      self.package, timeout=300)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_holds_the_program_its_manual_page_and_debian_documents(self):
        files = sorted(str(path.relative_to(self.root)) for path in self.root.rglob("*")
                       if not path.is_dir())
        self.assertEqual(files, [f"usr/bin/{self.NAME}",
                                 f"usr/share/doc/{self.NAME}/changelog.gz",
                                 f"usr/share/doc/{self.NAME}/copyright",
                                 f"usr/share/man/man1/{self.NAME}.1.gz"])

    def test_compressed_as_gzip_9n(self):
        for compressed in [self.manual_page, self.documents / "changelog.gz"]:
            header = compressed.read_bytes()[:10]
            # No name (flag bit 3) or time stored, the best compression (XFL 2).
            self.assertEqual((header[:3], header[3] & 0x08, header[4:8], header[8]),
                             (b"\x1f\x8b\x08", 0, bytes(4), 2), compressed.name)

    def test_changelog_is_for_this_version(self):
        changelog = gzip.decompress((self.documents / "changelog.gz").read_bytes()).decode()
        self.assertTrue(changelog.startswith(f"{self.NAME} ({VERSION}) "), changelog)

    def test_extracted_cli_runs(self):
        shown = run(self.cli, "--version")
        self.assertEqual((shown.returncode, shown.stdout, shown.stderr),
                         (0, f"{self.NAME} {VERSION}\n", ""))
        converted = subprocess.run([self.cli, "-s", "|"], input=EXAMPLE, capture_output=True)
        self.assertEqual((converted.returncode, converted.stdout, converted.stderr),
                         (0, EXAMPLE_TABLE, b""))

    def render_manual_page(self, locale):
        environment = dict(os.environ, LC_ALL=locale, MANWIDTH="100")
        return run("man", "--warnings", "-l", self.manual_page, env=environment, timeout=60)

    def test_manual_page_renders_without_warnings(self):
        for locale in ["C.UTF-8", "C"]:
            rendered = self.render_manual_page(locale)
            self.assertEqual((rendered.returncode, rendered.stderr), (0, ""), locale)
            self.assertIn("EXIT STATUS", rendered.stdout)

    def test_manual_page_names_every_option_of_the_help(self):
        help_text = run(self.cli, "--help", check=True).stdout
        options = set()
        for line in help_text.splitlines():
            heading = re.match(r"\s+(-\S+(?:, -\S+)*)", line)
            if heading:
                options.update(option.split("=")[0] for option in heading[1].split(", "))
        self.assertIn("--version", options)
        page = re.sub(".\b", "", self.render_manual_page("C.UTF-8").stdout)
        for option in options:
            self.assertRegex(page, rf"(?<![\w-]){re.escape(option)}(?![\w-])", option)

    def test_installs_and_removes_in_a_dpkg_root(self):
        # A dpkg database that knows only the packages depended on, at this
        # system's versions, so that dpkg checks the dependencies for real.
        root = Path(self.scratch.name) / "installed"
        database = root / "var" / "lib" / "dpkg"
        (database / "info").mkdir(parents=True)
        (database / "updates").mkdir()
        depended = [entry.split(" ")[0] for entry in self.control()["Depends"].split(", ")]
        (database / "status").write_text(run("dpkg-query", "--status", *depended,
                                              check=True).stdout)
        dpkg = ["dpkg", f"--root={root}", "--log=/dev/null", "--force-not-root"]
        environment = dict(os.environ, PATH="/usr/sbin:/usr/bin:/sbin:/bin")
        installed = run(*dpkg, "--install", self.package, env=environment)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        shown = run(root / "usr" / "bin" / self.NAME, "--version")
        self.assertEqual(shown.stdout, f"{self.NAME} {VERSION}\n")
        removed = run(*dpkg, "--purge", self.NAME, env=environment)
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertEqual([path.name for path in root.iterdir()], ["var"])
        shutil.rmtree(root)


if __name__ == "__main__":
    unittest.main()

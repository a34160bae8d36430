#!/usr/bin/env python3
"""Every text of the window's sources, and every node text the window shows (marked WindowText,
context "vesk-core"), is translated in each shipped translation, with the source's placeholders
and tags kept.

The shipped files are brought up to date with the sources in a temporary copy (the extractor
marks a text new to the file, or one left half done, as unfinished), so a text added to a page
without its translations fails here, named. Small fixtures show that each kind of fault is caught.

The other node texts a user may meet (marked TranslateText) that a translation lacks are listed;
in the start's and the salvage's files and in the wallet's send files, where each one ends in a box
of the window, they fail too.

    check_translations_test.py [--lupdate PATH]
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SOURCES = os.path.join(REPO, "src")
QT_SOURCES = os.path.join(SOURCES, "qt")
LOCALE = os.path.join(QT_SOURCES, "locale")
SOURCE_LANGUAGE = "en"
LUPDATE = "lupdate"

PLACEHOLDER = re.compile(r"%L?[1-9][0-9]?|%n")
TAG = re.compile(r"</?[A-Za-z][^<>]*>")
# The node formats its texts itself.
NODE_CONTEXT = "vesk-core"
NODE_PLACEHOLDER = re.compile(r"%[-+ #0]*[0-9]*(?:\.[0-9]+)?[sdiuf]|%%")
# A builder's Fail() puts its text through the translation as TranslateText does.
NODE_TEXT = re.compile(r'\b(WindowText|TranslateText|Fail)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
# The start's and the salvage's files and the wallet's send files (relative to the sources, "/" a
# folder): each of their texts may end in a refusal or warning box, so all of them must be
# translated, whatever their marker.
REQUIRED_FILES = ("init/", "candy/candystartup.cpp", "wallet/walletbackup.cpp", "wallet/walletstartup.cpp",
                  "wallet/walletsalvage.cpp", "wallet/createtx.cpp", "wallet/walletapp.cpp")


def node_texts(sources):
    """{text: required} for the node texts marked in the C++ files under sources, tests left out:
    required when marked for the window or written in one of the required files."""
    texts = {}
    for folder, dirs, files in os.walk(sources):
        dirs[:] = [d for d in dirs if d != "test"]
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, sources).replace(os.sep, "/")
            in_start = any(relative == f or (f.endswith("/") and relative.startswith(f)) for f in REQUIRED_FILES)
            with open(path, encoding="utf-8") as f:
                code = f.read()
            for match in NODE_TEXT.finditer(code):
                text = "".join(LITERAL.findall(match.group(2)))
                if text:
                    texts[text] = texts.get(text, False) or in_start or match.group(1) == "WindowText"
    return texts


def window_texts_source(sources, workdir):
    """A file the extractor reads: each marked node text in the node's context."""
    path = os.path.join(workdir, "window_texts.cpp")
    with open(path, "w", encoding="utf-8") as f:
        for text in sorted(node_texts(sources)):
            f.write('QT_TRANSLATE_NOOP("%s", "%s");\n' % (NODE_CONTEXT, text))
    return path


def shipped_translations():
    """The translation files, the source language's own file left out."""
    found = []
    for path in sorted(glob.glob(os.path.join(LOCALE, "vesk_*.ts"))):
        if ET.parse(path).getroot().get("language", "").split("_")[0] != SOURCE_LANGUAGE:
            found.append(path)
    return found


def refreshed_copy(ts_path, sources, workdir, node_sources=None):
    """ts_path brought up to date with the sources (and the window's texts of node_sources), in a
    copy under workdir."""
    copy = os.path.join(workdir, os.path.basename(ts_path))
    shutil.copyfile(ts_path, copy)
    inputs = [sources] + ([window_texts_source(node_sources, workdir)] if node_sources else [])
    p = subprocess.run([LUPDATE, "-silent", "-locations", "none"] + inputs + ["-ts", copy],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    # It leaves a file of a language it does not know as it was, and still ends with 0.
    if p.returncode != 0 or "won't be updated" in p.stdout:
        raise RuntimeError("lupdate failed on %s:\n%s" % (ts_path, p.stdout))
    return copy


def multiset(pattern, text):
    return sorted(pattern.findall(text or ""))


def problems(ts_path, optional=()):
    """One line per text the file leaves untranslated or translates with a placeholder or tag
    of the source lost or added; the node texts in optional that it leaves untranslated are put
    in a second list instead."""
    name = os.path.basename(ts_path)
    found, lacking = [], []
    for context in ET.parse(ts_path).getroot().iter("context"):
        ctx = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else "unfinished"
            if kind in ("vanished", "obsolete"):
                continue
            if message.get("numerus") == "yes":
                forms = [f.text or "" for f in translation.iter("numerusform")]
            else:
                forms = [translation.text or ""]
            where = "%s: %s: %r" % (name, ctx, source)
            if kind == "unfinished" or not all(forms):
                untranslated = lacking if ctx == NODE_CONTEXT and source in optional else found
                untranslated.append("untranslated %s" % where)
                continue
            patterns = [("placeholders", PLACEHOLDER), ("tags", TAG)]
            if ctx == NODE_CONTEXT:
                patterns.append(("formats", NODE_PLACEHOLDER))
            for form in forms:
                for what, pattern in patterns:
                    want, got = multiset(pattern, source), multiset(pattern, form)
                    if want != got:
                        found.append("%s %s in %r, the source has %s" % (what, got, form, want)
                                     + " (%s)" % where)
    return found, lacking


def optional_texts(sources):
    return frozenset(text for text, required in node_texts(sources).items() if not required)


class ShippedTranslationsTest(unittest.TestCase):
    def test_every_text_translated_with_its_placeholders_and_tags(self):
        files = shipped_translations()
        self.assertTrue(files, "no translation in %s" % LOCALE)
        workdir = tempfile.mkdtemp(prefix="translations-")
        self.addCleanup(shutil.rmtree, workdir)
        found, lacking = [], []
        optional = optional_texts(SOURCES)
        for path in files:
            faults, missing = problems(refreshed_copy(path, QT_SOURCES, workdir, SOURCES), optional)
            found += faults
            lacking += missing
        if lacking:
            sys.stderr.write("%d node texts a user may meet lack a translation:\n%s\n"
                             % (len(lacking), "\n".join(lacking)))
        if found:
            self.fail("%d faults:\n%s" % (len(found), "\n".join(found)))


FIXTURE_SOURCE = """
#include <QCoreApplication>
void texts() {
    QCoreApplication::translate("Page", "Kept");
    QCoreApplication::translate("Page", "Sent %1 of %2");
    QCoreApplication::translate("Page", "Wallet is <b>locked</b>");
    QCoreApplication::translate("Page", "Half done");
    QCoreApplication::translate("Page", "Empty");
    QCoreApplication::translate("Page", "New on the page");
    QCoreApplication::translate("Page", "%n block(s)", nullptr, 3);
}
"""

# (source, translation element); "Kept" and the numerus text are sound.
FIXTURE_MESSAGES = [
    ("Kept", "<translation>KEPT</translation>"),
    ("Sent %1 of %2", "<translation>SENT %1</translation>"),
    ("Wallet is &lt;b&gt;locked&lt;/b&gt;", "<translation>WALLET LOCKED</translation>"),
    ("Half done", '<translation type="unfinished">HALF</translation>'),
    ("Empty", "<translation></translation>"),
    ("Gone from the page", "<translation>GONE</translation>"),
]
FIXTURE_NUMERUS = "<translation><numerusform>%n BLOCKS</numerusform></translation>"

FIXTURE_NODE_SOURCE = """
void start() {
    ShowInitMessage(WindowText("Loading chain..."));
    ShowInitMessage(WindowText("Loaded %d of "
                               "%s blocks"));
    ShowInitMessage(TranslateText("Not for the window"));
    ShowInitMessage(TranslateText("Also in the start"));
}
"""
# A start's file: its texts are required whatever their marker.
FIXTURE_START_SOURCE = """
bool Refuse(std::string& error) {
    error = TranslateText("Cannot lock %s");
    error = TranslateText("Also in the start");
    error = WindowText("Refused, translated");
    return false;
}
"""
# A send's refusal ends in the send dialog's box.
FIXTURE_SEND_SOURCE = """
bool Create(std::string& error) {
    error = TranslateText("Not enough to send");
    return false;
}
bool Build() { return Fail("Refused by the builder"); }
"""
# (source, translation element) in the node's context.
FIXTURE_NODE_MESSAGES = [
    ("Loaded %d of %s blocks", "<translation>LOADED %d</translation>"),
    ("Refused, translated", "<translation>REFUSED</translation>"),
]


class CheckerFixtureTest(unittest.TestCase):
    """Each fault of a small file is named, and nothing else."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="translations-fixture-")
        self.addCleanup(shutil.rmtree, self.root)
        self.sources = os.path.join(self.root, "qt")
        os.makedirs(self.sources)
        with open(os.path.join(self.sources, "page.cpp"), "w", encoding="utf-8") as f:
            f.write(FIXTURE_SOURCE)

        self.node_sources = os.path.join(self.root, "node")
        os.makedirs(self.node_sources)
        with open(os.path.join(self.node_sources, "start.cpp"), "w", encoding="utf-8") as f:
            f.write(FIXTURE_NODE_SOURCE)
        os.makedirs(os.path.join(self.node_sources, "init"))
        with open(os.path.join(self.node_sources, "init", "init.cpp"), "w", encoding="utf-8") as f:
            f.write(FIXTURE_START_SOURCE)
        os.makedirs(os.path.join(self.node_sources, "wallet"))
        with open(os.path.join(self.node_sources, "wallet", "createtx.cpp"), "w", encoding="utf-8") as f:
            f.write(FIXTURE_SEND_SOURCE)

    def write_ts(self, numerus_translation=FIXTURE_NUMERUS):
        messages = "".join("<message><source>%s</source>%s</message>\n" % m for m in FIXTURE_MESSAGES)
        messages += '<message numerus="yes"><source>%%n block(s)</source>%s</message>\n' % numerus_translation
        node = "".join("<message><source>%s</source>%s</message>\n" % m for m in FIXTURE_NODE_MESSAGES)
        os.makedirs(os.path.join(self.root, "locale"), exist_ok=True)
        path = os.path.join(self.root, "locale", "vesk_ja.ts")
        with open(path, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n'
                    '<TS version="2.1" language="ja">\n<context><name>Page</name>\n%s</context>\n'
                    '<context><name>vesk-core</name>\n%s</context>\n</TS>\n' % (messages, node))
        return path

    def check(self, ts_path, listed=None):
        found, lacking = problems(refreshed_copy(ts_path, self.sources, self.root, self.node_sources),
                                  optional_texts(self.node_sources))
        if listed is not None:
            listed.extend(lacking)
        return found

    def test_faults_named(self):
        where = "(vesk_ja.ts: Page: %r)"
        listed = []
        self.assertEqual(sorted(self.check(self.write_ts(), listed)), sorted([
            "placeholders ['%1'] in 'SENT %1', the source has ['%1', '%2'] " + where % "Sent %1 of %2",
            "tags [] in 'WALLET LOCKED', the source has ['</b>', '<b>'] "
            + where % "Wallet is <b>locked</b>",
            "untranslated vesk_ja.ts: Page: 'Half done'",
            "untranslated vesk_ja.ts: Page: 'Empty'",
            "untranslated vesk_ja.ts: Page: 'New on the page'",
            "untranslated vesk_ja.ts: vesk-core: 'Loading chain...'",
            "formats ['%d'] in 'LOADED %d', the source has ['%d', '%s'] "
            "(vesk_ja.ts: vesk-core: 'Loaded %d of %s blocks')",
            "untranslated vesk_ja.ts: vesk-core: 'Cannot lock %s'",
            "untranslated vesk_ja.ts: vesk-core: 'Also in the start'",
            "untranslated vesk_ja.ts: vesk-core: 'Not enough to send'",
            "untranslated vesk_ja.ts: vesk-core: 'Refused by the builder'",
        ]))
        # A node text outside the start's files is listed, not failed.
        self.assertEqual(listed, ["untranslated vesk_ja.ts: vesk-core: 'Not for the window'"])

    def test_numerus_form_placeholder(self):
        found = self.check(self.write_ts("<translation><numerusform>BLOCKS</numerusform></translation>"))
        self.assertIn("placeholders [] in 'BLOCKS', the source has ['%n'] "
                      "(vesk_ja.ts: Page: '%n block(s)')", found)


if __name__ == "__main__":
    if "--lupdate" in sys.argv:
        at = sys.argv.index("--lupdate")
        LUPDATE = sys.argv[at + 1]
        del sys.argv[at:at + 2]
    unittest.main()

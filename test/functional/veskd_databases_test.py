"""The block-tree and coin databases: created on the first start (again after a creation cut
short), reopened with the same obfuscation key, wiped by -reindex, and a damaged one refuses the
start."""

import glob
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, check_threads_ended, run_tests, run_to_end, strip_timestamp  # noqa: E402

KEY_LINE = re.compile(r"^(Wrote new obfuscate key|Using obfuscation key) for (.+): ([0-9a-f]*)$")


def key_lines(lines):
    """(kind, folder relative to the chain directory's parent, key) of every key line."""
    found = []
    for line in lines:
        m = KEY_LINE.match(strip_timestamp(line))
        if m:
            found.append((m.group(1), m.group(2), m.group(3)))
    return found


def run_lines(node, extra=()):
    offset = len(node.log_lines())
    node.start(extra)
    node.stop()
    check_threads_ended(node)
    return node.log_lines()[offset:]


def test_first_and_second_start(ctx):
    node = ctx.add_node()
    chainstate = os.path.join(node.chain_dir(), "chainstate")
    index = os.path.join(node.chain_dir(), "blocks", "index")

    first = key_lines(run_lines(node))
    check(os.path.isdir(chainstate), "no chainstate folder")
    check(os.path.isdir(index), "no blocks/index folder")
    wrote = [k for k in first if k[0] == "Wrote new obfuscate key"]
    check_equal([k[1] for k in wrote], [chainstate], "databases given a new key")
    key = wrote[0][2]
    check(re.match(r"^[0-9a-f]{16}$", key) and key != "0" * 16, "new key %r" % key)
    check_equal(sorted(k[1:] for k in first if k[0] == "Using obfuscation key"),
                sorted([(chainstate, key), (index, "0" * 16)]), "keys in use on the first start")

    second = key_lines(run_lines(node))
    check_equal(sorted(second), sorted([("Using obfuscation key", chainstate, key),
                                        ("Using obfuscation key", index, "0" * 16)]),
                "key lines on the second start")


def test_reindex_wipes_what_it_rebuilds(ctx):
    node = ctx.add_node()
    chainstate = os.path.join(node.chain_dir(), "chainstate")
    index = os.path.join(node.chain_dir(), "blocks", "index")
    run_lines(node)
    cases = [
        ("-reindex", [index, chainstate]),
        ("-reindex-chainstate", [chainstate]),
        ("-reindex=0", []),
    ]
    for option, wiped in cases:
        lines = [strip_timestamp(l) for l in run_lines(node, [option])]
        check_equal(sorted(l[len("Wiping LevelDB in "):] for l in lines if l.startswith("Wiping LevelDB in ")),
                    sorted(wiped), "folders wiped with %s" % option)
        # A wiped coin database is new again and gets a key of its own.
        wrote = [k[1] for k in key_lines(lines) if k[0] == "Wrote new obfuscate key"]
        check_equal(wrote, [chainstate] if chainstate in wiped else [], "new keys with %s" % option)


def test_a_wipe_cut_short_is_done_again(ctx):
    """A -reindex killed after moving the block index aside but before marking the new one: the
    next plain start reindexes again instead of starting a chain at the genesis block over the
    block files."""
    node = ctx.add_node()
    blocks = os.path.join(ctx.tmpdir, "blocks.dat")
    subprocess.run([os.path.join(ctx.bindir, "vesk-testblocks"), "make", blocks, "60", "2"], check=True,
                   capture_output=True)
    run_to_end(node, ["-loadblock=" + blocks])
    node.start()
    tip = node.rpc("getbestblockhash")
    check_equal(node.rpc("getblockcount"), 60, "height after the import")
    node.stop()
    index = os.path.join(node.chain_dir(), "blocks", "index")
    os.rename(index, index + ".wiping")
    lines = run_to_end(node, [])
    check("The last run was stopped while it wiped the block index: reindexing again" in lines,
          "no line about the wipe done again")
    check(not os.path.exists(index + ".wiping"), "the old index is still there")
    node.start()
    check_equal(node.rpc("getbestblockhash"), tip, "tip after the reindex")
    node.stop()


def test_dbcache_share_out(ctx):
    node = ctx.add_node()
    cases = [
        ([], "12.5MiB block-tree database, 25.0MiB chain-state database, 62.5MiB coins cache"),
        (["-dbcache=8"], "1.0MiB block-tree database, 2.0MiB chain-state database, 5.0MiB coins cache"),
        (["-dbcache=1"], "0.5MiB block-tree database, 1.0MiB chain-state database, 2.5MiB coins cache"),
    ]
    for extra, expected in cases:
        lines = [strip_timestamp(l) for l in run_lines(node, extra)]
        check_equal([l for l in lines if l.startswith("Database cache: ")], ["Database cache: " + expected],
                    "cache line with %s" % extra)


def test_damaged_coin_database_refuses_the_start(ctx):
    node = ctx.add_node()
    run_lines(node)
    with open(os.path.join(node.chain_dir(), "chainstate", "CURRENT"), "w") as f:
        f.write("no newline")
    offset = len(node.log_lines())
    node.start(wait=False)
    code = node.wait_exit()
    check(code != 0, "a damaged coin database was accepted")
    check("Database corrupted" in node.stderr_text(), "stderr: %r" % node.stderr_text())
    lines = [strip_timestamp(l) for l in node.log_lines()[offset:]]
    check(not any("Done loading" in l for l in lines), "start-up went on")
    check_equal(lines[-1], "Shutdown: done", "last line after the refused start")
    # The block-tree database opened before the failure and was closed again: it opens once more.
    with open(os.path.join(node.chain_dir(), "chainstate", "CURRENT"), "w") as f:
        f.write("")
    node.start(["-reindex-chainstate"])
    node.stop()


def test_each_damaged_database_is_a_start_up_error(ctx):
    # A chain with a tip, so that an empty database opened in a damaged one's place would not pass unseen.
    blocks = os.path.join(ctx.tmpdir, "blocks.dat")
    subprocess.run([os.path.join(ctx.bindir, "vesk-testblocks"), "make", blocks, "60", "2"], check=True,
                   capture_output=True)

    def remove_current(folder):
        os.remove(os.path.join(folder, "CURRENT"))

    def damage_current(folder):
        with open(os.path.join(folder, "CURRENT"), "w") as f:
            f.write("no newline")

    for database in ("chainstate", os.path.join("blocks", "index")):
        for what, sabotage in (("no CURRENT file", remove_current), ("a damaged CURRENT file", damage_current)):
            case = "%s with %s" % (database, what)
            node = ctx.add_node()
            node.start(["-loadblock=" + blocks, "-stopafterblockimport"], wait=False)
            check_equal(node.wait_exit(timeout=120), 0, "exit code of the import (%s)" % case)
            sabotage(os.path.join(node.chain_dir(), database))
            node.start(wait=False)
            # Exit status 1, not a signal: an assertion would end it with SIGABRT (and a core file).
            check_equal(node.wait_exit(), 1, "exit code (%s)" % case)
            check("Error opening block database" in node.stderr_text(), "%s: stderr %r" % (case, node.stderr_text()))
            cores = glob.glob(os.path.join(node.datadir, "**", "core*"), recursive=True)
            check_equal(cores, [], "core files (%s)" % case)



def test_missing_block_files_refuse_the_start(ctx):
    """The chain state kept, the blocks it was built from gone: the start is refused with the way
    out, never an assertion on the genesis block connected over the old tip, and -reindex works."""
    blocks = os.path.join(ctx.tmpdir, "blocks.dat")
    subprocess.run([os.path.join(ctx.bindir, "vesk-testblocks"), "make", blocks, "60", "2"], check=True,
                   capture_output=True)

    def folder_moved(folder):
        os.rename(folder, folder + ".away")

    def folder_emptied(folder):
        shutil.rmtree(folder)
        os.mkdir(folder)

    def first_file_moved(folder):
        os.rename(os.path.join(folder, "blk00000.dat"), os.path.join(folder, "..", "blk00000.dat.away"))

    for what, sabotage in (("blocks/ moved away", folder_moved), ("blocks/ emptied", folder_emptied),
                           ("blk00000.dat moved away", first_file_moved)):
        node = ctx.add_node()
        node.start(["-loadblock=" + blocks, "-stopafterblockimport"], wait=False)
        check_equal(node.wait_exit(timeout=120), 0, "exit code of the import (%s)" % what)
        sabotage(os.path.join(node.chain_dir(), "blocks"))
        node.start(wait=False)
        check_equal(node.wait_exit(), 1, "exit code (%s)" % what)
        check("Error loading block database.\nPlease restart with -reindex to recover." in node.stderr_text(),
              "%s: stderr %r" % (what, node.stderr_text()))
        cores = glob.glob(os.path.join(node.datadir, "**", "core*"), recursive=True)
        check_equal(cores, [], "core files (%s)" % what)
        node.start(["-reindex"])
        check_equal(node.rpc("getblockcount"), 0, "height after the reindex of no block file (%s)" % what)
        node.stop()

def test_a_database_cut_short_at_its_creation_is_created_again(ctx):
    # A kill between LevelDB's first manifest and its CURRENT file leaves these files and nothing
    # stored: the next start makes the database afresh and imports, instead of refusing to start.
    blocks = os.path.join(ctx.tmpdir, "blocks.dat")
    subprocess.run([os.path.join(ctx.bindir, "vesk-testblocks"), "make", blocks, "60", "2"], check=True,
                   capture_output=True)
    for database in ("chainstate", os.path.join("blocks", "index")):
        node = ctx.add_node()
        folder = os.path.join(node.chain_dir(), database)
        os.makedirs(folder)
        for name, content in (("LOCK", b""), ("LOG", b"creating\n"), ("MANIFEST-000001", b"\x00" * 41)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        lines = run_to_end(node, ["-loadblock=" + blocks])
        check("LevelDB in %s was not finished when it was created; creating it again" % folder in lines,
              "no line about the database created again (%s)" % database)
        node.start()
        check_equal(node.rpc("getblockcount"), 60, "height after the import (%s)" % database)
        node.stop()

if __name__ == "__main__":
    run_tests(globals())

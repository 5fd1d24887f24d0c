#!/usr/bin/env python3
"""pptx-replay against hostile and mistaken input: a table of cases, each run in a fresh folder.

Each case gives the files to create, the arguments, the expected exit status and a fragment
(a regular expression) of stderr. Every case also checks that nothing outside the output path
changed (every file, link and folder of the case's folder, and the devices it names), that no
temporary file is left beside the output, that stderr holds one printable line per message, and,
when the tool succeeds, that the output is a ZIP archive that reads cleanly.

usage: hostile_cases.py [--sanitized] TOOL WORK_DIR IMAGES_DIR [CASE...]

Every case runs under a limit of address space, so that a tool that reads without end fails
alone; a tool built with AddressSanitizer (--sanitized) cannot run so, and gets a limit of
resident memory from the sanitizer instead (the one case that needs the address-space limit to
run out of memory is left out then).
"""
import hashlib
import os
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import time
import zipfile

# CTest passes an empty argument where --sanitized is not given.
ARGS = [a for a in sys.argv[1:] if a != ""]
SANITIZED = bool(ARGS) and ARGS[0] == "--sanitized"
if SANITIZED:
    ARGS = ARGS[1:]
TOOL, WORK, IMAGES = ARGS[0], ARGS[1], ARGS[2]
ONLY = set(ARGS[3:])


def text_box(runs):
    return ('{"type": "textBox", "width": 4000, "height": 1000, "paragraphs": [{"runs": [%s]}]}' %
            ", ".join(runs))


def layout(content="", extra=""):
    return '{%s"sections": [{"content": [%s]}]}' % (extra, content)


ONE_RUN = layout(text_box(['{"text": "hello"}']))


def picture(image, fmt=None):
    f = ', "format": %s' % fmt if fmt is not None else ""
    return layout('{"type": "picture", "image": "%s", "width": 1000, "height": 1000%s}' % (image, f))


def table(cells):
    return layout('{"type": "table", "columnWidths": [1000, 1000], "rows": [{"rowHeight": 400, "cellRecords": [%s]}]}'
                  % ", ".join(cells))


def many_sections(n):
    section = '{"content": [%s]}' % text_box(['{"text": "page text %d"}' % i for i in range(40)])
    return '{"sections": [%s]}' % ", ".join([section] * n)


def forged_zip():
    """A small package whose one entry declares 0xF0000000 bytes (about 4 GiB)."""
    import io
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
    data = bytearray(buffer.getvalue())
    claimed = struct.pack("<I", 0xF0000000)
    local = data.find(b"PK\x03\x04")
    data[local + 22:local + 26] = claimed
    central = data.find(b"PK\x01\x02")
    data[central + 24:central + 28] = claimed
    return bytes(data)


# Files of a case: name -> content (str or bytes), ("link", target), ("fifo",), ("dir",) or
# ("copy", image name). Paths are relative to the case folder; the tool runs in "in/".
def files(**extra):
    base = {"in/layout.json": ONE_RUN, "outside/secret.key": "not for a package\n", "out/": ("dir",)}
    base.update({k.replace("__", "/").replace("_DOT_", "."): v for k, v in extra.items()})
    return base


PNG = ("copy", "chart.png")
# Root may create a device node; anyone else cannot, nor replace /dev/null.
NULL_DEVICE = "../out/null" if os.geteuid() == 0 else "/dev/null"
LONG_KEY = "k" * 1_000_000

CASES = [
    # name, files, arguments (after the tool), status, stderr fragment, options
    # 1. The temporary output is not a predictable name: a link planted at the old name stays unused.
    ("planted-link", files(), ["layout.json", "-o", "../out/out.pptx"], 0, r"^$",
     {"plant": "../out/.out.pptx.partial-{pid}", "plant_target": "../outside/secret.key"}),
    # 2. Devices, folders, FIFOs and links are refused before any work; so are the inputs.
    # (A device node and a link of the case's own stand for /dev/null and /dev/stdout, so that a tool
    # that renames over them damages only the case's folder.)
    ("output-device", files(out__null=("null",)), ["layout.json", "-o", NULL_DEVICE], 2,
     r"null: is a character device", {}),
    ("output-stdout-link", files(out__stdout=("link", "/proc/self/fd/1")), ["layout.json", "-o", "../out/stdout"], 2,
     r"out/stdout: is a symbolic link", {}),
    ("output-link", files(out__link=("link", "../outside/secret.key")), ["layout.json", "-o", "../out/link"], 2,
     r"is a symbolic link", {}),
    ("output-folder", files(out__adir=("dir",)), ["layout.json", "-o", "../out/adir"], 2,
     r"out/adir: is a directory", {}),
    ("output-fifo", files(out__pipe=("fifo",)), ["layout.json", "-o", "../out/pipe"], 2, r"is a FIFO", {}),
    ("output-is-layout", files(), ["layout.json", "-o", "../in/layout.json"], 2,
     r"the output would replace the layout file", {}),
    ("output-is-image", files(in__layout_DOT_json=picture("a.png"), in__a_DOT_png=PNG),
     ["layout.json", "-o", "../in/./a.png"], 2, r"is the image .*a\.png of the layout", {}),
    ("output-missing-folder", files(), ["layout.json", "-o", "../nowhere/out.pptx"], 2,
     r"cannot write in the folder \.\./nowhere: No such file", {}),
    ("output-stdout", files(), ["layout.json", "-o", "-"], 0, r"standard output: 1 slide", {"stdout_zip": True}),
    ("output-terminal", files(), ["layout.json", "-o", "-"], 2, r"standard output is a terminal", {"tty": True}),
    # 3. Images stay inside the layout's folder, are regular files and have a size limit.
    ("image-outside", files(in__layout_DOT_json=picture("../outside/secret.key", 18)), ["layout.json", "-o",
     "../out/out.pptx"], 2, r"/image: cannot read the image .*outside the folders images may come from", {}),
    ("image-absolute", files(in__layout_DOT_json=picture("/etc/hostname", 18)), ["layout.json", "-o",
     "../out/out.pptx"], 2, r"outside the folders images may come from", {}),
    ("image-link-outside", files(in__layout_DOT_json=picture("leak.png", 18), in__leak_DOT_png=("link",
     "../outside/secret.key")), ["layout.json", "-o", "../out/out.pptx"], 2, r"outside the folders", {}),
    ("image-allowed-folder", files(in__layout_DOT_json=picture("../outside/secret.key", 18)),
     ["layout.json", "-o", "../out/out.pptx", "--allow-images-from", "../outside"], 0, r"^$", {}),
    ("image-fifo", files(in__layout_DOT_json=picture("p.png"), in__p_DOT_png=("fifo",)),
     ["layout.json", "-o", "../out/out.pptx"], 2, r"it is a FIFO; an image must be a regular file", {}),
    ("image-dev-zero", files(in__layout_DOT_json=picture("/dev/zero", 18)),
     ["layout.json", "-o", "../out/out.pptx", "--allow-images-from", "/dev"], 2,
     r"it is a character device; an image must be a regular file", {}),
    ("image-too-large", files(in__layout_DOT_json=picture("a.png"), in__a_DOT_png=PNG),
     ["layout.json", "-o", "../out/out.pptx", "--max-file-size", "100"], 2, r"more than the limit of 100 bytes", {}),
    # 4. Exceptions end in one line and a status.
    ("number-beyond-double", files(in__layout_DOT_json='{"sections": [{"pageWidth": 1e400}]}'),
     ["layout.json", "-o", "../out/out.pptx"], 2, r"malformed JSON .*beyond the range.* \(at /sections/0/pageWidth\)", {}),
    ("layout-dev-zero", files(), ["/dev/zero", "-o", "../out/out.pptx"], 2,
     r"/dev/zero: cannot read: it is a character device", {}),
    ("layout-too-large", files(), ["layout.json", "-o", "../out/out.pptx", "--max-file-size", "10"], 2,
     r"more than the limit of 10 bytes", {}),
    # (a small layout runs under 100 MiB of address space; this one needs more than 250)
    ("out-of-memory", files(in__layout_DOT_json=layout(text_box(['{"text": "%s"}' % ("x" * 60_000_000)]))),
     ["layout.json", "-o", "../out/out.pptx"], 1, r"out of memory|failed: ", {"memory": 250 << 20}),
    # 6. A package's declared sizes are not trusted.
    ("check-forged-sizes", files(in__forged_DOT_pptx=forged_zip()), ["--check", "forged.pptx"], 1,
     r"forged\.pptx: \[Content_Types\]\.xml: declares 4026531840 bytes", {"memory": 1 << 30}),
    ("check-fifo", files(in__p_DOT_pptx=("fifo",)), ["--check", "p.pptx"], 1, r"it is a FIFO", {}),
    # 7. Smaller faults.
    ("replaced-output-keeps-mode", files(out__out_DOT_pptx="an older package"), ["layout.json", "-o",
     "../out/out.pptx"], 0, r"^$", {"chmod": ("out/out.pptx", 0o4640), "mode_after": 0o640}),
    ("long-name", files(), ["layout.json", "-o", "../out/" + "n" * 245 + ".pptx"], 0, r"^$", {}),
    ("name-too-long", files(), ["layout.json", "-o", "../out/" + "n" * 251 + ".pptx"], 2,
     r"\.pptx: cannot write: File name too long", {}),
    ("column-overflow", files(in__layout_DOT_json=table(['{"firstColumn": 0, "lastColumn": 2147483647}', '{}'])),
     ["layout.json", "-o", "../out/out.pptx"], 2, r"cellRecords/1: missing field \"firstColumn\"", {}),
    ("nul-byte", files(in__layout_DOT_json=ONE_RUN.encode() + b"\0garbage"), ["layout.json", "-o",
     "../out/out.pptx"], 2, r"malformed JSON at line 1, column \d+: a NUL byte", {}),
    ("long-key", files(in__layout_DOT_json='{"%s": 1, "sections": []}' % LONG_KEY), ["layout.json", "-o",
     "../out/out.pptx"], 2, r"unknown field \"k+\.\.\.\" in the layout", {}),
    ("control-characters", files(in__layout_DOT_json='{"a\\u001b[31m\\nb": 1, "sections": []}'),
     ["layout.json", "-o", "../out/out.pptx"], 2, r"/a\\x1B\[31m\\nb: unknown field", {}),
    ("signal-while-writing", files(in__layout_DOT_json=many_sections(6000)),
     ["layout.json", "-o", "../out/out.pptx", "--progress"], -signal.SIGTERM, r"slide \d+/6000", {"kill": "slide"}),
    # New users: every problem, warnings, --strict.
    ("all-problems", files(in__layout_DOT_json=layout(text_box(['{"text": "a", "szie": 1}', '{"text": 5}']) + ", " +
                                                        '{"type": "ruleLine"}')),
     ["layout.json", "-o", "../out/out.pptx"], 2,
     r"runs/0/szie: unknown field.*\n.*runs/1/text: expected a string.*\n.*content/1: missing field \"length\".*\n"
     r".*3 problems found", {}),
    ("problem-limit", files(in__layout_DOT_json="{%s}" % ", ".join('"x%d": 1' % i for i in range(30))),
     ["layout.json", "-o", "../out/out.pptx"], 2, r"/x19: unknown field.*\n.*stopped after 20 problems", {}),
    ("duplicate-keys", files(in__layout_DOT_json='{"sections": [], "sections": [], "x": 1}'),
     ["layout.json", "-o", "../out/out.pptx"], 2, r"/sections: the key \"sections\" is given twice.*\n.*/x: unknown", {}),
    ("small-size-warning", files(in__layout_DOT_json=layout(text_box(['{"text": "tiny", "size": 12}']))),
     ["layout.json", "-o", "../out/out.pptx"], 0,
     r"runs/0/size: warning: size is in hundredths of a point: 12 gives 0\.12 pt; did you mean 1200\?", {}),
    ("strict-warning", files(in__layout_DOT_json=layout(text_box(['{"text": "tiny", "size": 12}']))),
     ["layout.json", "-o", "../out/out.pptx", "--strict"], 2, r"--strict: 1 warning count as errors", {}),
    ("table-row-too-wide", files(in__layout_DOT_json=table(['{}', '{}', '{}'])),
     ["layout.json", "-o", "../out/out.pptx"], 0,
     r"rows/0/cellRecords: warning: the row's records make 3 cells for a grid of 2 columns", {}),
    ("table-row-too-wide-validated", files(in__layout_DOT_json=table(['{}', '{}', '{}'])),
     ["layout.json", "-o", "../out/out.pptx", "--validate"], 1,
     r"out\.pptx: ppt/slides/slide1\.xml: table 1, row 1 has 3 cells for a grid of 2 columns", {"written": True}),
    ("table-row-span-not-covered", files(in__layout_DOT_json=table(['{"lastRow": 1}', '{}'])),
     ["layout.json", "-o", "../out/out.pptx", "--strict"], 2,
     r"rows/0/cellRecords/0: warning: the range asks for 2 rows and 1 column from row 0, column 0; it is written as "
     r"1 row and 1 column: it reaches past the table's last row\n.*--strict", {}),
    ("table-columns-past-the-grid", files(in__layout_DOT_json=table(['{}', '{"lastColumn": 2}'])),
     ["layout.json", "-o", "../out/out.pptx"], 0,
     r"rows/0/cellRecords/1: warning: the range asks for 1 row and 2 columns from row 0, column 1; it is written as "
     r"1 row and 1 column: it reaches past the grid of 2 columns", {}),
    ("table-range-cut-short", files(in__layout_DOT_json=layout(
        '{"type": "table", "columnWidths": [1000, 1000], "rows": ['
        '{"rowHeight": 400, "cellRecords": [{"lastRow": 1, "lastColumn": 1}]}, '
        '{"rowHeight": 400, "cellRecords": [{"firstRow": 0, "lastRow": 1}, {}]}]}')),
     ["layout.json", "-o", "../out/out.pptx"], 0,
     r"rows/0/cellRecords/0: warning: the range asks for 2 rows and 2 columns from row 0, column 0; it is written as "
     r"1 row and 2 columns: it meets a cell that opens a range of its own.*\n"
     r".*rows/1/cellRecords/0: warning: the record continues the range of rows 0 to 1, but no merged block reaches "
     r"its cell: it is written as an ordinary empty cell", {}),
    # 8. Deep input, full files, previews (each failed before: the cause lost, the tool killed,
    # user files replaced or removed).
    ("deep-malformed-json", files(in__layout_DOT_json="[" * 1_000_000), ["layout.json", "-o", "../out/out.pptx"], 2,
     r"^layout\.json: malformed JSON at line 1, column 1000001: [^\n]* \(at /0/0/0/0/\.\.\./0/0/0/0 \(1000000 "
     r"components\)\)\n$", {}),
    ("file-size-limit", files(), ["layout.json", "-o", "../out/out.pptx"], 1,
     r"GenerateOOXMLDocument failed: [^\n]*: File too large \(the file-size limit, ulimit -f, is 4096 bytes\); "
     r"no package was written", {"fsize": 4096}),
    ("full-disk", files(), ["layout.json", "-o", "../out/full/out.pptx"], 1,
     r"GenerateOOXMLDocument failed: [^\n]*: No space left on device; no package was written",
     {"full_disk": "out/full"}),
    ("report-to-full-device", files(), ["layout.json", "-o", "../out/out.pptx"], 1,
     r"standard output: cannot write the report: No space left on device", {"stdout_path": "/dev/full",
                                                                             "written": True}),
    ("preview-is-package", files(), ["layout.json", "-o", "../out/deck.pdf", "--preview", "../out"], 2,
     r"--preview: \.\./out/deck\.pdf would be the package itself", {}),
    ("preview-over-image", files(**{"in/layout.json": picture("deck-1.png"), "in/deck-1.png": PNG}),
     ["layout.json", "-o", "../out/deck.pptx", "--preview", "."], 2,
     r"--preview: \./deck-1\.png exists; a preview replaces no file", {}),
    ("preview-over-layout", files(**{"in/deck.pdf": ONE_RUN}), ["deck.pdf", "-o", "../out/deck.pptx", "--preview", "."],
     2, r"--preview: \./deck\.pdf exists; a preview replaces no file", {}),
    ("preview-over-earlier-page", files(**{"out/pv/deck-01.png": "an earlier page"}),
     ["layout.json", "-o", "../out/deck.pptx", "--preview", "../out/pv"], 2,
     r"--preview: \.\./out/pv/deck-01\.png exists", {}),
    ("preview-into-a-file", files(), ["layout.json", "-o", "../out/deck.pptx", "--preview", "layout.json"], 2,
     r"--preview: layout\.json is not a folder", {}),
    ("preview-renders", files(), ["layout.json", "-o", "../out/deck.pptx", "--preview", "../out/pv"], 0,
     r"^$", {"needs": "soffice", "memory": 16 << 30, "also_written": ["out/pv", "out/pv/deck.pdf", "out/pv/deck-1.png"]}),
    ("one-space-warning", files(in__layout_DOT_json=layout(text_box(['{"text": "Total:", "size": 1000}',
                                                                      '{"text": " ", "size": 1000}',
                                                                      '{"text": "12", "size": 1000}',
                                                                      '{"text": " ", "size": 1000}']))),
     ["layout.json", "-o", "../out/out.pptx"], 0,
     r"^[^\n]*runs/1: warning: a run of exactly one space is written at 1 pt[^\n]*\n$", {}),
]


def make(root, entries):
    for name, content in entries.items():
        path = os.path.join(root, name)
        if name.endswith("/"):
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(content, tuple):
            kind = content[0]
            if kind == "link":
                os.symlink(content[1], path)
            elif kind == "fifo":
                os.mkfifo(path)
            elif kind == "null":
                if os.geteuid() == 0:
                    os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
            elif kind == "dir":
                os.makedirs(path, exist_ok=True)
            elif kind == "copy":
                shutil.copyfile(os.path.join(IMAGES, content[1]), path)
        else:
            with open(path, "wb") as f:
                f.write(content.encode() if isinstance(content, str) else content)


def snapshot(root, exclude):
    """Every entry below root (but exclude) with its type and content, and the devices named."""
    state = {}
    for folder, dirs, names in os.walk(root):
        for name in dirs + names:
            path = os.path.join(folder, name)
            if os.path.abspath(path) == exclude:
                continue
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                state[path] = ("link", os.readlink(path))
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    state[path] = ("file", st.st_mode, hashlib.sha256(f.read()).hexdigest())
            else:
                state[path] = ("other", stat.S_IFMT(st.st_mode))
    for device in ("/dev/null", "/dev/zero", "/dev/stdout"):
        st = os.lstat(device)
        state[device] = (stat.S_IFMT(st.st_mode), st.st_rdev, st.st_ino)
    return state


def run_case(name, entries, args, status, fragment, options):
    root = os.path.join(WORK, name)
    shutil.rmtree(root, ignore_errors=True)
    make(root, entries)
    if "full_disk" in options:
        # A file system of 64 KiB, nearly full: mounted where root may mount, else not run.
        disk = os.path.join(root, options["full_disk"])
        os.makedirs(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            return None
        try:
            with open(os.path.join(disk, "filler"), "wb") as f:
                f.write(b"\0" * (60 << 10))
            return run_prepared(name, root, entries, args, status, fragment, options)
        finally:
            subprocess.run(["umount", disk])
    return run_prepared(name, root, entries, args, status, fragment, options)


def run_prepared(name, root, entries, args, status, fragment, options):
    if "chmod" in options:
        os.chmod(os.path.join(root, options["chmod"][0]), options["chmod"][1])
    cwd = os.path.join(root, "in")
    output = None
    if "-o" in args:
        o = args[args.index("-o") + 1]
        if o != "-":
            output = os.path.abspath(os.path.join(cwd, o))
    existed = output is not None and os.path.lexists(output)
    # On success the output is the one path that may change; on failure nothing may.
    before = snapshot(root, None)

    def prepare():
        # A tool that reads without end runs out of memory here, not on the machine.
        if not SANITIZED:
            memory = options.get("memory", 1 << 30)
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
        if "plant" in options:
            os.symlink(options["plant_target"], options["plant"].format(pid=os.getpid()))
        if "fsize" in options:  # the tool gets SIGXFSZ's default action back (restore_signals)
            resource.setrlimit(resource.RLIMIT_FSIZE, (options["fsize"], options["fsize"]))

    env = dict(os.environ, SOURCE_DATE_EPOCH="1766431800")
    if SANITIZED:
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":hard_rss_limit_mb=2048"
        env["TSAN_OPTIONS"] = env.get("TSAN_OPTIONS", "") + ":hard_rss_limit_mb=2048"
    terminal = os.openpty() if options.get("tty") else None
    sink = open(options["stdout_path"], "wb") if "stdout_path" in options else None
    stdout = terminal[1] if terminal else sink if sink else subprocess.PIPE
    process = subprocess.Popen([TOOL] + args, cwd=cwd, env=env, preexec_fn=prepare, stdin=subprocess.DEVNULL,
                               stdout=stdout, stderr=subprocess.PIPE)
    if terminal:
        os.close(terminal[1])
    if sink:
        sink.close()
    if options.get("kill"):
        line = process.stderr.readline()
        while line and options["kill"].encode() not in line:
            line = process.stderr.readline()
        process.send_signal(signal.SIGTERM)
        err = line + process.stderr.read()
        out = process.stdout.read()
        process.wait(timeout=60)
    else:
        try:
            out, err = process.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            return ["did not finish within 120 s (hangs)"]
    if terminal:
        os.close(terminal[0])
    out = out or b""
    err_text = err.decode("utf-8", "replace")
    faults = []
    if process.returncode != status:
        faults.append("exit status %d, expected %d" % (process.returncode, status))
    if not re.search(fragment, err_text):
        faults.append("stderr does not match %r" % fragment)
    for line in err_text.splitlines():
        if len(line) > 2100 or re.search(r"[\x00-\x08\x0b-\x1f\x7f]", line):
            faults.append("stderr line not cut or not escaped (%d bytes)" % len(line))
            break
    if "plant" in options:  # the planted link is part of the world
        before[os.path.join(root, "out", options["plant"].format(pid=process.pid)[len("../out/"):])] = (
            "link", options["plant_target"])
    # --validate finds problems in a package it has written: status 1, the package is there.
    succeeded = (process.returncode == 0 or options.get("written", False)) and output is not None
    after = snapshot(root, output if succeeded else None)
    if succeeded:
        before = {k: v for k, v in before.items() if k != output}
    # A preview that succeeds adds its files (and nothing else).
    for added in options.get("also_written", []) if process.returncode == 0 else []:
        path = os.path.join(root, added)
        if path not in after:
            faults.append("%s was not written" % added)
        after.pop(path, None)
    changed = sorted(set(before) ^ set(after)) + sorted(k for k in before if k in after and before[k] != after[k])
    if changed:
        faults.append("changed outside the output: " + ", ".join(os.path.relpath(c, root) for c in changed[:5]))
    if output is not None and not succeeded and not existed and os.path.lexists(output):
        faults.append("an output was written although the tool failed")
    if succeeded:
        try:
            with zipfile.ZipFile(output) as z:
                if z.testzip() is not None:
                    faults.append("the package does not read cleanly")
        except (zipfile.BadZipFile, OSError) as e:
            faults.append("the output is not a package: %s" % e)
    if "mode_after" in options and succeeded and stat.S_IMODE(os.stat(output).st_mode) != options["mode_after"]:
        faults.append("the replaced output has mode %o, expected %o" % (stat.S_IMODE(os.stat(output).st_mode),
                                                                          options["mode_after"]))
    if options.get("stdout_zip"):
        import io
        try:
            with zipfile.ZipFile(io.BytesIO(out)) as z:
                if z.testzip() is not None:
                    faults.append("the package on stdout does not read cleanly")
        except zipfile.BadZipFile as e:
            faults.append("stdout is not a package: %s" % e)
    if faults:
        faults.append("stderr:\n" + err_text[:3000])
    return faults


def main():
    unknown = ONLY - {case[0] for case in CASES}
    if unknown:
        print("no such case: " + ", ".join(sorted(unknown)))
        return 1
    failed = 0
    for case in CASES:
        name = case[0]
        if ONLY and name not in ONLY:
            continue
        if SANITIZED and case[5].get("memory", 0) and case[0] == "out-of-memory":
            print("%-36s %s" % (name, "not run (needs an address-space limit)"))
            continue
        if "needs" in case[5] and shutil.which(case[5]["needs"]) is None:
            print("%-36s not run (no %s on PATH)" % (name, case[5]["needs"]))
            continue
        faults = run_case(*case)
        if faults is None:
            print("%-36s not run (cannot mount a small file system here)" % name)
            shutil.rmtree(os.path.join(WORK, name), ignore_errors=True)
            continue
        print("%-36s %s" % (name, "ok" if not faults else "FAILED"))
        for f in faults:
            print("    " + f)
        failed += bool(faults)
        if not faults:
            shutil.rmtree(os.path.join(WORK, name), ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

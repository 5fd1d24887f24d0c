#!/usr/bin/env python3
"""Record, then replay, whole programs: runs COMMAND with the recording of the calls on (a
settings file naming a fresh folder), then replays every recording it left with pptx-replay and
checks that each replay reports every outcome as recorded and that the package it writes is the
one the program wrote, byte for byte.

  round_trip.py --replay PPTX_REPLAY --work DIR [--packages N] [--package FILE] [--wine RUN]
                [--allow-failure] -- COMMAND ARG...

@OUT@ in the arguments is DIR/out. The package of a recording is the file its
CreateOOXMLDocument named (relative to DIR, where COMMAND runs), or --package FILE for a program
that renames what it wrote (with one recording). At least N packages must be compared.
--wine RUN runs COMMAND and the replays through tests/windows/wine-run.sh (Windows programs);
--allow-failure accepts a failing exit status of COMMAND (a program that reports what it saw).
--expect FILE holds the SHA-256 of each recording (by its number n) with the destination's path
replaced by @PATH@: the Linux library and the Windows DLL must write the same recordings.
Each recording (a journal of the calls) is also printed in the call-level form
(pptx-replay --print-calls), which must replay to the same package as the journal.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys


def without_path(journal):
    """The journal with the destination of its CreateOOXMLDocument (the entry's length and the
    path's field, after the outcome and the target) replaced by @PATH@: the one field that
    differs between machines."""
    at = 12
    while at + 5 <= len(journal):
        kind, length = journal[at], int.from_bytes(journal[at + 1:at + 5], "little")
        if kind == 1:
            field = at + 7
            end = field + 1
            if journal[field] in (1, 2):  # UTF-16 units, or one byte a unit
                unit = 2 if journal[field] == 1 else 1
                end = field + 5 + unit * int.from_bytes(journal[field + 1:field + 5], "little")
            return journal[:at + 1] + b"@PATH@" + journal[at + 5:field] + journal[end:]
        at += 5 + length
    return journal


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--replay", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--packages", type=int, default=1)
    parser.add_argument("--package")
    parser.add_argument("--wine")
    parser.add_argument("--allow-failure", action="store_true")
    parser.add_argument("--expect")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    out, recordings, replays = (os.path.join(work, d) for d in ("out", "recordings", "replays"))
    os.makedirs(out)
    os.makedirs(replays)
    settings = os.path.join(work, "settings.txt")
    with open(settings, "w") as f:
        f.write("Global.OOXMLCompressionWorkers=2\nGlobal.OOXMLRecordCalls=%s\n" % recordings)
    env = dict(os.environ, PPTXEXPORT_SETTINGS=settings)
    runner = [args.wine, "-"] if args.wine else []
    command = runner + [a.replace("@OUT@", out) for a in command]
    run = subprocess.run(command, cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if run.returncode != 0 and not args.allow_failure:
        print(run.stdout.decode(errors="replace"))
        print("FAIL  the program exited with %d" % run.returncode)
        return 1
    names = sorted((n for n in os.listdir(recordings) if n.endswith(".calls")),
                   key=lambda n: int(n[:-6].rsplit("-", 1)[1]))
    if not names:
        print("FAIL  no recording in %s" % recordings)
        return 1
    status = 0
    if args.expect:
        with open(args.expect) as f:
            expected = dict(reversed(line.split()) for line in f if line.strip() and not line.startswith("#"))
        for name in names:
            number = name[:-6].rsplit("-", 1)[1]
            with open(os.path.join(recordings, name), "rb") as f:
                digest = hashlib.sha256(without_path(f.read())).hexdigest()
            if expected.get(number) != digest:
                print("FAIL  %s: the recording's SHA-256 (path aside) is %s, expected %s" %
                      (name, digest, expected.get(number)))
                status = 1
            else:
                print("ok    %s: the expected recording (path aside)" % name)
    # A destination several documents wrote holds the last one's package.
    # Each journal is also printed in the call-level form (beside it, where the picture files
    # are), which must replay to the same package as the journal itself.
    documents = []
    for name in names:
        printed = os.path.join(recordings, name[:-6] + ".json")
        result = subprocess.run(runner + [args.replay, "--print-calls", os.path.join(recordings, name), "-o", printed],
                                cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            print("FAIL  %s: pptx-replay --print-calls exited with %d: %s" %
                  (name, result.returncode, result.stdout.decode(errors="replace").strip()))
            return 1
        with open(printed, "rb") as f:
            calls = json.loads(f.read().decode("utf-8"))["calls"]
        create = next((c for c in calls if c.get("call") == "CreateOOXMLDocument"), None)
        generated = [c for c in calls if c.get("call") == "GenerateOOXMLDocument"]
        documents.append((name, create and create.get("path"), bool(generated) and generated[-1]["outcome"] is True))
    last = {path: name for name, path, _ in documents if path}
    compared = 0
    replay_env = dict(os.environ)
    replay_env.pop("PPTXEXPORT_SETTINGS", None)
    # A time of writing that is wrong on purpose: only the recording's own stamped time gives the
    # same bytes.
    replay_env["SOURCE_DATE_EPOCH"] = "86400"
    for name, path, generated in documents:
        target = os.path.join(replays, name[:-6] + ".pptx")
        via_json = os.path.join(replays, name[:-6] + "-json.pptx")
        failed = False
        for recording, package in ((name, target), (name[:-6] + ".json", via_json)):
            result = subprocess.run(runner + [args.replay, os.path.join(recordings, recording), "-o", package],
                                    cwd=work, env=replay_env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            text = result.stdout.decode(errors="replace").strip()
            if result.returncode != 0 or "every outcome as recorded" not in text:
                print("FAIL  %s: pptx-replay exited with %d: %s" % (recording, result.returncode, text))
                failed = True
        if failed:
            status = 1
            continue
        if os.path.isfile(target) != os.path.isfile(via_json) or (
                os.path.isfile(target) and open(target, "rb").read() != open(via_json, "rb").read()):
            print("FAIL  %s: its call-level form replays to another package than the journal" % name)
            status = 1
            continue
        if not generated or not path or last[path] != name:
            print("ok    %s: every outcome as recorded" % name)
            continue
        # A Windows program may join its names with backslashes; Wine maps them to this machine's.
        local = path.replace("\\", "/") if args.wine else path
        package = args.package if args.package and len(documents) == 1 else os.path.join(work, local)
        package = package.replace("@OUT@", out)
        if not os.path.isfile(package):  # a device keeps nothing to compare
            print("ok    %s: every outcome as recorded (%s is no file)" % (name, path))
            continue
        with open(package, "rb") as a, open(target, "rb") as b:
            same = a.read() == b.read()
        if not same:
            print("FAIL  %s: the replayed package differs from %s" % (name, package))
            status = 1
            continue
        compared += 1
        print("ok    %s: every outcome as recorded, the same package as %s" % (name, os.path.relpath(package, work)))
    if status == 0 and compared < args.packages:
        print("FAIL  %d packages compared, expected at least %d" % (compared, args.packages))
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs clang-tidy with the repository's .clang-tidy over every C++ file the release build compiles
and fails on any diagnostic (the analyzer over the kit's own code only: see extra_arguments).

A file's result is kept in a cache (${XDG_CACHE_HOME:-~/.cache}/kit-clang-tidy) under a key made of
clang-tidy's version, the check configuration (the repository's .clang-tidy and those of the folders
on the way to the file), the file's compile command and the contents of the
file and of every header it includes (as the build's dependency records list them), so a run
checks again only what changed. Another clone of the repository shares the results: paths below the
repository are hashed relative to it.

Usage: scripts/check-tidy.py [build directory]   (default build/release, which must be built;
JOBS: parallel runs)
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def file_digest(path, memo):
    digest = memo.get(path)
    if digest is None:
        try:
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            digest = "missing"
        memo[path] = digest
    return digest


def relative(path, build):
    """A path as the key holds it: below the repository relative to it, else as it stands."""
    full = os.path.normpath(os.path.join(build, path))
    if full.startswith(ROOT + os.sep):
        return full[len(ROOT) + 1:]
    return full


def dependencies(build):
    """Object file -> the files it was compiled from, from ninja's dependency records."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True,
                         text=True).stdout
    deps = {}
    current = None
    for line in out.splitlines():
        if not line.strip():
            current = None
            continue
        if not line.startswith(" "):
            current = line.split(":", 1)[0]
            deps[current] = []
        elif current is not None:
            deps[current].append(line.strip())
    return deps


def extra_arguments(source):
    """The analyzer runs over the kit's own code, its programs, libraries, platform layer and fuzz
    targets; over tests, benchmarks and test peers every other check runs. The analyzer takes three
    quarters of a test file's time (the test framework's macros give it a great deal of code to walk
    through), which would make a run without the cache far longer than CI allows, and a test's
    faults show when it runs under the sanitizers."""
    parts = os.path.relpath(source, ROOT).split(os.sep)
    if "tests" in parts or parts[0] in ("bench", "tools"):
        return ["--checks=-clang-analyzer-*"]
    return []


def folder_configs(source, memo):
    """The .clang-tidy files of the folders between the repository and the source, outermost first,
    as clang-tidy merges them (a folder's file names the checks it adds or leaves out)."""
    parts = os.path.relpath(os.path.dirname(source), ROOT).split(os.sep)
    found = []
    for depth in range(1, len(parts) + 1):
        path = os.path.join(ROOT, *parts[:depth], ".clang-tidy")
        if parts[0] != "." and os.path.exists(path):
            found.append(f"{os.path.relpath(path, ROOT)}={file_digest(path, memo)}\n")
    return "".join(found)


UNIT_INCLUDE = re.compile(r'^#include "([^"]+)"$')


def expand_units(commands, build):
    """The compile database with each of the build's test units (NAME.unity.cpp, which include a
    test program's own sources one after the other; see kit_add_test) replaced by one entry for
    each source it includes, with the unit's command: each source is checked on its own, as its
    folder's configuration says, as if it were compiled alone."""
    for entry in commands:
        unit = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if not (unit.endswith(".unity.cpp") and unit.startswith(build + os.sep)):
            yield entry
            continue
        with open(unit) as f:
            lines = f.read().splitlines()
        for line in lines:
            match = UNIT_INCLUDE.match(line)
            if not match:
                continue
            source = os.path.join(ROOT, match.group(1))
            yield {"directory": entry["directory"], "file": source,
                   "command": entry["command"].replace(entry["file"], source)}


def object_of(command):
    words = shlex.split(command)
    for i, word in enumerate(words):
        if word == "-o" and i + 1 < len(words):
            return words[i + 1]
    return None


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
    jobs = int(os.environ.get("JOBS") or os.cpu_count() or 1)
    tidy = os.environ.get("CLANG_TIDY", "clang-tidy")
    version = subprocess.run([tidy, "--version"], check=True, capture_output=True, text=True).stdout
    with open(os.path.join(ROOT, ".clang-tidy"), "rb") as f:
        config = f.read()
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "kit-clang-tidy")
    os.makedirs(cache, exist_ok=True)

    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    deps = dependencies(build)
    build_prefix = build + os.sep

    memo = {}
    work = []  # (source, compile command entry, key)
    seen = set()
    for entry in expand_units(commands, build):
        source = os.path.normpath(entry["file"])
        if not source.startswith(ROOT + os.sep) or source.startswith(build_prefix):
            continue
        if os.path.relpath(source, ROOT).split(os.sep)[0] == "build":
            continue  # another build tree's generated files
        obj = object_of(entry["command"])
        files = deps.get(obj) if obj else None
        if not files:
            print(f"check-tidy: {os.path.relpath(source, ROOT)} has no dependency record: build {build} first")
            return 2
        key = hashlib.sha256()
        key.update(version.encode())
        key.update(config)
        key.update(folder_configs(source, memo).encode())
        key.update(entry["command"].replace(build, "@BUILD@").replace(ROOT, "@ROOT@").encode())
        key.update(" ".join(extra_arguments(source)).encode())
        for dep in sorted(set(files)):
            full = os.path.normpath(os.path.join(entry["directory"], dep))
            key.update(f"{relative(dep, entry['directory'])}={file_digest(full, memo)}\n".encode())
        # The same source compiled into several targets with the same flags is checked once.
        if (source, key.hexdigest()) in seen:
            continue
        seen.add((source, key.hexdigest()))
        work.append((source, entry, key.hexdigest()))

    def check(item):
        source, entry, key = item
        stored = os.path.join(cache, key[:2], key)
        if os.path.exists(stored):
            with open(stored) as f:
                return source, f.read(), True
        # clang-tidy checks a source once for every command the database holds for it: it is given a
        # database of this one command.
        with tempfile.TemporaryDirectory(prefix="check-tidy-") as database:
            with open(os.path.join(database, "compile_commands.json"), "w") as f:
                json.dump([entry], f)
            run = subprocess.run([tidy, "-p", database, "--quiet", *extra_arguments(source), source],
                                 capture_output=True, text=True, cwd=ROOT)
        # Only diagnostics count; clang-tidy's own notes on suppressed warnings are dropped.
        report = "".join(line + "\n" for line in run.stdout.splitlines()
                         if not re.match(r"^\d+ warnings? (and \d+ errors? )?generated\.?$", line))
        if run.returncode != 0 and not report:
            report = run.stderr or f"clang-tidy ended with {run.returncode}\n"
        else:
            os.makedirs(os.path.dirname(stored), exist_ok=True)
            temporary = f"{stored}.{os.getpid()}"
            with open(temporary, "w") as f:
                f.write(report)
            os.replace(temporary, stored)
        return source, report, False

    reports = {}
    cached = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, report, hit in pool.map(check, work):
            cached += hit
            if report.strip():
                reports[source] = report
    # A header's diagnostic shows in every file that includes it: print each once.
    shown = set()
    count = 0
    for source in sorted(reports):
        for block in re.split(r"\n(?=\S+:\d+:\d+: (?:warning|error):)", reports[source].strip()):
            if block not in shown:
                shown.add(block)
                print(block)
                count += block.count(": warning:") + block.count(": error:")
    print(f"check-tidy: {len(work)} files, {cached} from the cache, {count} diagnostics")
    return 1 if reports else 0


if __name__ == "__main__":
    sys.exit(main())

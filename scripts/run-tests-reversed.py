#!/usr/bin/env python3
"""Runs every test executable of a build once more with its test functions in reverse order
(Qt Test takes function names on its command line), with the environment CTest gives it, two
at a time. A function that passes only after its neighbours fails here.

Usage: scripts/run-tests-reversed.py [--preset ci] [--jobs 2]
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import time


def tests_of(preset):
    out = subprocess.run(["ctest", "--preset", preset, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
    for t in json.loads(out)["tests"]:
        env = dict(os.environ)
        cwd = None
        for p in t.get("properties", []):
            if p["name"] == "ENVIRONMENT":
                for item in p["value"]:
                    k, _, v = item.partition("=")
                    env[k] = v
            elif p["name"] == "WORKING_DIRECTORY":
                cwd = p["value"]
        yield t["name"], t["command"], env, cwd


def run(name, command, env, cwd):
    listed = subprocess.run(command + ["-functions"], env=env, cwd=cwd, capture_output=True,
                            text=True, timeout=60)
    functions = [f.strip().removesuffix("()") for f in listed.stdout.splitlines() if f.strip()]
    functions.reverse()
    started = time.monotonic()
    r = subprocess.run(command + functions, env=env, cwd=cwd, capture_output=True, text=True,
                       timeout=600)
    return name, functions, r, time.monotonic() - started


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--preset", default="ci")
    ap.add_argument("--jobs", type=int, default=2)
    a = ap.parse_args()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for name, functions, r, secs in pool.map(lambda t: run(*t), list(tests_of(a.preset))):
            ok = r.returncode == 0
            print(f"{'ok  ' if ok else 'FAIL'} {name} ({len(functions)} functions reversed, "
                  f"{secs:.1f} s)", flush=True)
            if not ok:
                failed.append(name)
                sys.stdout.write(r.stdout[-20000:])
                sys.stdout.write(r.stderr[-5000:])
    if failed:
        print("failed in reverse order: " + " ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

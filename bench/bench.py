#!/usr/bin/env python3
"""Measures the launcher against the floor: a program that does nothing but
start the same browser. Prints a Markdown report and writes it to
docs/benchmarks.md. Run through scripts/bench, which builds what it needs.

Usage: bench.py ROOT
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import linux_edition

ROOT = Path(sys.argv[1]).resolve()
WIN = ROOT / "build" / "windows"
NATIVE = ROOT / "build" / "tools"
ADDRESS = b"http://127.0.0.1:8080\r\n"
EDGE = "Microsoft/Edge/Application/msedge.exe"
ROUNDS, WARMUP = 40, 5


def padded_address(size: int) -> bytes:
    """One address with white space around it, `size` bytes in all."""
    half = (size - len(ADDRESS)) // 2
    return b" " * half + ADDRESS + b"\r\n" * ((size - len(ADDRESS) - half) // 2)


# Linux -------------------------------------------------------------------

def linux_setup(tmp: Path):
    # The first place the Linux launcher looks: a stand-in, not a real browser.
    browser = tmp / "bin" / "microsoft-edge-stable"
    browser.parent.mkdir(parents=True)
    shutil.copy("/bin/true", browser)
    apps = {}
    for name, content in (("normal", ADDRESS), ("1MB", padded_address(1 << 20)), ("5MB", padded_address(5 << 20))):
        folder = tmp / name
        folder.mkdir()
        shutil.copy(NATIVE / "launcher", folder / "launcher")
        (folder / "server_address.txt").write_bytes(content)
        apps[name] = folder
    env = dict(os.environ, PATH=f"{browser.parent}:/usr/bin:/bin")
    floors = {kind: [str(NATIVE / "bench" / name), str(browser)]
              for kind, name in (("dynamic", "floor_posix"), ("static", "floor_posix_static"))}
    return apps, env, floors


def wall_times(commands, env):
    """Alternating runs of each command; median milliseconds of each."""
    times = [[] for _ in commands]
    for round_ in range(WARMUP + ROUNDS):
        for i, command in enumerate(commands):
            start = time.perf_counter()
            subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            if round_ >= WARMUP:
                times[i].append((time.perf_counter() - start) * 1000)
    return [statistics.median(t) for t in times]


def instructions(command, env):
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command], env=env,
                            capture_output=True, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def peak_kib(command, env):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], env=env, capture_output=True, text=True,
                            check=True)
    return int(result.stderr.strip().splitlines()[-1])


def cat(path: Path):
    return ["sh", "-c", f'cat "{path}" > /dev/null']


def linux(tmp: Path):
    apps, env, floors = linux_setup(tmp)
    run = {name: [str(folder / "launcher")] for name, folder in apps.items()}
    floor = floors["dynamic"]
    wall = wall_times([run["normal"], floor, run["5MB"], cat(apps["5MB"] / "server_address.txt")], env)
    counts = {name: instructions(command, env) for name, command in run.items()}
    counts["floor"] = instructions(floor, env)
    counts["static floor"] = instructions(floors["static"], env)
    peaks = {"normal": peak_kib(run["normal"], env), "5MB": peak_kib(run["5MB"], env), "floor": peak_kib(floor, env)}
    return wall, counts, peaks


# Wine --------------------------------------------------------------------

def wine(tmp: Path):
    env = {k: v for k, v in os.environ.items() if not k.startswith("WINE") and k != "DISPLAY"}
    env.update(WINEPREFIX=str(tmp / "prefix"), WINEARCH="win64", WINEDEBUG="-all", LC_ALL="C.UTF-8",
               WINEDLLOVERRIDES="winemenubuilder.exe=d;explorer.exe=d;mscoree=d;mshtml=d")
    (tmp / "prefix").mkdir()
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], env=env, check=True)
    subprocess.run(["wineboot", "-i"], env=env, **quiet, check=True)
    bench = tmp / "prefix" / "drive_c" / "bench"
    (bench / "pfx86" / EDGE).parent.mkdir(parents=True)
    shutil.copy(WIN / "bench" / "idle_browser.exe", bench / "pfx86" / EDGE)
    shutil.copy(WIN / "bench" / "floor_win32.exe", bench / "floor.exe")
    shutil.copy(WIN / "bench" / "timer_win32.exe", bench / "timer.exe")
    for name, content in (("normal", ADDRESS), ("5MB", padded_address(5 << 20))):
        (bench / name).mkdir()
        shutil.copy(WIN / "launcher.exe", bench / name / "launcher.exe")
        (bench / name / "server_address.txt").write_bytes(content)
    # Output to a file: Wine services may hold a pipe open.
    with open(tmp / "timer.txt", "wb") as out:
        subprocess.run(["wine", r"C:\bench\timer.exe", str(WARMUP), str(ROUNDS), r"ProgramFiles(x86)=C:\bench\pfx86",
                        "--", r"C:\bench\normal\launcher.exe", r"C:\bench\floor.exe", r"C:\bench\5MB\launcher.exe"],
                       env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL, check=True)
    subprocess.run(["wineserver", "-k"], env=env)
    times = [[], [], []]
    for index, micros in re.findall(r"(\d+) (\d+)", (tmp / "timer.txt").read_text()):
        times[int(index)].append(int(micros) / 1000)
    return [statistics.median(t) for t in times]


# Report ------------------------------------------------------------------

def main():
    exe = WIN / "launcher.exe"
    size = exe.stat().st_size
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(exe)], capture_output=True, text=True,
                          check=True).stdout
    dlls = ", ".join(re.findall(r"DLL Name: (\S+)", dump))
    with tempfile.TemporaryDirectory(prefix="launcher-bench-") as scratch:
        tmp = Path(scratch)
        (tmp / "linux").mkdir()
        (tmp / "wine").mkdir()
        wall, counts, peaks = linux(tmp / "linux")
        wine_times = wine(tmp / "wine")
        edition_rows = (linux_edition.chromium_handoff(NATIVE / "launcher")
                        + linux_edition.linux_size(NATIVE / "launcher", NATIVE / "bench" / "launcher_static"))

    launcher_ms, floor_ms, big_ms, cat_ms = wall
    w_launcher, w_floor, w_big = wine_times
    # Cost per MB of address file, from the normal file to 1 MB and to 5 MB:
    # equal figures mean the cost grows linearly.
    per_mb_1 = counts["1MB"] - counts["normal"]
    per_mb_5 = (counts["5MB"] - counts["normal"]) / 5
    rows = [
        ("launcher.exe size (stripped release)", f"{size:,} bytes ({size / 1024:.1f} KiB)",
         "under 96 KiB; aim 48 KiB", "between a minimal no-runtime build (~7 KB) and a GC runtime (~1.5 MB): "
         f"{size / 7000:.0f}x the first, 1/{1_500_000 / size:.0f} of the second"),
        ("launcher.exe imports", dlls, "system DLLs only", "user32, shell32, ole32 bound at the call"),
        ("Wine: hand-off, launcher vs floor (median ms)", f"{w_launcher:.1f} vs {w_floor:.1f}",
         "within 5% of the floor", f"ratio {w_launcher / w_floor:.3f}"),
        ("Wine: hand-off with a 5 MB address file (median ms)", f"{w_big:.1f}", "",
         f"+{w_big - w_launcher:.1f} ms over a normal file"),
        ("Linux: hand-off, launcher vs floor (median ms)", f"{launcher_ms:.2f} vs {floor_ms:.2f}", "",
         f"ratio {launcher_ms / floor_ms:.3f}"),
        ("Linux: instructions, launcher vs floor (callgrind)", f"{counts['normal']:,} vs {counts['floor']:,}",
         "under 1.5x the floor", f"ratio {counts['normal'] / counts['floor']:.3f}; the native launcher links libc "
         f"alone, dynamically; a static floor takes {counts['static floor']:,} "
         f"(ratio {counts['normal'] / counts['static floor']:.2f})"),
        ("Linux: peak memory, launcher vs floor", f"{peaks['normal']:,} KiB vs {peaks['floor']:,} KiB", "", ""),
        ("Linux: 5 MB address file: time vs cat FILE > /dev/null (median ms)", f"{big_ms:.2f} vs {cat_ms:.2f}",
         "within 3x of cat", f"ratio {big_ms / cat_ms:.2f}; peak memory {peaks['5MB']:,} KiB. The launcher "
         "holds the whole file in memory, and most of its extra time is the first touch of those pages; cat "
         "streams through one small buffer"),
        ("Linux: address file: instructions per MB", f"{per_mb_1:,.0f} (1 MB) / {per_mb_5:,.0f} (5 MB)",
         "linear", f"5 MB file: {counts['5MB']:,} in all"),
    ]
    lines = ["# Benchmarks", "",
             f"Latest output of `scripts/bench` ({time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores). "
             f"Medians of {ROUNDS} alternating runs after {WARMUP} warm-up runs. The floor is a program that only "
             "starts the same stand-in browser with the same command line (`bench/floor_win32.cpp`, "
             "`bench/floor_posix.cpp`). Goals are reported, never enforced.", "",
             "| measure | value | goal | note |", "|---|---|---|---|"]
    lines += [f"| {a} | {b} | {c} | {d} |" for a, b, c, d in rows + edition_rows]
    lines += ["", "Reproduce:", "", "    scripts/bench", "",
              "It cross-builds `launcher.exe` and the floors, runs them under Wine in a throwaway prefix and "
              "natively, counts instructions with `valgrind --tool=callgrind` and peak memory with "
              "`/usr/bin/time -f %M`. The 5 MB file holds one address with white space around it.", ""]
    report = "\n".join(lines)
    print(report)
    (ROOT / "docs").mkdir(exist_ok=True)
    (ROOT / "docs" / "benchmarks.md").write_text(report)


if __name__ == "__main__":
    main()

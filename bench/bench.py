#!/usr/bin/env python3
"""Measures the launcher against the floor: a program that does nothing but
start the same browser, built and linked as the launcher is. Prints a
Markdown report and writes it to docs/benchmarks.md. Run through
scripts/bench, which builds what it needs.

Each section of the report is a function that returns its rows (measure,
value, goal, note); main() lists the sections.

Usage: bench.py ROOT
"""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path, PureWindowsPath

import linux_edition
from support import pe
from support.build import browser_places
from support.wine import Wine

ROOT = Path(sys.argv[1]).resolve()
WIN = ROOT / "build" / "windows-release"
NATIVE = ROOT / "build" / "linux-release"
ARM64 = ROOT / "build" / "linux-arm64-release"
ADDRESS = b"http://127.0.0.1:8080\r\n"
ROUNDS, WARMUP = 40, 5


def padded_address(size: int) -> bytes:
    """One address with white space around it, `size` bytes in all."""
    half = (size - len(ADDRESS)) // 2
    return b" " * half + ADDRESS + b"\r\n" * ((size - len(ADDRESS) - half) // 2)


def against(ratio: float, limit: float) -> str:
    """A ratio and whether it meets its goal of at most `limit`."""
    return f"ratio {ratio:.3f}: {'met' if ratio <= limit else 'not met'}"


# Linux -------------------------------------------------------------------

def statically_linked(program: Path) -> bool:
    """True without a program interpreter (the dynamic loader) to run it."""
    headers = subprocess.run(["readelf", "-lW", str(program)], capture_output=True, text=True, check=True).stdout
    return "INTERP" not in headers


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
    # Like with like: the floor linked as the launcher is.
    linkage = "static" if statically_linked(NATIVE / "launcher") else "dynamic"
    name = "floor_linux_static" if linkage == "static" else "floor_linux"
    return apps, env, [str(NATIVE / "bench" / name), str(browser)], linkage


def wall_times(commands, env, tmp: Path):
    """Median milliseconds of each command, timed by hyperfine (no shell in
    between; output to /dev/null)."""
    report = tmp / "hyperfine.json"
    result = subprocess.run(["hyperfine", "--shell=none", "--warmup", str(WARMUP), "--runs", str(ROUNDS),
                             "--export-json", str(report),
                             *[" ".join(f"'{word}'" for word in command) for command in commands]],
                            env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"hyperfine failed:\n{result.stderr}")
    return [result["median"] * 1000 for result in json.loads(report.read_text())["results"]]


def instructions(command, env):
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command], env=env,
                            capture_output=True, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def peak_kib(command, env):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], env=env, capture_output=True, text=True,
                            check=True)
    return int(result.stderr.strip().splitlines()[-1])


def linux(tmp: Path):
    apps, env, floor, linkage = linux_setup(tmp)
    run = {name: [str(folder / "launcher")] for name, folder in apps.items()}
    big_file = apps["5MB"] / "server_address.txt"
    # cat too runs without a shell in between: like with like.
    launcher_ms, floor_ms, big_ms, cat_ms = wall_times([run["normal"], floor, run["5MB"], ["cat", str(big_file)]],
                                                       env, tmp)
    counts = {name: instructions(command, env) for name, command in run.items()}
    counts["floor"] = instructions(floor, env)
    peaks = {"normal": peak_kib(run["normal"], env), "5MB": peak_kib(run["5MB"], env), "floor": peak_kib(floor, env)}
    # Cost per MB of address file, from the normal file to 1 MB and to 5 MB:
    # equal figures mean the cost grows linearly.
    per_mb_1 = counts["1MB"] - counts["normal"]
    per_mb_5 = (counts["5MB"] - counts["normal"]) / 5
    ratio = counts["normal"] / counts["floor"]
    if linkage == "static":
        # No loader's work in either, so a ratio would weigh the launcher's
        # own work against an almost empty program: the budget is absolute,
        # what the dynamically linked launcher cost (175,437) with room.
        goal, verdict = "under 200,000", "met" if counts["normal"] < 200_000 else "not met"
        verdict += f"; its own work over the floor: {counts['normal'] - counts['floor']:,}"
    else:
        goal, verdict = "under 1.5x the floor", against(ratio, 1.5)
    return [
        ("Linux: hand-off, launcher vs floor (median ms)", f"{launcher_ms:.2f} vs {floor_ms:.2f}", "",
         f"ratio {launcher_ms / floor_ms:.3f}; both linked {linkage}ally"),
        ("Linux: instructions, launcher vs floor (callgrind)", f"{counts['normal']:,} vs {counts['floor']:,}",
         goal, f"{verdict}; both linked {linkage}ally"),
        ("Linux: peak memory, launcher vs floor", f"{peaks['normal']:,} KiB vs {peaks['floor']:,} KiB", "", ""),
        ("Linux: 5 MB address file: time vs cat FILE > /dev/null (median ms)", f"{big_ms:.2f} vs {cat_ms:.2f}",
         "within 3x of cat", f"{against(big_ms / cat_ms, 3)}; peak memory {peaks['5MB']:,} KiB. The launcher "
         "holds the whole file in memory, and most of its extra time is the first touch of those pages; cat "
         "streams through one small buffer"),
        ("Linux: address file: instructions per MB", f"{per_mb_1:,.0f} (1 MB) / {per_mb_5:,.0f} (5 MB)",
         "linear", f"5 MB file: {counts['5MB']:,} in all"),
    ]


# Wine --------------------------------------------------------------------

def wine(tmp: Path):
    prefix = Wine(tmp)
    try:
        prefix.start()
        return wine_in_prefix(tmp, prefix)
    finally:
        prefix.close()


def wine_in_prefix(tmp: Path, prefix: Wine):
    bench = tmp / "prefix" / "drive_c" / "bench"
    # The stand-in browser where launcher.exe looks first, as the floor
    # (floor_windows.cpp) starts it: below the folder its build names (on
    # drive C:, below bench), which the place's variable names.
    kind, browser, variable = browser_places(WIN, "windows")[0]
    if kind != "under_variable":
        raise RuntimeError(f"launcher.exe's first browser place is {kind}, not under a variable")
    folder = (WIN / "bench" / "browser_folder.txt").read_text().strip()
    below = bench.joinpath(*PureWindowsPath(folder).relative_to("C:\\bench").parts)
    (below / browser).parent.mkdir(parents=True)
    shutil.copy(WIN / "bench" / "idle_browser_windows.exe", below / browser)
    shutil.copy(WIN / "bench" / "floor_windows.exe", bench / "floor.exe")
    shutil.copy(WIN / "bench" / "timer_windows.exe", bench / "timer.exe")
    for name, content in (("normal", ADDRESS), ("5MB", padded_address(5 << 20))):
        (bench / name).mkdir()
        shutil.copy(WIN / "launcher.exe", bench / name / "launcher.exe")
        (bench / name / "server_address.txt").write_bytes(content)
    with open(tmp / "timer.txt", "wb") as out:
        code = prefix.run([r"C:\bench\timer.exe", str(WARMUP), str(ROUNDS), f"{variable}={folder}", "--",
                           r"C:\bench\normal\launcher.exe", r"C:\bench\floor.exe", r"C:\bench\5MB\launcher.exe"],
                          stdout=out, timeout=None)
    if code != 0:
        raise RuntimeError(f"timer.exe ended with {code}")
    times = [[], [], []]
    for index, micros in re.findall(r"(\d+) (\d+)", (tmp / "timer.txt").read_text()):
        times[int(index)].append(int(micros) / 1000)
    w_launcher, w_floor, w_big = [statistics.median(t) for t in times]
    return [
        ("Wine: hand-off, launcher vs floor (median ms)", f"{w_launcher:.1f} vs {w_floor:.1f}",
         "within 5% of the floor", against(w_launcher / w_floor, 1.05)),
        ("Wine: hand-off with a 5 MB address file (median ms)", f"{w_big:.1f}", "",
         f"+{w_big - w_launcher:.1f} ms over a normal file"),
    ]


# Report ------------------------------------------------------------------

def exe_image():
    exe = WIN / "launcher.exe"
    size = exe.stat().st_size
    imports, _ = pe.tables(pe.dump(exe))
    dlls = ", ".join(imports)
    return [
        ("launcher.exe size (stripped release)", f"{size:,} bytes ({size / 1024:.1f} KiB)",
         "under 96 KiB; aim 48 KiB", "between a minimal no-runtime build (~7 KB) and a GC runtime (~1.5 MB): "
         f"{size / 7000:.0f}x the first, 1/{1_500_000 / size:.0f} of the second"),
        ("launcher.exe imports", dlls, "system DLLs only", "user32, shell32, ole32 bound at the call"),
    ]


def main():
    load = os.getloadavg()[0]
    rows = exe_image()
    # Each section measures in a scratch folder of its own, removed whatever happens.
    for section in (wine, linux):
        with tempfile.TemporaryDirectory(prefix=f"launcher-bench-{section.__name__}-") as scratch:
            rows += section(Path(scratch))
    # The Linux edition on a real Chromium, and the sizes of both Linux launchers.
    rows += linux_edition.chromium_handoff(NATIVE / "launcher")
    rows += linux_edition.linux_size(NATIVE / "launcher")
    rows += linux_edition.linux_arm64_size(ARM64 / "launcher")

    lines = ["# Benchmarks", "",
             f"Latest output of `scripts/bench` ({time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores, load "
             f"average {load:.1f} at the start: times on a busy machine run long). "
             f"Times are medians of {ROUNDS} runs after {WARMUP} warm-up runs: under Wine alternating, timed "
             "inside the prefix (`bench/timer_windows.cpp`); on Linux timed by hyperfine. The floor is a program "
             "that only starts the same stand-in browser with the same command line (`bench/floor_windows.cpp`, "
             "`bench/floor_linux.cpp`), linked as the launcher is. Goals are reported, never enforced.", "",
             "| measure | value | goal | note |", "|---|---|---|---|"]
    lines += [f"| {a} | {b} | {c} | {d} |" for a, b, c, d in rows]
    lines += ["", "Reproduce:", "", "    scripts/bench", "",
              "It cross-builds `launcher.exe` and the floors, runs them under Wine in a throwaway prefix and "
              "natively, times the native runs with `hyperfine`, counts instructions with "
              "`valgrind --tool=callgrind` and peak memory with "
              "`/usr/bin/time -f %M`. The 5 MB file holds one address with white space around it.", ""]
    report = "\n".join(lines)
    print(report)
    (ROOT / "docs").mkdir(exist_ok=True)
    (ROOT / "docs" / "benchmarks.md").write_text(report)


if __name__ == "__main__":
    main()

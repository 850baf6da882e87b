#!/usr/bin/env python3
"""The packaging host check (check_address --browser) against Chromium's own
URL parser and network stack, host by host, on a few thousand hosts and
Unicode's IDNA conformance cases: what it refuses Chromium does not open,
and what it takes, with a warning or without, Chromium opens.

Usage: host_check_e2e.py [RELEASE_DIR [DEVELOPERS_DIR]] [UNITTEST OPTIONS AND TESTS]
"""

import concurrent.futures
import html
import json
import random
import re
import shutil
import subprocess
import sys
import urllib.parse
from functools import partial
from pathlib import Path

from player import XSessionCase, main


def escaped(text):
    """`text` with every byte but letters, digits and '-' percent-escaped,
    so that the address file holds it as the launcher writes it."""
    quoted = urllib.parse.quote(text, safe="", encoding="utf-8")
    return quoted.replace(".", "%2E").replace("_", "%5F").replace("~", "%7E")


def generated_hosts():
    """A few thousand hosts, written as the launcher writes them into the
    launch URL (non-ASCII percent-escaped), that browsers open or refuse:
    characters whose IDNA status changed between Unicode versions, ones that
    every version refuses, and a random spread of the rest."""
    rng = random.Random(20261217)
    changed = ([*range(0x10A0, 0x10C6), 0x10C7, 0x10CD, 0x115F, 0x1160, 0x3164, 0xFFA0, 0x04C0, 0x2183, 0x17B4,
                0x17B5, 0x1E9E])
    lasting = [0x80, 0x85, 0x9F, 0xA0, 0xA8, 0x2000, 0x200A, 0x202F, 0x3000, 0xE000, 0xF8FF, 0xF0000, 0xFDD0,
               0xFFFE, 0x1FFFF, 0x10FFFF, 0xFF0F, 0xFF1A, 0xFF20, 0xFE6B, 0x2100, 0x2101, 0x2474, 0x2488]
    table = [0x1680, 0x180E, *range(0x200B, 0x2010), 0x2024, 0x2028, 0x2029, *range(0x202A, 0x202F),
             *range(0x2060, 0x2065), 0x2FF0, 0x2FFB, 0xFEFF, 0xFFF9, 0xFFFC, 0xFFFD, 0xE0001, 0xE0100, 0x1D173]
    newer = [0x1FAE9, 0x1C89, 0x2EBF0, 0x31350, 0x4FFFD, 0x1CC00, 0x10D40, 0xA7CE, 0xA7CF, 0x088F, 0x1E6C0,
             0x16EA0]
    spread = [*range(0xA0, 0x250, 3), *range(0x300, 0x370, 5), 0x5D0, 0x627, 0x660, 0x6F0, 0x915, 0x94D]
    spread += [c for c in (rng.randrange(0x250, 0x30000) for _ in range(700)) if not 0xD800 <= c <= 0xDFFF]
    hosts = []
    for c in changed + lasting + table + newer:
        ch = chr(c)
        hosts += [f"a{ch}b", f"{ch}a", f"game.{ch}", f"\u05d0{ch}"]
    for c in spread:
        ch = chr(c)
        hosts += [rng.choice([f"a{ch}b", f"{ch}a", f"game.{ch}", f"{ch}\u05d0", f"1.2.3.{ch}"])]
    # ASCII: every character between letters, numbers read as IPv4, and xn--
    # labels alone and beside non-ASCII ones.
    hosts += [f"a{chr(c)}b" for c in range(0x20, 0x7F)]
    hosts += ["1.2.3.4", "1.2.3.4.5", "0x7f.1", "1.2.3.256", "4294967295", "4294967296", "09", "a.1", "1..2"]
    hosts += ["xn--e1afmkfd.xn--p1ai", "xn--a", "xn--a.\u043f", "xn--ab-l3t.\u043f", "xn--d5a.\u043f", "xn--zca"]
    hosts += ["\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444", "fa\u00df.de", "\u0915\u094d\u200d",
              "a\u200db", "\u05d0\u05d1", "a\u05d0", "\u05d0.1a", "\u0301a"]
    # Percent signs that IDNA maps to '%', which Chromium reads as escapes.
    hosts += ["\uff05\uff14\uff11.com", "x\uff05\uff14\uff11", "a\ufe6a41b", "a\uff05b", "\uff05\uff10\uff10.com",
              "a\uff05\uff12\uff10b"]
    written = []
    for host in dict.fromkeys(hosts):
        parts = host.split(".")
        written.append(".".join(escaped(part) for part in parts))
    return written


def conformance_hosts(source):
    """The sources of Unicode's IDNA conformance cases (tools/idna/IdnaTestV2.txt)
    as hosts, written as the launcher writes them."""
    hosts = []
    for line in (source / "tools" / "idna" / "IdnaTestV2.txt").read_text(encoding="utf-8").splitlines():
        field = line.split("#", 1)[0].split(";", 1)[0].strip()
        if not field or field == '""':
            continue
        text = re.sub(r"\\u([0-9A-Fa-f]{4})|\\x\{([0-9A-Fa-f]+)\}",
                      lambda m: chr(int(m.group(1) or m.group(2), 16)), field)
        if any(0xD800 <= ord(c) <= 0xDFFF for c in text):
            continue  # a lone surrogate, which no address file in UTF-8 holds
        hosts.append(".".join(escaped(part) for part in text.split(".")))
    return list(dict.fromkeys(hosts))


def in_chromium(chromium, as_user, home, page, script):
    """Runs `script` in a page of headless Chromium, as the given user, and
    gives back the text it leaves in the page's element "out"."""
    page.write_text("<!doctype html><meta charset=utf-8><body><pre id=out></pre><script>\n"
                    f"document.getElementById('out').textContent = (() => {{ {script} }})();\n</script>\n")
    page.chmod(0o644)
    run = subprocess.run([*as_user, chromium, "--headless", "--disable-gpu", "--no-first-run",
                          f"--user-data-dir={home}/profile", "--dump-dom", page.as_uri()],
                         env={"PATH": "/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8"},
                         capture_output=True, text=True, timeout=120)
    found = re.search(r'<pre id="out">(.*?)</pre>', run.stdout, re.S)
    if not found:
        raise AssertionError(f"Chromium gave no answer:\n{run.stderr[-2000:]}")
    return html.unescape(found.group(1))

class HostCheckAgainstChromium(XSessionCase):
    """check_address --browser, host by host, beside Chromium's answer."""

    def test_the_host_check_refuses_exactly_what_chromium_refuses(self):
        # The packaging host check (check_address --browser) against Chromium's own URL parser, host by host:
        # what it refuses Chromium does not open, and what it takes, with a warning or without, Chromium opens.
        hosts = list(dict.fromkeys(generated_hosts() + conformance_hosts(Path(__file__).resolve().parents[2])))
        folder = self.case / "addresses"
        folder.mkdir()

        def check(numbered):
            number, host = numbered
            address = folder / f"{number}.txt"
            address.write_text(f"http://{host}\n")
            run = subprocess.run([self.config.developers / "check_address", "--browser", address], capture_output=True,
                                 text=True, timeout=30)
            if run.returncode == 0:
                self.assertTrue(run.stdout.startswith(f"http://{host}/?"), run.stdout)
                warned = [line for line in run.stderr.splitlines() if line]
                self.assertTrue(all(line.startswith("warning: ") for line in warned), run.stderr)
                return "warned" if warned else "accepted", run.stderr
            self.assertEqual(run.returncode, 1, run.stderr)
            if run.stderr.startswith("the launcher would refuse this address"):
                return "launcher", run.stderr
            self.assertTrue(run.stderr.startswith("browsers would reject this address: "), run.stderr)
            return "refused", run.stderr

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            verdicts = list(pool.map(check, enumerate(hosts)))
        checked = [(host, verdict, told) for host, (verdict, told) in zip(hosts, verdicts) if verdict != "launcher"]

        # Chromium's URL parser, as a page's `new URL` runs it: the host it
        # writes, or null.
        home = self.owned_folder("chromium-home")
        chromium = partial(in_chromium, shutil.which("chromium"), self.as_user, home)
        parsed = json.loads(chromium(self.case / "parse.html", f"""
            return JSON.stringify({json.dumps([host for host, _, _ in checked])}.map(host => {{
              try {{ return new URL('http://' + host + '/').hostname; }} catch (e) {{ return null; }}
            }}));"""))
        self.assertEqual(len(parsed), len(checked))
        # Unlike the URL Standard, that parser keeps a space in a host (as
        # %20); whether the browser then reaches a server is asked of its
        # network stack: a request to the host under .localhost, which
        # Chromium sends to this machine without asking DNS, reaches the
        # suite's server or not. A plain host shows that such requests do.
        doubtful = {number: parsed[number] for number, (_, verdict, _) in enumerate(checked)
                    if verdict == "refused" and parsed[number] is not None}
        probes = {"control": "game.example", **{str(number): written for number, written in doubtful.items()}}
        port = self.server.server.port
        chromium(self.case / "reach.html", f"""
            for (const [name, host] of Object.entries({json.dumps(probes)})) {{
              const request = new XMLHttpRequest();
              try {{
                request.open('GET', `http://${{host}}.localhost:{port}/reach-${{name}}`, false);
                request.send();
              }} catch (e) {{}}
            }}
            return 'done';""")
        reached = {line.split()[1].removeprefix("/reach-") for line in self.server.pages()}
        self.assertIn("control", reached, "a request to a plain host under .localhost reaches the server")
        opened = [written if written is not None and (number not in doubtful or str(number) in reached) else None
                  for number, written in enumerate(parsed)]

        counts = {}
        for (host, verdict, told), written in zip(checked, opened):
            key = (verdict, "opens" if written is not None else "refuses")
            counts[key] = counts.get(key, 0) + 1
            with self.subTest(host=host):
                if verdict == "refused":
                    self.assertIsNone(written, f"Chromium opens it as {written}, the check says: {told}")
                else:
                    self.assertIsNotNone(written, f"Chromium refuses it, the check {verdict} it {told}")
        print(f"\n{len(hosts)} hosts, {len(hosts) - len(checked)} refused by the launcher itself, "
              f"{len(doubtful)} that Chromium parses but does not reach; check_address --browser against "
              "Chromium:", file=sys.stderr)
        for verdict in ("refused", "warned", "accepted"):
            print(f"  {verdict:8}: Chromium opens {counts.get((verdict, 'opens'), 0):5}, "
                  f"refuses {counts.get((verdict, 'refuses'), 0):5}", file=sys.stderr)
        for verdict in ("refused", "warned", "accepted"):
            self.assertTrue(counts.get((verdict, "opens")) or counts.get((verdict, "refuses")),
                            f"the corpus holds hosts the check {verdict}")


if __name__ == "__main__":
    main()

"""Writes the Unicode data the host check judges by (tools/idna/tables.inc)
and the conformance cases it is tested on (tools/idna/IdnaTestV2.txt and
tools/idna/NormalizationTest.txt), from the ICU release that today's Chrome
and Edge carry; with --check, compares what it would write with the
committed files instead.

The source is ICU's own tarball from Debian's archive, checked against its
sha256, so every machine writes the same bytes. From it: UTS #46's IDNA
mapping table (in ICU's norm2/uts46.txt form), UnicodeData.txt (general
category, combining class, bidi class, canonical decompositions),
DerivedNormalizationProps.txt (composition exclusions) and ppucd.txt
(joining types), all of one Unicode version.

Usage: scripts/make-idna-tables [--check] [--from TARBALL] [--source CHECKOUT]

  --check            write nothing; compare the checkout's files with what
                     the source gives, and fail if they differ. When the
                     archive no longer holds the source, say so and pass
  --from TARBALL     use this copy of ICU's .orig.tar.gz (its release and
                     sha256 are ICU and SHA256 below) instead of fetching it
                     from Debian's archive ($LAUNCHER_MIRROR)
  --source CHECKOUT  the checkout to write into (default: this one)
"""
import difflib
import hashlib
import io
import re
import sys
import tarfile
import urllib.error
import urllib.request
from pathlib import Path

import debian_archive
from command import Command

# Chromium 156 carries ICU 78 (Unicode 17.0); Debian's testing has its source.
ICU = "78.3"
UNICODE = "17.0"
TARBALL = f"pool/main/i/icu/icu_{ICU}.orig.tar.gz"
SHA256 = "3a2e7a47604ba702f345878308e6fefeca612ee895cf4a5f222e7955fabfe0c0"
MIRROR = debian_archive.MIRROR

MEMBERS = {
    "uts46": "icu/source/data/unidata/norm2/uts46.txt",
    "unicode_data": "icu/source/data/unidata/UnicodeData.txt",
    "normalization": "icu/source/data/unidata/DerivedNormalizationProps.txt",
    "ppucd": "icu/source/data/unidata/ppucd.txt",
    "idna_test": "icu/source/test/testdata/IdnaTestV2.txt",
    "normalization_test": "icu/source/data/unidata/NormalizationTest.txt",
}

LAST = 0x10FFFF
VALID, MAPPED, IGNORED, DISALLOWED = range(4)
# The bidi classes RFC 5893's rules tell apart; any other is "other".
BIDI = ["L", "R", "AL", "AN", "EN", "ES", "CS", "ET", "ON", "BN", "NSM"]
JOINING = ["U", "D", "R", "L", "T", "C"]
# The general categories a reason names, by their first letters: any mark,
# then controls, private use and unassigned; every other is "other".
CATEGORY = ["M", "Cc", "Co", "Cn"]


def read_sources(tarball: bytes) -> dict[str, str]:
    with tarfile.open(fileobj=io.BytesIO(tarball), mode="r:gz") as tar:
        return {key: tar.extractfile(name).read().decode() for key, name in MEMBERS.items()}


class Unavailable(Exception):
    """The archive did not give the tarball."""


def fetch() -> bytes:
    url = f"{MIRROR}/{TARBALL}"
    try:
        with urllib.request.urlopen(url, timeout=120) as response:
            return response.read()
    except urllib.error.HTTPError as error:
        if error.code in (404, 410):
            # Debian's pool keeps only the sources its suites use, so this is
            # what the day testing moves on to a newer ICU looks like.
            raise Unavailable(f"{url} is not there (HTTP {error.code}): the archive no longer holds ICU {ICU}'s "
                              "source, as Debian's own drops it once its testing suite moves on to a newer ICU")
        raise Unavailable(f"{url} answered HTTP {error.code} {error.reason}")
    except (urllib.error.URLError, OSError) as error:
        raise Unavailable(f"could not fetch {url}: {getattr(error, 'reason', error)}")


def span(text: str) -> range:
    first, _, last = text.partition("..")
    return range(int(first, 16), int(last or first, 16) + 1)


def idna_statuses(uts46: str) -> tuple[list[int], dict[int, str]]:
    """Each code point's status and, where mapped, what it maps to. ICU's form
    keeps valid and deviation lines as comments (nontransitional processing
    takes deviations as valid), maps disallowed ones to U+FFFD and ignored
    ones to nothing."""
    status = [None] * (LAST + 1)
    mapping = {}
    for line in uts46.splitlines():
        valid = re.match(r"#\s*([0-9A-F]{4,6}(?:\.\.[0-9A-F]{4,6})?)\s*(valid|deviation|disallowed_STD3_valid)\b",
                         line)
        if valid:
            for c in span(valid.group(1)):
                status[c] = VALID
            continue
        entry = re.match(r"([0-9A-F]{4,6}(?:\.\.[0-9A-F]{4,6})?)\s*>([0-9A-F ]*?)\s*(#|$)", line)
        if not entry:
            continue
        target = "".join(chr(int(h, 16)) for h in entry.group(2).split())
        for c in span(entry.group(1)):
            if target == "\uFFFD":
                status[c] = DISALLOWED
            elif target == "":
                status[c] = IGNORED
            else:
                status[c], mapping[c] = MAPPED, target
    missing = [c for c in range(LAST + 1) if status[c] is None]
    if missing:
        # ICU leaves two gaps for its code: the surrogates, which no UTF-8
        # text holds, and U+FFFD, which its own processing writes for an error.
        if any(not 0xD800 <= c <= 0xDFFF and c != 0xFFFD for c in missing):
            raise SystemExit(f"uts46.txt leaves U+{missing[0]:04X} without a status")
        for c in missing:
            status[c] = DISALLOWED
    return status, mapping


def unicode_data(text: str):
    """General category, combining class, bidi class and canonical
    decomposition of each assigned code point."""
    category, ccc, bidi, decomposition = {}, {}, {}, {}
    first = None
    for line in text.splitlines():
        fields = line.split(";")
        c = int(fields[0], 16)
        if fields[1].endswith(", First>"):
            first = c
            continue
        for d in range(first if fields[1].endswith(", Last>") else c, c + 1):
            category[d], ccc[d], bidi[d] = fields[2], int(fields[3]), fields[4]
        if fields[5] and not fields[5].startswith("<"):
            decomposition[c] = [int(h, 16) for h in fields[5].split()]
        first = None
    return category, ccc, bidi, decomposition


def exclusions(text: str) -> set[int]:
    out = set()
    for line in text.splitlines():
        m = re.match(r"([0-9A-F.]+)\s*;\s*Full_Composition_Exclusion\b", line)
        if m:
            out.update(span(m.group(1)))
    return out


def joining_types(ppucd: str) -> list[str]:
    """Joining type of every code point: a cp line's own, else its block's,
    else the default."""
    joining = ["U"] * (LAST + 1)
    for line in ppucd.splitlines():
        kind, _, rest = line.partition(";")
        if kind not in ("defaults", "block", "cp"):
            continue
        fields = rest.split(";")
        value = next((f[3:] for f in fields[1:] if f.startswith("jt=")), None)
        if value is None:
            continue
        for c in span(fields[0]):
            joining[c] = value
    return joining


def full_decomposition(c: int, decomposition: dict[int, list[int]]) -> list[int]:
    if c not in decomposition:
        return [c]
    return [d for part in decomposition[c] for d in full_decomposition(part, decomposition)]


def runs(values) -> list[tuple[int, object]]:
    out = []
    for c, value in enumerate(values):
        if not out or out[-1][1] != value:
            out.append((c, value))
    return out


def u32(text: str) -> str:
    return "".join(f"\\U{ord(ch):08X}" for ch in text)


def lines(items: list[str], per_line: int) -> str:
    return "\n".join("    " + " ".join(items[i:i + per_line]) for i in range(0, len(items), per_line))


def render(sources: dict[str, str]) -> str:
    status, mapping = idna_statuses(sources["uts46"])
    category, ccc, bidi, decomposition = unicode_data(sources["unicode_data"])
    excluded = exclusions(sources["normalization"])
    joining = joining_types(sources["ppucd"])

    pool, offsets = "", {}
    for target in mapping.values():
        if target not in offsets:
            offsets[target] = len(pool)
            pool += target
    idna = runs((status[c], mapping.get(c)) for c in range(LAST + 1))
    idna_items = []
    for first, (kind, target) in idna:
        offset, length = (offsets[target], len(target)) if target else (0, 0)
        idna_items.append(f"{{0x{first:X}, {offset}, {length}, {kind}}},")

    def props(c: int):
        gc = category.get(c, "Cn")
        b = bidi.get(c)
        kind = next((i + 1 for i, k in enumerate(CATEGORY) if gc.startswith(k)), 0)
        return (ccc.get(c, 0), BIDI.index(b) if b in BIDI else len(BIDI),
                JOINING.index(joining[c]), kind)
    prop_items = [f"{{0x{first:X}, {p[0]}, {p[1]}, {p[2]}, {p[3]}}},"
                  for first, p in runs(props(c) for c in range(LAST + 1))]

    decomposed = {c: full_decomposition(c, decomposition) for c in sorted(decomposition)}
    dpool, dindex = "", []
    for c, parts in decomposed.items():
        dindex.append(f"{{0x{c:X}, {len(dpool)}, {len(parts)}}},")
        dpool += "".join(map(chr, parts))
    pairs = sorted((parts[0], parts[1], c) for c, parts in decomposition.items()
                   if len(parts) == 2 and c not in excluded)
    pair_items = [f"{{0x{a:X}, 0x{b:X}, 0x{c:X}}}," for a, b, c in pairs]

    return f"""\
// Generated by scripts/make-idna-tables from ICU {ICU}'s copy of Unicode
// {UNICODE}'s data; do not edit. Included by tools/idna/unicode_data.cpp.
// clang-format off

// UTS #46's IDNA mapping table: where each run of one status starts, and
// for a mapped code point what it maps to in kMappingPool.
constexpr IdnaRun kIdnaRuns[] = {{
{lines(idna_items, 3)}
}};

constexpr char32_t kMappingPool[] =
{lines(['U"' + u32(pool[i:i + 8]) + '"' for i in range(0, len(pool), 8)], 1)};

// Combining class, bidi class, joining type and general category.
constexpr PropertyRun kPropertyRuns[] = {{
{lines(prop_items, 4)}
}};

// Canonical decompositions, in full, into kDecompositionPool.
constexpr Decomposition kDecompositions[] = {{
{lines(dindex, 4)}
}};

constexpr char32_t kDecompositionPool[] =
{lines(['U"' + u32(dpool[i:i + 8]) + '"' for i in range(0, len(dpool), 8)], 1)};

// The primary composites: pairs that NFC composes, by first then second.
constexpr Composition kCompositions[] = {{
{lines(pair_items, 3)}
}};

inline constexpr char kTablesUnicode[] = "{UNICODE}";
"""


def outputs(sources: dict[str, str]) -> dict[str, bytes]:
    """What the script writes into tools/idna/, by file name."""
    return {"tables.inc": render(sources).encode(),
            "IdnaTestV2.txt": sources["idna_test"].encode(),
            "NormalizationTest.txt": sources["normalization_test"].encode()}


def difference(name: str, committed: bytes | None, regenerated: bytes, shown: int = 12) -> str:
    """How a committed file departs from what its source gives, for a reader
    who has to decide which of the two is wrong."""
    if committed is None:
        return f"{name} is missing"
    old = committed.decode(errors="replace").splitlines()
    new = regenerated.decode(errors="replace").splitlines()
    diff = list(difflib.unified_diff(old, new, f"{name} (committed)", f"{name} (regenerated)", n=0, lineterm=""))
    removed = sum(1 for line in diff[2:] if line.startswith("-"))
    added = sum(1 for line in diff[2:] if line.startswith("+"))
    if not diff:  # the same lines, other line ends or a last newline
        return f"{name} differs from what its source gives only in its line ends"
    summary = f"{name} differs from what its source gives ({removed} lines out, {added} in); the first differences:"
    body = [line[:200] for line in diff[:shown]]
    if len(diff) > shown:
        body.append(f"... and {len(diff) - shown} more lines of difference")
    return "\n".join([summary] + ["    " + line for line in body])


def check(sources: dict[str, str], out: Path) -> int:
    faults, regenerated_files = [], outputs(sources)
    for name, regenerated in regenerated_files.items():
        path = out / name
        committed = path.read_bytes() if path.is_file() else None
        if committed != regenerated:
            faults.append(difference(f"tools/idna/{name}", committed, regenerated))
    if faults:
        print("make-idna-tables --check: the committed files are not what ICU "
              f"{ICU}'s source gives:", file=sys.stderr)
        for fault in faults:
            print(fault, file=sys.stderr)
        print("Run scripts/make-idna-tables and commit what it writes, or undo the change to the "
              "committed file or to scripts/lib/idna_tables.py.", file=sys.stderr)
        return 1
    names = [f"tools/idna/{name}" for name in regenerated_files]
    print(f"make-idna-tables --check: {', '.join(names[:-1])} and {names[-1]} are what ICU {ICU}'s source gives, "
          "byte for byte")
    return 0


def main(argv: list[str]) -> int:
    command = Command(__doc__)
    _, given = command.parse(argv, 0, flags=("--check",), options=("--from", "--source"))
    checking = "--check" in given
    prog = f"{command.name} --check" if checking else command.name
    try:
        tarball = Path(given["--from"]).read_bytes() if "--from" in given else fetch()
    except OSError as error:
        print(f"{prog}: cannot read {given['--from']}: {error.strerror}", file=sys.stderr)
        return 1
    except Unavailable as error:
        if not checking:
            print(f"{prog}: {error}; pass --from with a copy of icu_{ICU}.orig.tar.gz (sha256 {SHA256})",
                  file=sys.stderr)
            return 1
        # Nothing in the checkout is wrong on the day the source goes away,
        # so that day must not fail a build.
        print(f"{prog}: {error}.\n"
              f"The committed tables were not compared with their source: skipped, not failed. To compare "
              f"them, pass --from with a copy of icu_{ICU}.orig.tar.gz (sha256 {SHA256}; Debian's snapshot "
              "archive, snapshot.debian.org, keeps it); to move on, set the ICU release Chrome and Edge carry "
              "in scripts/lib/idna_tables.py and regenerate.")
        return 0
    got = hashlib.sha256(tarball).hexdigest()
    if got != SHA256:
        print(f"{prog}: icu_{ICU}.orig.tar.gz has sha256 {got}, expected {SHA256}", file=sys.stderr)
        return 1
    sources = read_sources(tarball)
    out = Path(given.get("--source") or Path(__file__).resolve().parents[2]) / "tools" / "idna"
    if checking:
        return check(sources, out)
    out.mkdir(parents=True, exist_ok=True)
    for name, data in outputs(sources).items():
        (out / name).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""The folders' include rules, read from their READMEs, held against every
`#include "..."` of the tree (the lint test runs it; docs/layout.md says how
a README states its rule).

A rule is a sentence of a README with "may include:" in it. The backticked
names after the colon are what may be included: a name ending in "/" is a
folder, any other a file, both from the checkout's top. Backticked names
before "may include" are the rule's subjects: folders or files below the
README's own folder; a sentence without any is the folder's own rule. With
"may also include:" a subject's rule adds to the folder's own; without
"also" it stands alone. Whatever the sentence says outside backticks is for
the reader only.
"""

import re
from dataclasses import dataclass, field
from pathlib import Path, PurePosixPath

SOURCES = (".cpp", ".h", ".inc", ".rc", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*"(?P<name>[^"]+)"')
# A sentence ends at a full stop followed by a space or the paragraph's end;
# one inside backticks (a file's name) does not end it.
SENTENCE = re.compile(r"(?:`[^`]*`|[^.`]|\.(?=\S))+\.?")
RULE = re.compile(r"^(?P<head>.*?)\bmay (?P<also>also )?include:(?P<tail>.*)$", re.IGNORECASE | re.DOTALL)
NAME = re.compile(r"`([^`]+)`")
# Unit tests sit beside their code and follow the tests' rule.
UNIT_TEST = re.compile(r"_test\.cpp$")
TESTS_README = "tests/README.md"


class RuleError(Exception):
    """A README whose rule cannot be read, named by file and line."""


@dataclass
class Rule:
    readme: str
    line: int
    folder: str  # the folder it is stated for, "" for the top, else ending in "/"
    subjects: list[str]  # below the README's folder; empty for the folder's own rule
    also: bool
    allowed: list[str] = field(default_factory=list)

    def text(self) -> str:
        return f"{self.readme}:{self.line}"


def parse(readme: str, text: str) -> list[Rule]:
    """The rules a README states, in order."""
    folder = str(PurePosixPath(readme).parent)
    folder = "" if folder == "." else folder + "/"
    rules = []
    line = 1
    for paragraph in re.split(r"(\n[ \t]*\n)", text):
        if paragraph.strip() and not paragraph.startswith("\n"):
            joined = " ".join(paragraph.split())
            # Each rule's line is that of its own "include:" in the paragraph.
            colons = [m.start() for m in re.finditer("include:", paragraph, re.IGNORECASE)]
            for sentence in SENTENCE.findall(joined):
                if match := RULE.match(sentence.strip()):
                    at = line + paragraph[:colons.pop(0)].count("\n")
                    subjects = [folder + name for name in NAME.findall(match["head"])]
                    rules.append(Rule(readme, at, folder, subjects, bool(match["also"]),
                                      NAME.findall(match["tail"])))
        line += paragraph.count("\n")
    return rules


def check_names(rules: list[Rule], exists) -> None:
    """Refuses a rule that names what is not there: a misspelt name would
    silently allow nothing, or a subject would silently rule nothing."""
    for rule in rules:
        if rule.also and not rule.subjects:
            raise RuleError(f"{rule.text()}: 'may also include' with no backticked subject before it")
        for name in rule.subjects + rule.allowed:
            if not exists(name):
                raise RuleError(f"{rule.text()}: `{name}` is named in the rule but is not in the tree")


def readmes_for(path: str, rules: dict[str, list[Rule]]) -> list[Rule]:
    """The rules of the nearest README above `path` that states any."""
    if UNIT_TEST.search(path) and TESTS_README in rules:
        return rules[TESTS_README]
    folder = PurePosixPath(path).parent
    while True:
        readme = "README.md" if str(folder) == "." else f"{folder}/README.md"
        if rules.get(readme):
            return rules[readme]
        if str(folder) == ".":
            return []
        folder = folder.parent


def covers(subject: str, path: str) -> bool:
    return path == subject or (subject.endswith("/") and path.startswith(subject))


@dataclass
class Verdict:
    rule: Rule
    own: str  # the folder whose files may be included without being named
    allowed: list[str]
    fenced: list[str]  # folders below `own` with rules of their own


def lookup(path: str, rules: dict[str, list[Rule]]) -> Verdict | None:
    """The rule that holds for the file at `path`: the most specific subject
    that covers it, else its README's own rule."""
    stated = readmes_for(path, rules)
    own = next((rule for rule in stated if not rule.subjects), None)
    best, length = None, -1
    for rule in stated:
        for subject in rule.subjects:
            if covers(subject, path) and len(subject) > length:
                best, length = rule, len(subject)
    if best is None:
        if own is None:
            return None
        best, folder, allowed = own, own.folder, own.allowed
    else:
        subject = max((s for s in best.subjects if covers(s, path)), key=len)
        folder = subject if subject.endswith("/") else best.folder
        allowed = best.allowed + (own.allowed if best.also and own else [])
    # The folders below with rules of their own are not this one's to include.
    fenced = [subject for rule in stated for subject in rule.subjects if subject.endswith("/")]
    fenced += [readme.removesuffix("README.md") for readme, found in rules.items() if found]
    return Verdict(best, folder, allowed, [f for f in fenced if f != folder and f.startswith(folder)])


def allows(verdict: Verdict, target: str) -> bool:
    if target.startswith(verdict.own) and not any(target.startswith(f) for f in verdict.fenced):
        return True
    return any(covers(name, target) for name in verdict.allowed)


def resolve(path: str, name: str) -> str:
    """What `#include "name"` in `path` reads: a name with no folder is
    beside the file (one the build makes, too), any other is from the
    checkout's top, as the project writes them."""
    return str(PurePosixPath(path).parent / name) if "/" not in name else name


def check(top: Path, files: list[str]) -> list[str]:
    """Every broken rule among `files` (paths from `top`), as
    'FILE:LINE: what is wrong'; empty when all hold."""
    present = set(files)

    def exists(name: str) -> bool:
        name = name.rstrip("/")
        # base/identity.h is generated from base/identity.h.in.
        return name in present or f"{name}.in" in present or (top / name).is_dir()

    rules = {}
    for name in files:
        if PurePosixPath(name).name == "README.md":
            rules[name] = parse(name, (top / name).read_text(encoding="utf-8"))
            check_names(rules[name], exists)
    found = []
    for path in sorted(files):
        if not path.endswith(SOURCES):
            continue
        verdict = None
        for number, text in enumerate((top / path).read_text(encoding="utf-8").splitlines(), 1):
            if not (include := INCLUDE.match(text)):
                continue
            verdict = verdict or lookup(path, rules)
            if verdict is None:
                found.append(f"{path}:{number}: no README above it says what it may include")
                break
            target = resolve(path, include["name"])
            if not allows(verdict, target):
                found.append(f'{path}:{number}: includes "{include["name"]}", which the rule in '
                             f"{verdict.rule.text()} does not allow")
    return found

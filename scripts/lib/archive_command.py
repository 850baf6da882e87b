"""The command line both archive writers share, `OUT FILE...`, with the
usage line taken from the writer's docstring."""

import sys
from typing import Callable


def run(write: Callable[[str, list[str]], None], doc: str) -> None:
    usage = doc.strip().splitlines()[-1]
    if sys.argv[1:] in (["-h"], ["--help"]):
        print(usage)
    elif len(sys.argv) < 3:
        print(usage, file=sys.stderr)
        sys.exit(2)
    else:
        write(sys.argv[1], sys.argv[2:])

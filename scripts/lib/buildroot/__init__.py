"""The build root: a Debian root, made from Debian's own packages, in which
every shipped binary is built and every archive packed, whatever release the
host runs.

- lock: toolchain.lock, read once (suite, snapshot moment, the root file's
  sha256, the pinned packages and why each is pinned).
- root: where roots live, whether one is whole, making one from the mirror
  or from Debian's snapshot archive, and how a root differs from the lock.
- inside: running a command inside a root.
- rootfile: the root as one compressed file pinned by its sha256
  (export, import), and a fingerprint of the tree it would hold.
- filesha: which root file a root is: its sha256, taken once per root and
  kept in its marker while the tree is the one it was taken of.
- buildinfo: the record written beside the archives.

The scripts reach all of it through `python3 -m buildroot` (see __main__).
"""

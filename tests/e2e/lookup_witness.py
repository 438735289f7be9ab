"""Whether a program has looked a file up since a given moment, read from the file
system alone: the launcher keeps no log, and a close during its presence check
leaves nothing else behind."""

import os
import shutil
from pathlib import Path

# An access time that no lookup today gives.
_FORGOTTEN_NS = 10**18


class LookupWitness:
    """`path` made a symbolic link to a copy of `program` beside it.

    Every lookup through the path (the presence check's, or a start of the program)
    follows the link and moves the link's own access time: Linux updates it under
    relatime, since it is older than the link's change time. Listing the folder or
    lstat does not move it."""

    def __init__(self, program, path):
        self.path = Path(path)
        target = self.path.with_name("main-program-target")
        shutil.copy2(program, target)
        os.symlink(target.name, self.path)
        # A file system mounted noatime would make every test that reads this pass
        # or fail for nothing: find that out first.
        self.forget()
        os.stat(self.path)
        if not self.looked_up():
            raise RuntimeError(f"the file system of {self.path} does not move the access time "
                               "of a link when it is followed (mounted noatime?)")
        self.forget()

    def forget(self):
        """From now on, looked_up tells only of lookups made after this call."""
        os.utime(self.path, ns=(_FORGOTTEN_NS, os.lstat(self.path).st_mtime_ns),
                 follow_symlinks=False)

    def looked_up(self):
        return os.lstat(self.path).st_atime_ns != _FORGOTTEN_NS

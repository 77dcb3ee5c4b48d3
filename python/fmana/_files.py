# SPDX-License-Identifier: Apache-2.0
"""Writing a file so that its old content stays whole until the new one is complete."""
import os
import stat
import tempfile


def replace_file(path, write, binary=False):
    """Calls write(f) on a temporary file beside path, then renames it over path.

    On any failure the temporary file is removed and path is left as it was.
    The new file gets the permissions of the file it replaces, or those a file
    created in place would get (mkstemp's own are owner-only)."""
    directory, name = os.path.split(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(prefix=f".{name}.", suffix=".tmp", dir=directory)
    try:
        try:
            mode = stat.S_IMODE(os.stat(path).st_mode)
        except OSError:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.fchmod(fd, mode)
        if binary:
            f = os.fdopen(fd, "wb")
        else:
            f = os.fdopen(fd, "w", encoding="utf-8", newline="")
        with f:
            write(f)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise

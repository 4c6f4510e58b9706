#!/usr/bin/python3
# A read-only passthrough over a folder that stands in for a slow file server:
# every open, read and directory listing waits a fixed delay first. Looking a
# file up (getattr) does not wait, since a network client answers it from the
# listing it has just fetched. Requests from several threads wait side by
# side, as they would on a server.
#
# Usage: slowfs.py SOURCE MOUNTPOINT [DELAY_MS]   (runs until unmounted)
import errno
import os
import sys
import time

import fusepy
from fusepy import FUSE, FuseOSError, Operations


class SlowPassthrough(Operations):
    use_ns = True

    def __init__(self, root, delay):
        self.root = os.path.realpath(root)
        self.delay = delay
        self.waits = {}

    def _wait(self, what):
        self.waits[what] = self.waits.get(what, 0) + 1
        if self.delay > 0:
            time.sleep(self.delay)

    def destroy(self, path):
        # The round trips a client asked for, for the benchmark's report.
        counts = ", ".join(f"{count} {what}" for what, count in sorted(self.waits.items()))
        print(f"slow server: {counts or 'no'} requests", file=sys.stderr)

    def _full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._full(path))
        except OSError as error:
            raise FuseOSError(error.errno)
        attributes = {key: getattr(st, key) for key in
                      ("st_mode", "st_nlink", "st_size", "st_uid", "st_gid")}
        for key in ("st_atime", "st_mtime", "st_ctime"):
            attributes[key] = getattr(st, key + "_ns")
        # Nothing may be written here, whatever the source allows.
        attributes["st_mode"] &= ~0o222
        return attributes

    def readdir(self, path, fh):
        self._wait("listings")
        return [".", ".."] + os.listdir(self._full(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR | os.O_APPEND | os.O_TRUNC | os.O_CREAT):
            raise FuseOSError(errno.EROFS)
        self._wait("opens")
        return os.open(self._full(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        self._wait("reads")
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        return {key: getattr(st, key) for key in
                ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree",
                 "f_files", "f_flag", "f_frsize", "f_namemax")}

    def access(self, path, amode):
        if amode & os.W_OK:
            raise FuseOSError(errno.EROFS)
        if not os.access(self._full(path), amode):
            raise FuseOSError(errno.EACCES)
        return 0


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: slowfs.py SOURCE MOUNTPOINT [DELAY_MS]")
    delay = float(sys.argv[3]) / 1000 if len(sys.argv) == 4 else 0.005
    FUSE(SlowPassthrough(sys.argv[1], delay), sys.argv[2], foreground=True, ro=True,
         fsname="slowfs")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
# A passthrough over a folder that stands in for a slow file server: every
# open, read, write and directory listing waits a fixed delay first. Looking a
# file up (getattr) does not wait, since a network client answers it from the
# listing it has just fetched. Requests from several threads wait side by
# side, as they would on a server.
#
# The files it was started with are read-only: the benchmark's folders are
# hard links to one set of drawings, and a write to one would change them
# all. A file created through the mount (a drawing copied in) may be
# written, and deleted again.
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
        self.created = set()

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
        if path not in self.created and not os.path.isdir(self._full(path)):
            attributes["st_mode"] &= ~0o222
        return attributes

    def readdir(self, path, fh):
        self._wait("listings")
        return [".", ".."] + os.listdir(self._full(path))

    def _writable(self, path):
        if path not in self.created:
            raise FuseOSError(errno.EROFS)

    def open(self, path, flags):
        writing = flags & (os.O_WRONLY | os.O_RDWR | os.O_APPEND | os.O_TRUNC | os.O_CREAT)
        if writing:
            self._writable(path)
        self._wait("opens")
        return os.open(self._full(path), flags if writing else os.O_RDONLY)

    def create(self, path, mode, fi=None):
        if os.path.lexists(self._full(path)):
            self._writable(path)
        self._wait("creates")
        fh = os.open(self._full(path), os.O_RDWR | os.O_CREAT | os.O_TRUNC, mode & 0o666)
        self.created.add(path)
        return fh

    def read(self, path, size, offset, fh):
        self._wait("reads")
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        self._writable(path)
        self._wait("writes")
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        self._writable(path)
        self._wait("writes")
        os.truncate(self._full(path), length)

    def utimens(self, path, times=None):
        self._writable(path)
        self._wait("writes")
        if times is None:
            os.utime(self._full(path))
        else:
            os.utime(self._full(path), ns=times)

    def chmod(self, path, mode):
        self._writable(path)
        os.chmod(self._full(path), mode & 0o666)

    def unlink(self, path):
        self._writable(path)
        self._wait("deletes")
        os.unlink(self._full(path))
        self.created.discard(path)

    def fsync(self, path, datasync, fh):
        return 0

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        return {key: getattr(st, key) for key in
                ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree",
                 "f_files", "f_flag", "f_frsize", "f_namemax")}

    def access(self, path, amode):
        if amode & os.W_OK and path not in self.created and not os.path.isdir(self._full(path)):
            raise FuseOSError(errno.EROFS)
        if not os.access(self._full(path), amode):
            raise FuseOSError(errno.EACCES)
        return 0


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: slowfs.py SOURCE MOUNTPOINT [DELAY_MS]")
    delay = float(sys.argv[3]) / 1000 if len(sys.argv) == 4 else 0.005
    # Writes of up to 128 KB a request, as a file server's client sends them,
    # not 4 KB each (libfuse 2's default). A file deleted while something
    # still holds it open goes at once, as a file server's name does: libfuse
    # would rename it to a hidden name, which this server refuses, and the
    # deletion would fail unseen (Wine's DeleteFileW has returned by then).
    FUSE(SlowPassthrough(sys.argv[1], delay), sys.argv[2], foreground=True, fsname="slowfs",
         big_writes=True, hard_remove=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""zemlar_archive.py: the stand-in archive server (FTP on 127.0.0.1).

The archive keeps plain day files as ROOT/<object>/<yyyymmdd>.dat. A client
asks for the list of an object's day files by retrieving the made-up name
"_<object>_<dd.mm.yyyy>_<dd.mm.yyyy>" and gets, zlib-packed, one line
"<object>\\<yyyymmdd>.dat=<size>" per day file of those dates (sizes unpacked).
It then retrieves each file by its listed name, also zlib-packed. Photos
ROOT/<object>/<yyyymmdd><suffix>.jpg are listed for "~<object>_<dd.mm.yyyy>_<dd.mm.yyyy>"
the same way ("<object>\\<yyyymmdd><suffix>.jpg=<size>") and retrieved by
their listed names.

Once up it prints "zemlar-archive listening on 127.0.0.1:PORT", then one line
per transfer: "sent <name>" when it finished, "cut <name>" when it did not,
and one line per logon: "login <user>" when accepted, "refused <user>" when not. With
--stall-after N it sends the first N bytes of every file, says "stalled <name>"
and then falls silent with both connections open (a hung server). Debian's
python3-pyftpdlib serves FTP; run it with /usr/bin/python3.
"""

import argparse
import datetime
import errno
import io
import logging
import os
import re
import sys
import zlib

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

LIST_NAME = re.compile(r"^([_~])(\d{1,6})_(\d{2})\.(\d{2})\.(\d{4})_(\d{2})\.(\d{2})\.(\d{4})$")
DAY_NAME = re.compile(r"^(\d{1,6})\\(\d{8}(?:[0-9A-Za-z_-]*\.jpg|\.dat))$")
LISTED_FILE = {"_": re.compile(r"^(\d{8})\.dat$"), "~": re.compile(r"^(\d{8})[0-9A-Za-z_-]*\.jpg$")}
PACKED = {}  # packed day files by path, size and time (SIZE and RETR ask twice)


def say(text):
    print(text, flush=True)


class Packed(io.BytesIO):
    """A packed answer with the name pyftpdlib reports it under."""

    def __init__(self, data, name):
        super().__init__(data)
        self.name = name


class ArchiveFS(AbstractedFS):
    """Only the virtual names exist: lists and packed day files."""

    options = None  # set by main()

    def _virtual(self, path):
        """The name as the client sent it (pyftpdlib joined it to the root)."""
        root = os.path.normpath(self.root)
        if os.path.dirname(path) != root:
            return None
        return os.path.basename(path)

    def _answer(self, path):
        name = self._virtual(path)
        if name is None:
            return None
        opts = self.options
        m = LIST_NAME.match(name)
        if m:
            listed = LISTED_FILE[m.group(1)]
            obj = m.group(2)
            try:
                first = datetime.date(int(m.group(5)), int(m.group(4)), int(m.group(3)))
                last = datetime.date(int(m.group(8)), int(m.group(7)), int(m.group(6)))
            except ValueError:
                return None
            if opts.empty_list:
                return name, b""
            lines = []
            folder = os.path.join(opts.root, obj)
            if os.path.isdir(folder):
                for entry in sorted(os.listdir(folder)):
                    d = listed.match(entry)
                    if not d:
                        continue
                    day = datetime.datetime.strptime(d.group(1), "%Y%m%d").date()
                    if first <= day <= last:
                        size = os.path.getsize(os.path.join(folder, entry))
                        lines.append("%s\\%s=%d" % (obj, entry, size))
            lines.extend(opts.extra_line or [])
            text = "".join(line + "\r\n" for line in lines)
            return name, self._pack(text.encode("cp1251"))
        m = DAY_NAME.match(name)
        if m:
            path = os.path.join(opts.root, m.group(1), m.group(2))
            if not os.path.isfile(path):
                return None
            st = os.stat(path)
            key = (path, st.st_size, st.st_mtime_ns)
            if key not in PACKED:
                if len(PACKED) > 32:
                    PACKED.clear()
                with open(path, "rb") as f:
                    PACKED[key] = self._pack(f.read(), opts.truncate)
            return name, PACKED[key]
        return None

    def _pack(self, data, cut=False):
        packed = zlib.compress(data)
        if cut:
            packed = packed[: len(packed) // 2]
        return packed

    def open(self, filename, mode):
        answer = self._answer(filename) if "r" in mode else None
        if answer is None:
            raise OSError(errno.ENOENT, "No such file")
        return Packed(answer[1], answer[0])

    def isfile(self, path):
        return self._answer(path) is not None

    def getsize(self, path):
        answer = self._answer(path)
        if answer is None:
            raise OSError(errno.ENOENT, "No such file")
        return len(answer[1])

    def isdir(self, path):
        return os.path.normpath(path) == os.path.normpath(self.root)

    def listdir(self, path):
        return []


class StallingDTP(DTPHandler):
    """Sends stall_after bytes of a file, then nothing more, never closing."""

    stall_after = 0

    def use_sendfile(self):
        return False

    def send(self, data):
        left = self.stall_after - self.tot_bytes_sent
        if left <= 0:
            if self.connected and not getattr(self, "_stalled", False):
                self._stalled = True
                say("stalled %s" % getattr(self.file_obj, "name", "?"))
                self.del_channel()  # no more events: the socket stays open and silent
            return 0
        return super().send(data[:left])


class ArchiveHandler(FTPHandler):
    use_sendfile = False
    banner = "zemlar-archive ready."
    auth_failed_timeout = 0.5  # pause after a refused login (seconds)

    def on_login(self, username):
        say("login %s" % username)

    def on_login_failed(self, username, password):
        say("refused %s" % username)

    def on_file_sent(self, file):
        say("sent %s" % file)

    def on_incomplete_file_sent(self, file):
        say("cut %s" % file)


def main():
    parser = argparse.ArgumentParser(description="Stand-in archive server (FTP).")
    parser.add_argument("--root", required=True, help="folder with <object>/<yyyymmdd>.dat")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--account", action="append", default=[],
                        help="LOGIN:PASSWORD; repeatable (default kvarnoplit:kvarnoplit)")
    parser.add_argument("--rate", type=int, default=0, help="bytes per second sent at most (0: no limit)")
    parser.add_argument("--empty-list", action="store_true", help="answer every list request with nothing")
    parser.add_argument("--truncate", action="store_true", help="send only half of every packed day file")
    parser.add_argument("--extra-line", action="append", help="a line added to every list")
    parser.add_argument("--stall-after", type=int, default=-1,
                        help="send this many bytes of every file, then fall silent without closing")
    opts = parser.parse_args()
    opts.root = os.path.abspath(opts.root)

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    authorizer = DummyAuthorizer()
    for account in opts.account or ["kvarnoplit:kvarnoplit"]:
        login, _, password = account.partition(":")
        authorizer.add_user(login, password, opts.root, perm="elr")

    ArchiveFS.options = opts
    ArchiveHandler.authorizer = authorizer
    ArchiveHandler.abstracted_fs = ArchiveFS
    if opts.rate > 0:
        dtp = type("ArchiveDTP", (ThrottledDTPHandler,), {"write_limit": opts.rate})
        ArchiveHandler.dtp_handler = dtp
    if opts.stall_after >= 0:
        ArchiveHandler.dtp_handler = type("ArchiveStallingDTP", (StallingDTP,), {"stall_after": opts.stall_after})

    server = FTPServer((opts.host, opts.port), ArchiveHandler)
    host, port = server.socket.getsockname()[:2]
    say("zemlar-archive listening on %s:%d" % (host, port))
    try:
        server.serve_forever(handle_exit=False)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

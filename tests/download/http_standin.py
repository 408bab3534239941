#!/usr/bin/python3
"""A small HTTP server for the downloader tests (127.0.0.1, a free port).

Serves the files of --root by their path (404 "Not Found" for others). With
--proxy-account LOGIN:PASSWORD it also acts as a proxy that asks for that
account: a request for an absolute URL without the right Proxy-Authorization
gets 407, with it the file of that URL's path. Prints "listening on
127.0.0.1:PORT", then one line per request: "<status> <target> <auth>".
"""

import argparse
import base64
import http.server
import os
import sys
import time
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--proxy-account", default="")
    parser.add_argument("--stall-after", type=int, default=-1)
    opts = parser.parse_args()
    expected = "Basic " + base64.b64encode(opts.proxy_account.encode()).decode() if opts.proxy_account else ""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, body=b"", headers=()):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            target = self.path
            proxied = target.startswith("http://")
            auth = self.headers.get("Proxy-Authorization", "")
            if proxied and expected and auth != expected:
                print("407 %s %s" % (target, "auth" if auth else "none"), flush=True)
                self.answer(407, b"account", [("Proxy-Authenticate", 'Basic realm="zemlar"')])
                return
            path = urllib.parse.urlsplit(target).path if proxied else target.split("?")[0]
            file = os.path.normpath(os.path.join(opts.root, urllib.parse.unquote(path).lstrip("/")))
            if not file.startswith(os.path.abspath(opts.root) + os.sep) or not os.path.isfile(file):
                print("404 %s %s" % (target, "auth" if auth else "none"), flush=True)
                self.answer(404, b"missing")
                return
            with open(file, "rb") as f:
                data = f.read()
            print("200 %s %s" % (target, "auth" if auth else "none"), flush=True)
            if opts.stall_after >= 0:
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: opts.stall_after])
                self.wfile.flush()
                print("stalled %s" % target, flush=True)
                time.sleep(3600)
                return
            self.answer(200, data)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("listening on 127.0.0.1:%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The update origin of the updater's tests: an HTTPS server on 127.0.0.1 with a certificate made
here by openssl (SAN IP:127.0.0.1), and a plain-HTTP twin with the same routes. Both take port 0 and
write "HTTPS_PORT HTTP_PORT" to <dir>/ports once they listen. Every connection to the twin and every
request to either is appended to <dir>/requests.log. The server ends when its parent does, or after
ten minutes.

Routes (GET):
  /downloads/quorbel-version.json  acts as the route named in <dir>/feed.route (else /file/feed.json)
  /file/NAME          <dir>/www/NAME with its length, or 404
  /status/CODE        that status with a short HTML page
  /silence            reads the request and never answers
  /stall/NAME         NAME's length and first 10 bytes, then nothing more
  /drip               a byte every 100 ms, no length
  /trickle/NAME       NAME's length, then its bytes one every 100 ms
  /endless            64 KiB blocks without end, no length
  /hold/NAME          NAME's length and first 4 KiB, the rest once <dir>/release exists
  /redirect?to=URL    302 to URL
  /hops/N/NAME        302 to /hops/N-1/NAME; /hops/0/NAME is /file/NAME
"""

import http.server
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

root = sys.argv[1]
www = os.path.join(root, "www")
lock = threading.Lock()
LIFETIME_SECONDS = 600
WAIT_LIMIT_SECONDS = 60
FEED_PATH = "/downloads/quorbel-version.json"


def log(line):
    with lock, open(os.path.join(root, "requests.log"), "a") as f:
        f.write(line + "\n")


def released():
    return os.path.exists(os.path.join(root, "release"))


def wait_for_release():
    end = time.time() + WAIT_LIMIT_SECONDS
    while not released() and time.time() < end:
        time.sleep(0.02)


def read_file(name):
    path = os.path.join(www, os.path.basename(name))
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        log(f"{self.server.scheme} GET {self.path}")
        path = self.path
        if path == FEED_PATH:
            route_file = os.path.join(root, "feed.route")
            path = open(route_file).read().strip() if os.path.exists(route_file) else "/file/feed.json"
        url = urllib.parse.urlsplit(path)
        parts = url.path.split("/")[1:]
        route = getattr(self, "route_" + parts[0], None) if parts else None
        if route is None:
            self.answer(404, b"<html>not here</html>")
        else:
            route(parts[1:], urllib.parse.parse_qs(url.query))

    def head(self, status, length=None, extra=()):
        self.send_response(status)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def answer(self, status, body):
        self.head(status, len(body), [("Content-Type", "text/html")])
        self.wfile.write(body)

    def route_file(self, args, query):
        body = read_file(args[0]) if args else None
        if body is None:
            self.answer(404, b"<html>not here</html>")
        else:
            self.head(200, len(body))
            self.wfile.write(body)

    def route_status(self, args, query):
        self.answer(int(args[0]), b"<html>status page</html>")

    def route_silence(self, args, query):
        wait_for_release()

    def route_stall(self, args, query):
        body = read_file(args[0]) or b""
        self.head(200, len(body))
        self.wfile.write(body[:10])
        self.wfile.flush()
        wait_for_release()

    def route_drip(self, args, query):
        self.head(200)
        end = time.time() + WAIT_LIMIT_SECONDS
        while not released() and time.time() < end:
            self.wfile.write(b"[")
            self.wfile.flush()
            time.sleep(0.1)

    def route_trickle(self, args, query):
        body = read_file(args[0]) or b""
        self.head(200, len(body))
        end = time.time() + WAIT_LIMIT_SECONDS
        for i in range(len(body)):
            if released() or time.time() > end:
                break
            self.wfile.write(body[i:i + 1])
            self.wfile.flush()
            time.sleep(0.1)

    def route_endless(self, args, query):
        self.head(200)
        block = b"[" * 65536
        end = time.time() + WAIT_LIMIT_SECONDS
        while time.time() < end:
            self.wfile.write(block)

    def route_hold(self, args, query):
        body = read_file(args[0]) or b""
        self.head(200, len(body))
        self.wfile.write(body[:4096])
        self.wfile.flush()
        wait_for_release()
        self.wfile.write(body[4096:])

    def route_redirect(self, args, query):
        self.head(302, 0, [("Location", query["to"][0])])

    def route_hops(self, args, query):
        left = int(args[0])
        if left == 0:
            self.route_file(args[1:], query)
        else:
            self.head(302, 0, [("Location", f"/hops/{left - 1}/{args[1]}")])


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, scheme, context=None):
        self.scheme = scheme
        self.context = context
        super().__init__(("127.0.0.1", 0), Handler)

    def verify_request(self, request, client_address):
        if self.context is None:
            log(f"{self.scheme} connection")
        return True

    def get_request(self):
        sock, address = super().get_request()
        if self.context is not None:
            # The handshake happens in the request's own thread, never in the accepting one.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass


def main():
    sys.stderr = open(os.path.join(root, "server.err"), "a")
    os.makedirs(www, exist_ok=True)
    cert, key = os.path.join(root, "cert.pem"), os.path.join(root, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    servers = [Server("https", context), Server("http")]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    ports = os.path.join(root, "ports")
    with open(ports + ".tmp", "w") as f:
        f.write(f"{servers[0].server_address[1]} {servers[1].server_address[1]}\n")
    os.rename(ports + ".tmp", ports)

    parent = os.getppid()
    end = time.time() + LIFETIME_SECONDS
    while os.getppid() == parent and time.time() < end:
        time.sleep(0.2)


main()

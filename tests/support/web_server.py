#!/usr/bin/env python3
"""A web server for the tests, on the loopback only, and a proxy beside it.

It answers GET requests by a table of routes (the path without its query):
  {"status": 200, "body": "text"} or {"body64": "..."} or {"file": "path"},
      with "headers": {...} added, "chunked": true to send the body in
      chunks, "drip": n to send it one byte every n milliseconds
  {"redirect": "/next"} (302, or "status": 301/303/307/308)
  {"silent": true}      accepts and never answers
  {"raw64": "..."}      sends these bytes as they are, then closes
A path the table lacks is answered 404. With "tls": true it speaks HTTPS
with a certificate it makes for "localhost" (its DER form in cert.der of its
folder, for the test to trust). With "proxy": {"user": u, "password": p}
it starts tinyproxy on the loopback with basic authentication (without
"user", without authentication) and ends it when it ends.

Tests start it with a JSON configuration and talk to its control port, one
line per command, answered by one line:
  state            -> JSON: requests (count), hits per path
  pause / resume   -> stops listening (and drops open connections) / again
  set <JSON>       -> replaces configuration keys ("routes", ...)
  quit             -> ends the server
It writes its "web control proxy pid" ports to --port-file once it
listens, appends every request (its line and fields) to --transcript, and
ends by itself after --lifetime seconds whatever happens.
"""

import argparse
import base64
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

LOOPBACK = "127.0.0.1"
MAX_HEAD = 65536


class Server:
    def __init__(self, config, transcript, folder):
        self.config = config
        self.transcript = transcript
        self.folder = folder
        self.lock = threading.RLock()
        self.requests = 0
        self.hits = {}
        self.listener = None
        self.port = 0
        self.open = set()
        self.stopping = False
        self.tls = None
        if config.get("tls"):
            self.tls = self.make_tls()

    def make_tls(self):
        cert = os.path.join(self.folder, "cert.pem")
        key = os.path.join(self.folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run(["openssl", "x509", "-in", cert, "-outform", "der", "-out",
                        os.path.join(self.folder, "cert.der")], check=True, timeout=60)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        return context

    def log(self, text):
        with self.lock:
            with open(self.transcript, "a", encoding="utf-8", errors="replace") as f:
                f.write(text + "\n")

    def listen(self, port=0):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((LOOPBACK, port))
        s.listen(32)
        self.listener = s
        self.port = s.getsockname()[1]
        threading.Thread(target=self.accept_loop, args=(s,), daemon=True).start()

    def pause(self):
        with self.lock:
            listener, self.listener = self.listener, None
            for c in list(self.open):
                try:
                    c.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                c.close()
            self.open.clear()
        if listener:
            listener.close()

    def accept_loop(self, listener):
        while not self.stopping:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        with self.lock:
            self.open.add(conn)
        try:
            conn.settimeout(30)
            if self.tls:
                conn = self.tls.wrap_socket(conn, server_side=True)
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                head += chunk
                if len(head) > MAX_HEAD:
                    return
            text = head.split(b"\r\n\r\n", 1)[0].decode("latin-1")
            lines = text.split("\r\n")
            parts = lines[0].split(" ")
            target = parts[1] if len(parts) > 1 else "/"
            path = target.split("?", 1)[0]
            with self.lock:
                self.requests += 1
                self.hits[path] = self.hits.get(path, 0) + 1
            self.log("R " + lines[0])
            for line in lines[1:]:
                self.log("H " + line)
            route = self.config.get("routes", {}).get(path)
            self.answer(conn, route)
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            with self.lock:
                self.open.discard(conn)
            try:
                conn.close()
            except OSError:
                pass

    def answer(self, conn, route):
        if route is None:
            body = b"not here\n"
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
            return
        if route.get("silent"):
            # Accepted, never answered: held until the client goes or the
            # server ends.
            conn.settimeout(1)
            end = time.time() + float(route.get("hold", 600))
            while not self.stopping and time.time() < end:
                try:
                    if not conn.recv(4096):
                        return
                except socket.timeout:
                    continue
            return
        if "raw64" in route:
            conn.sendall(base64.b64decode(route["raw64"]))
            return
        headers = dict(route.get("headers", {}))
        if "redirect" in route:
            status = int(route.get("status", 302))
            headers["Location"] = route["redirect"]
            body = b""
        else:
            status = int(route.get("status", 200))
            if "file" in route:
                with open(route["file"], "rb") as f:
                    body = f.read()
            elif "body64" in route:
                body = base64.b64decode(route["body64"])
            else:
                body = route.get("body", "").encode("utf-8")
        reason = {200: "OK", 301: "Moved Permanently", 302: "Found", 303: "See Other", 307: "Temporary Redirect",
                  308: "Permanent Redirect", 404: "Not Found", 500: "Internal Server Error"}.get(status, "Status")
        out = "HTTP/1.1 %d %s\r\n" % (status, reason)
        chunked = route.get("chunked")
        if chunked:
            headers["Transfer-Encoding"] = "chunked"
        elif "Content-Length" not in headers:
            headers["Content-Length"] = str(len(body))
        headers["Connection"] = "close"
        for k, v in headers.items():
            out += "%s: %s\r\n" % (k, v)
        conn.sendall(out.encode("latin-1") + b"\r\n")
        if chunked:
            size = int(route.get("chunk", 7))
            for i in range(0, len(body), size):
                piece = body[i:i + size]
                conn.sendall(b"%x;piece\r\n" % len(piece) + piece + b"\r\n")
            conn.sendall(b"0\r\n\r\n")
        elif route.get("drip"):
            for i in range(len(body)):
                if self.stopping:
                    return
                conn.sendall(body[i:i + 1])
                time.sleep(float(route["drip"]) / 1000)
        else:
            conn.sendall(body)


def free_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((LOOPBACK, 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_proxy(folder, settings):
    """tinyproxy on the loopback; its port and process."""
    for attempt in range(5):
        port = free_port()
        conf = os.path.join(folder, "tinyproxy.conf")
        lines = ["Port %d" % port, "Listen %s" % LOOPBACK, "Timeout 60", "MaxClients 20",
                 "LogFile \"%s\"" % os.path.join(folder, "proxy.log"), "LogLevel Info",
                 "Allow 127.0.0.1", "DisableViaHeader Yes"]
        if settings.get("user"):
            lines.append("BasicAuth %s %s" % (settings["user"], settings.get("password", "")))
        with open(conf, "w") as f:
            f.write("\n".join(lines) + "\n")
        process = subprocess.Popen(["tinyproxy", "-d", "-c", conf], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "proxy.err"), "w"))
        for i in range(200):
            if process.poll() is not None:
                break
            try:
                socket.create_connection((LOOPBACK, port), timeout=1).close()
                return port, process
            except OSError:
                time.sleep(0.05)
        if process.poll() is None:
            process.kill()
    raise RuntimeError("tinyproxy did not start")


def control(server, args):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((LOOPBACK, 0))
    s.listen(8)
    return s


def control_loop(server, listener, done):
    while not done.is_set():
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        with conn:
            conn.settimeout(10)
            data = b""
            try:
                while b"\n" not in data and len(data) < 1 << 20:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            except OSError:
                continue
            line = data.split(b"\n", 1)[0].decode("utf-8", "replace").strip()
            answer = "ok"
            if line == "state":
                with server.lock:
                    answer = json.dumps({"requests": server.requests, "hits": server.hits})
            elif line == "pause":
                server.pause()
            elif line == "resume":
                if server.listener is None:
                    server.listen(server.port)
            elif line.startswith("set "):
                try:
                    server.config.update(json.loads(line[4:]))
                except ValueError:
                    answer = "bad json"
            elif line == "quit":
                done.set()
            else:
                answer = "unknown"
            try:
                conn.sendall(answer.encode("utf-8") + b"\n")
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", default="{}")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--transcript", required=True)
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()
    text = args.config
    if text.startswith("@"):
        with open(text[1:], encoding="utf-8") as f:
            text = f.read()
    config = json.loads(text)
    folder = os.path.dirname(os.path.abspath(args.port_file))
    server = Server(config, args.transcript, folder)
    server.listen()
    proxy_port, proxy = 0, None
    if "proxy" in config:
        proxy_port, proxy = start_proxy(folder, config["proxy"])
    done = threading.Event()
    listener = control(server, args)
    threading.Thread(target=control_loop, args=(server, listener, done), daemon=True).start()
    with open(args.port_file + ".tmp", "w") as f:
        f.write("%d %d %d %d\n" % (server.port, listener.getsockname()[1], proxy_port, os.getpid()))
    os.replace(args.port_file + ".tmp", args.port_file)
    signal.signal(signal.SIGTERM, lambda *a: done.set())
    done.wait(args.lifetime)
    server.stopping = True
    server.pause()
    listener.close()
    if proxy:
        proxy.terminate()
        try:
            proxy.wait(5)
        except subprocess.TimeoutExpired:
            proxy.kill()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A phrase server for the tests, on the loopback only.

It speaks the phrase-server protocol the program's client speaks: a
greeting (204), VERSION, REGISTER, PASSMODE and PASS, then the client's
polls (CANWRITE, CANCONFIG, GETDOSTATS, GETFILE [RELOAD], FILESTAT) and its
commands (TRYFILEMOD, ENDFILEMOD, UPDATEFILE, STATS, SUSPEND). It holds one
phrase file (opaque bytes), knows users with passwords and read or write
rights, locks the file for the client that was granted a modification, and
sends the file again to every client once another one uploaded a new one.
It answers discovery questions ("where_are_you:<port>") on a UDP port with
"i_am_on:<address>", and a question with a token ("where_are_you:<port>;
<token>") with the token after its address; "udp_old" makes it a server of
the old kind, which drops questions with a token. "host" is the address it
listens on (the loopback by default, or an address of a network namespace
of the test's own), "udp_bind" the address its UDP port is bound to and
"udp_from" the start of the addresses it answers.

Hostile modes make it misbehave on purpose: a huge or negative byte count,
an endless reply line, silence, garbage, a connection dropped at once, a
file that stops half-way, a whole file of garbage. "next_upload" fails the
next upload once, whoever sends it: "refuse" answers its UPDATEFILE with
403, "drop" takes its stream and ends the connection before answering (the
file stays as it was); then the key is gone.

Tests start it with a JSON configuration and stop it through its control
port, where each line is a command answered by one line:
  state            -> JSON: version, uploads, sessions, clients, lock holder
  drop             -> closes every client connection
  touch            -> the file counts as changed (every client gets it again)
  pause / resume   -> stops listening (and drops the clients) / listens again
  set <JSON>       -> changes configuration keys (users, replies, hostile...)
  quit             -> ends the server
It writes its "tcp udp control" ports and its process id to --port-file
once it listens, appends
what both sides said to the transcript (--transcript), writes the file it
holds to --store after every upload, and ends by itself after --lifetime
seconds whatever happens.
"""

import argparse
import base64
import json
import os
import socket
import struct
import sys
import threading
import time

KEY = b"#51Kwprt]fazqmlc+8"
LOOPBACK = "127.0.0.1"
MAX_LINE = 65536
MAX_FILE = 256 << 20


def unscramble(data):
    """The password back from the client's scrambled form, or None."""
    if not data:
        return None
    digits = data[-1]
    if digits == 0 or digits > len(data) - 1 or digits > 18:
        return None
    scrambled = len(data) - 1 - digits
    text = data[scrambled:scrambled + digits]
    if not text.isdigit():
        return None
    length = int(text)
    if length == 0 or length > scrambled:
        return None
    return bytes(data[k] ^ KEY[k % len(KEY)] for k in range(length))


class Server:
    def __init__(self, config, transcript, store):
        self.config = config
        self.lock = threading.RLock()
        self.transcript_path = transcript
        self.store_path = store
        self.content = b""
        if config.get("file"):
            with open(config["file"], "rb") as f:
                self.content = f.read()
        self.version = 1
        self.uploads = 0
        self.sessions = 0
        self.clients = {}
        self.lock_holder = None
        self.listener = None
        self.port = int(config.get("port", 0))
        self.stopping = threading.Event()

    # ------------------------------------------------------------ records
    def record(self, session, direction, text):
        if not self.transcript_path:
            return
        with self.lock:
            with open(self.transcript_path, "a", encoding="utf-8", errors="replace") as f:
                f.write("%d %s %s\n" % (session, direction, text))

    def get(self, key, default=None):
        with self.lock:
            return self.config.get(key, default)

    def user(self, name):
        users = self.get("users", {"*": {"write": True, "config": True}})
        return users.get(name, users.get("*"))

    # ----------------------------------------------------------- listener
    def listen(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((self.get("host", LOOPBACK), self.port))
        s.listen(16)
        self.port = s.getsockname()[1]
        self.listener = s
        threading.Thread(target=self.accept_loop, args=(s,), daemon=True).start()

    def accept_loop(self, s):
        while not self.stopping.is_set():
            try:
                connection, _ = s.accept()
            except OSError:
                return
            with self.lock:
                self.sessions += 1
                number = self.sessions
                self.clients[number] = connection
            threading.Thread(target=self.session, args=(number, connection), daemon=True).start()

    def pause(self):
        with self.lock:
            if self.listener:
                try:
                    self.listener.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                self.listener.close()
                self.listener = None
        self.drop()

    def drop(self):
        with self.lock:
            clients = list(self.clients.values())
            self.clients.clear()
            self.lock_holder = None
        for c in clients:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            c.close()

    # ------------------------------------------------------------ session
    def session(self, number, connection):
        connection.settimeout(120)
        reader = connection.makefile("rb")
        state = {"user": None, "seen": 0, "password_ok": False}

        def send(line):
            self.record(number, "S", line)
            connection.sendall(line.encode("latin-1") + b"\r\n")

        def hostile(where):
            return self.get("hostile") == where

        try:
            if hostile("drop"):
                return
            if hostile("silence"):
                self.stopping.wait(600)
                return
            if hostile("garbage"):
                connection.sendall(os.urandom(4096))
                self.stopping.wait(600)
                return
            send("204 phrase server ready")
            while not self.stopping.is_set():
                raw = reader.readline(MAX_LINE)
                if not raw:
                    return
                line = raw.decode("latin-1").rstrip("\r\n")
                self.record(number, "C", line)
                if not self.answer(number, line, state, send, reader, connection):
                    return
        except OSError:
            pass
        finally:
            with self.lock:
                self.clients.pop(number, None)
                if self.lock_holder == number:
                    self.lock_holder = None
            try:
                connection.close()
            except OSError:
                pass

    def rights(self, state):
        user = self.user(state["user"]) or {}
        return bool(user.get("write", False)), bool(user.get("config", False))

    def answer(self, number, line, state, send, reader, connection):
        command, _, rest = line.partition(" ")
        hostile = self.get("hostile")
        if command == "VERSION":
            code, version = self.get("version_reply", [200, "1.1.20"])
            send("%d version" % code)
            if code in (200, 238):
                send(version)
        elif command == "REGISTER":
            fields = [f.replace("%20", " ") for f in rest.split(" ")]
            state["user"] = fields[3] if len(fields) > 3 else ""
            code = self.get("register_reply", 232)
            if code in (232, 244) and self.user(state["user"]) is None:
                code = 233
            send("%d registered" % code)
        elif command == "PASSMODE":
            send("%d password mode" % self.get("passmode", 242))
        elif command == "PASS":
            given = unscramble(base64.b64decode(rest.strip() or "")) if rest.strip() else None
            wanted = (self.user(state["user"]) or {}).get("password")
            if wanted is not None and given is not None and given == wanted.encode("latin-1"):
                state["password_ok"] = True
                send("200 password accepted")
            else:
                send("403 password refused")
        elif command == "CANWRITE":
            if hostile == "endless_line":
                self.record(number, "S", "<endless line>")
                chunk = b"2" * 65536
                while not self.stopping.is_set():
                    connection.sendall(chunk)
                return False
            send("220 write" if self.rights(state)[0] else "221 read only")
        elif command == "CANCONFIG":
            send("230 config" if self.rights(state)[1] else "231 no config")
        elif command == "GETDOSTATS":
            send("%d statistics" % self.get("stats_reply", 200))
        elif command == "GETFILE":
            with self.lock:
                fresh = rest == "RELOAD" or state["seen"] < self.version
                content, version = self.content, self.version
            if hostile in ("huge_length", "negative_length", "short_file"):
                send("200 file follows")
                if hostile == "huge_length":
                    head = struct.pack(">I", 0x7FFFFFFF)
                elif hostile == "negative_length":
                    head = struct.pack(">I", 0xFFFFFFF0)
                else:
                    head = struct.pack(">I", len(content) + 1000)
                self.record(number, "S", "<stream header %s>" % head.hex())
                connection.sendall(head + content[: len(content) // 2])
                self.stopping.wait(600)
                return False
            if not fresh:
                send("234 nothing new")
                return True
            if hostile == "garbage_file":
                content = os.urandom(4096)
            send("200 file follows")
            self.record(number, "S", "<stream %d bytes>" % len(content))
            connection.sendall(struct.pack(">I", len(content)) + content)
            state["seen"] = version
        elif command == "FILESTAT":
            with self.lock:
                holder = self.lock_holder
            if not self.rights(state)[0]:
                send("212 read only")
            elif holder is not None and holder != number:
                send("214 locked")
            else:
                send("210 free")
        elif command == "TRYFILEMOD":
            with self.lock:
                if not self.rights(state)[0]:
                    send("221 read only")
                elif self.lock_holder not in (None, number):
                    send("214 locked")
                else:
                    self.lock_holder = number
                    send("200 granted")
        elif command == "ENDFILEMOD":
            with self.lock:
                if self.lock_holder == number:
                    self.lock_holder = None
            send("200 ended")
        elif command == "UPDATEFILE":
            with self.lock:
                may = self.rights(state)[0] and self.lock_holder in (None, number)
                fault = self.config.pop("next_upload", None) if may else None
            if not may:
                send("221 refused")
                return True
            if fault == "refuse":
                send("403 upload refused")
                return True
            send("200 send")
            head = reader.read(4)
            if len(head) < 4:
                return False
            (length,) = struct.unpack(">i", head)
            if length < 0 or length > MAX_FILE:
                return False
            content = reader.read(length)
            if len(content) < length:
                return False
            self.record(number, "C", "<stream %d bytes>" % length)
            if fault == "drop":
                self.record(number, "S", "<connection dropped before the answer>")
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return False
            with self.lock:
                self.content = content
                self.version += 1
                self.uploads += 1
                state["seen"] = self.version
                if self.store_path:
                    with open(self.store_path + ".tmp", "wb") as f:
                        f.write(content)
                    os.replace(self.store_path + ".tmp", self.store_path)
        elif command in ("STATS", "SUSPEND"):
            send("200 ok")
        else:
            send("500 unknown command")
        return True

    # ----------------------------------------------------------- discovery
    def discovery(self, udp):
        while not self.stopping.is_set():
            try:
                data, sender = udp.recvfrom(2048)
            except socket.timeout:
                continue
            except OSError:
                return
            text = data.decode("latin-1")
            self.record(0, "U", "%s from %s:%d" % (text, sender[0], sender[1]))
            if not text.startswith("where_are_you:") or not sender[0].startswith(self.get("udp_from", "127.")):
                continue
            # "where_are_you:<port>" or, from a client that wants its
            # question echoed, "where_are_you:<port>;<token>". A server of
            # the old kind reads the port as a number: it drops the second.
            asked = text.split(":", 1)[1]
            port_text, _, token = asked.partition(";")
            if token and self.get("udp_old"):
                continue
            try:
                port = int(port_text)
            except ValueError:
                continue
            host = self.get("host", LOOPBACK)
            answer = self.get("udp_answer") or ("i_am_on:%s:%d" % (host, self.port))
            answer = answer.replace("{port}", str(self.port))
            if token:
                answer += ";" + token
            reply_from = self.get("udp_reply_from", self.get("host", LOOPBACK))
            out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                out.bind((reply_from, 0))
                out.sendto(answer.encode("latin-1"), (sender[0], port))
            except OSError:
                pass
            finally:
                out.close()

    # ------------------------------------------------------------- control
    def control(self, connection):
        reader = connection.makefile("rb")
        try:
            for raw in reader:
                line = raw.decode("utf-8").strip()
                command, _, rest = line.partition(" ")
                if command == "state":
                    with self.lock:
                        reply = json.dumps({"version": self.version, "uploads": self.uploads,
                                            "sessions": self.sessions, "clients": len(self.clients),
                                            "lock": self.lock_holder, "bytes": len(self.content)})
                elif command == "touch":
                    with self.lock:
                        self.version += 1
                    reply = "ok"
                elif command == "drop":
                    self.drop()
                    reply = "ok"
                elif command == "pause":
                    self.pause()
                    reply = "ok"
                elif command == "resume":
                    with self.lock:
                        paused = self.listener is None
                    if paused:
                        self.listen()
                    reply = "ok"
                elif command == "set":
                    with self.lock:
                        self.config.update(json.loads(rest))
                    reply = "ok"
                elif command == "quit":
                    connection.sendall(b"ok\n")
                    self.stopping.set()
                    return
                else:
                    reply = "unknown"
                connection.sendall(reply.encode("utf-8") + b"\n")
        except (OSError, ValueError):
            pass
        finally:
            connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", help="JSON text or @file")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--transcript")
    parser.add_argument("--store")
    parser.add_argument("--file", help="the phrase file it holds at start")
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()
    config = {}
    if args.config:
        text = args.config
        if text.startswith("@"):
            with open(text[1:], encoding="utf-8") as f:
                text = f.read()
        config = json.loads(text)
    if args.file:
        config["file"] = args.file

    server = Server(config, args.transcript, args.store)
    server.listen()
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # Only the loopback's broadcast reaches it (or the broadcast address of
    # the test's own network, "udp_bind").
    udp.bind((config.get("udp_bind", "127.255.255.255"), int(config.get("udp_port", 0))))
    udp.settimeout(0.2)
    threading.Thread(target=server.discovery, args=(udp,), daemon=True).start()
    control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    control.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    control.bind((config.get("host", LOOPBACK), 0))
    control.listen(4)
    control.settimeout(0.2)

    with open(args.port_file + ".tmp", "w") as f:
        f.write("%d %d %d %d\n" % (server.port, udp.getsockname()[1], control.getsockname()[1], os.getpid()))
    os.replace(args.port_file + ".tmp", args.port_file)

    end = time.monotonic() + args.lifetime
    while not server.stopping.is_set() and time.monotonic() < end:
        try:
            connection, _ = control.accept()
        except socket.timeout:
            continue
        threading.Thread(target=server.control, args=(connection,), daemon=True).start()
    server.stopping.set()
    server.pause()
    udp.close()
    control.close()


if __name__ == "__main__":
    sys.exit(main())

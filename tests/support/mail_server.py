#!/usr/bin/python3
"""A mail server for the tests, on the loopback only (aiosmtpd).

It takes every mail offered by SMTP on 127.0.0.1 at a port the system
chooses and writes it, as it came, to mail-<n>.eml in --folder (n from 1),
with the envelope in mail-<n>.envelope ("MAIL FROM" and one "RCPT TO" line
per recipient). Tests talk to its control port, one line per command,
answered by one line:
  state  -> JSON: mails (count)
  quit   -> ends the server
It writes its "smtp control 0 pid" numbers to --port-file once it listens
and ends by itself after --lifetime seconds whatever happens.
"""

import argparse
import asyncio
import json
import os
import sys

from aiosmtpd.smtp import SMTP

LOOPBACK = "127.0.0.1"


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "mail-%d" % self.count)
        with open(base + ".envelope.tmp", "w", encoding="utf-8") as f:
            f.write("MAIL FROM %s\n" % envelope.mail_from)
            for rcpt in envelope.rcpt_tos:
                f.write("RCPT TO %s\n" % rcpt)
        os.replace(base + ".envelope.tmp", base + ".envelope")
        data = envelope.original_content or envelope.content
        if isinstance(data, str):
            data = data.encode("utf-8", "surrogateescape")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(data)
        os.replace(base + ".eml.tmp", base + ".eml")
        return "250 Message accepted for delivery"


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()

    loop = asyncio.get_running_loop()
    store = Store(args.folder)
    done = loop.create_future()

    smtp = await loop.create_server(lambda: SMTP(store, hostname="localhost", decode_data=False), LOOPBACK, 0)

    async def control(reader, writer):
        try:
            line = (await asyncio.wait_for(reader.readline(), 10)).decode("utf-8", "replace").strip()
            if line == "state":
                answer = json.dumps({"mails": store.count})
            elif line == "quit":
                answer = "bye"
                if not done.done():
                    done.set_result(None)
            else:
                answer = "unknown"
            writer.write((answer + "\n").encode())
            await writer.drain()
        except Exception:
            pass
        finally:
            writer.close()

    control_server = await asyncio.start_server(control, LOOPBACK, 0)
    smtp_port = smtp.sockets[0].getsockname()[1]
    control_port = control_server.sockets[0].getsockname()[1]
    with open(args.port_file + ".tmp", "w") as f:
        f.write("%d %d 0 %d\n" % (smtp_port, control_port, os.getpid()))
    os.replace(args.port_file + ".tmp", args.port_file)
    try:
        await asyncio.wait_for(done, args.lifetime)
    except asyncio.TimeoutError:
        pass
    smtp.close()
    control_server.close()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)

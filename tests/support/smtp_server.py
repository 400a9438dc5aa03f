"""A loopback SMTP server for tests.

Usage: smtp_server.py --dir DIR [--tls none|implicit|starttls] [--cert PEM --key PEM]
                      [--user U --password P] [--mechanisms CRAM-MD5,LOGIN,PLAIN] [--drop-first]
                      [--no-auth] [--address 127.0.0.1|::1]

--drop-first closes the first connection as soon as it is accepted, as a server that
went away would. --no-auth leaves AUTH out of every EHLO reply, TLS or not.

Listens on the address (127.0.0.1 by default), on a free port, and prints "READY <port>"
once it accepts connections. Every message received is stored in DIR as NNN.eml (the
bytes of DATA) beside NNN.json (envelope and authentication), the .json written last;
the verb of every command it dispatches goes to DIR/commands.txt, one a line. Ends on
EOF of its standard input, so it never outlives the test that started it.
"""

import argparse
import asyncio
import hmac
import json
import os
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

ALL_MECHANISMS = {"CRAM-MD5", "LOGIN", "PLAIN"}


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%03d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth_mechanism": getattr(session, "quenar_mechanism", ""),
            "auth_login": getattr(session, "quenar_login", ""),
            "tls": session.ssl is not None or server.implicit_tls,
        }
        with open(base + ".json.tmp", "w") as f:
            json.dump(info, f)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


# A refusal returns handled=False so that aiosmtpd answers 535 itself: with its default
# (handled) nothing is answered and the client waits until its own timeout.
def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        login = auth_data.login.decode()
        ok = login == user and auth_data.password.decode() == password
        if ok:
            session.quenar_mechanism = mechanism
            session.quenar_login = login
        return AuthResult(success=ok, handled=False)
    return authenticate


class Server(SMTP):
    implicit_tls = False
    offer_auth = True
    commands_path = None
    user = None
    password = ""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        for verb, method in list(self._smtp_methods.items()):
            self._smtp_methods[verb] = self._recorded(verb, method)

    def _recorded(self, verb, method):
        async def run(arg):
            with open(self.commands_path, "a") as f:
                f.write(verb + "\n")
            return await method(arg)
        return run

    # CRAM-MD5 (RFC 2195): the client answers the challenge with its login and the HMAC-MD5
    # of the challenge keyed by the password. aiosmtpd names it from the method: "__" is "-".
    async def auth_CRAM__MD5(self, _, args):
        challenge = ("<%d.%d@localhost>" % (os.getpid(), id(self))).encode()
        answer = await self.challenge_auth(challenge)
        if not isinstance(answer, bytes) or b" " not in answer:
            return AuthResult(success=False, handled=False)
        login, digest = answer.rsplit(b" ", 1)
        expected = hmac.new(self.password.encode(), challenge, "md5").hexdigest().encode()
        if self.user is None or login.decode() != self.user or \
                not hmac.compare_digest(digest, expected):
            return AuthResult(success=False, handled=False)
        self.session.quenar_mechanism = "CRAM-MD5"
        self.session.quenar_login = login.decode()
        return AuthResult(success=True, auth_data=LoginPassword(login, b""))

    async def push(self, status):
        if not self.offer_auth and isinstance(status, str) and status.startswith("250-AUTH"):
            return
        await super().push(status)


class Drop(asyncio.Protocol):
    def connection_made(self, transport):
        transport.close()


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--tls", default="none", choices=["none", "implicit", "starttls"])
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--mechanisms", default="LOGIN,PLAIN")
    p.add_argument("--drop-first", action="store_true")
    p.add_argument("--no-auth", action="store_true")
    p.add_argument("--address", default="127.0.0.1")
    # For a parent that shares no pipes with us (a Windows test under Wine): the READY line
    # goes to FOLDER/ready, and the server ends when FOLDER/stop appears, removing "ready".
    p.add_argument("--control")
    a = p.parse_args()

    context = None
    if a.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)

    handler = Handler(a.dir)
    offered = {m.strip().upper() for m in a.mechanisms.split(",") if m.strip()}
    kwargs = dict(hostname="localhost", auth_exclude_mechanism=sorted(ALL_MECHANISMS - offered))
    if a.user is not None:
        kwargs["authenticator"] = make_authenticator(a.user, a.password or "")
        kwargs["auth_required"] = True
    # Over implicit TLS the session is already encrypted; STARTTLS must come before AUTH.
    kwargs["auth_require_tls"] = a.tls == "starttls"
    if a.tls == "starttls":
        kwargs["tls_context"] = context

    loop = asyncio.get_running_loop()

    to_drop = [a.drop_first]

    def factory():
        if to_drop[0]:
            to_drop[0] = False
            return Drop()
        s = Server(handler, loop=loop, **kwargs)
        s.implicit_tls = a.tls == "implicit"
        s.offer_auth = not a.no_auth
        s.commands_path = os.path.join(a.dir, "commands.txt")
        s.user = a.user
        s.password = a.password or ""
        return s

    family = socket.AF_INET6 if ":" in a.address else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.bind((a.address, 0))
    server = await loop.create_server(
        factory, sock=sock, ssl=context if a.tls == "implicit" else None)
    ready = "READY %d" % sock.getsockname()[1]
    if a.control:
        await controlled(a.control, ready)
        server.close()
        await server.wait_closed()
        os.remove(os.path.join(a.control, "ready"))
        return
    print(ready, flush=True)

    stdin_closed = loop.create_future()

    def on_stdin():
        if not sys.stdin.buffer.read1(4096):
            loop.remove_reader(sys.stdin.fileno())
            stdin_closed.set_result(None)

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    await stdin_closed
    server.close()


async def controlled(folder, ready, limit=900):
    tmp = os.path.join(folder, "ready.tmp")
    with open(tmp, "w") as f:
        f.write(ready + "\n")
    os.replace(tmp, os.path.join(folder, "ready"))
    # Bounded: a parent that died never writes "stop".
    for _ in range(limit * 20):
        if os.path.exists(os.path.join(folder, "stop")):
            return
        await asyncio.sleep(0.05)


if __name__ == "__main__":
    asyncio.run(main())

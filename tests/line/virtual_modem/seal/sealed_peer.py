#!/usr/bin/python3
"""A sealed call's far end, written apart from the modem's code: a peer for the tests.

Speaks the whole of docs/sealed_calls.md over one TCP connection, as the dialler or the waiting
side, on Debian's python3-spake2 and python3-cryptography (HKDF, HMAC, ChaCha20-Poly1305).

usage:
  sealed_peer.py --dial HOST:PORT --code CODE [--offer-return] [options] [COMMAND...]
  sealed_peer.py --dial HOST:PORT --return-secret HEX [options] [COMMAND...]
  sealed_peer.py --answer [HOST:]PORT [--code CODE] [--return-secret HEX]
                 [--reply accept|returnable|busy|busy-now|over] [options] [COMMAND...]

--dial makes a fresh call with the code's six capitals (offering a call that comes back with
--offer-return), or with --return-secret brings back a dropped call whose return secret that is.
--answer waits on PORT (0: any free port; HOST is 127.0.0.1 unless given) for one call and
answers a fresh call (with --code) or a return (with --return-secret); it prints
"listening PORT" first. Its reply to a fresh call: accept (an A record), returnable (an R record
when the caller offered a return, else A; the default), busy (a B record after the exchange, then
the end), busy-now (1F 'R' 'L' 'B' before any code is tested). A return taken back gets no record
of its own: records follow at once; with --reply over, a return is told that the call is over
(1F 'R' 'L' 'O' and its proof), then the end.
--timeout SECONDS (default 30) bounds each wait for the far side.

Once through, the COMMANDs run in order (one per argument; with none, one per line of standard
input), while everything the far side sends is reported as it comes:
  send TEXT        line bytes in D records (backslash escapes: \\n, \\x1f, \\\\)
  sendhex HEX      line bytes given as hex
  record T [HEX]   one record of type letter T with that payload, sealed as it is (any letter)
  raw HEX          bytes straight onto the connection, outside any record
  heartbeat        an H record
  hangup           an E record, then the end of the connection
  drop             the end of the connection with no E record
  expect TEXT      waits until the line bytes received hold TEXT (after the last one expected)
  await EVENT      waits until the event has been reported (one of those below, its first word)
When the commands run out, the peer waits for the far side to end the connection.

Standard output has one line per event, as it happens:
  listening PORT | through | secret HEX (a fresh call's return secret) | wrong call code |
  busy (1F 'R' 'L' 'B', or a B record) | refused (a return's proof is wrong) | malformed |
  over (a return told that the call is over) |
  accepted | accepted returnable | data HEX | heartbeat | hangup (an E record) |
  drop (the connection's end without an E) | broken (a record that does not open: the peer
  then ends the connection) | timeout WHAT
Exit status: 0 when the call got through and the commands ran to their end, 1 when it did not or
a wait timed out, 2 for a bad command line.
"""

import argparse
import os
import socket
import sys
import threading
from hmac import compare_digest as same

from cryptography.hazmat.primitives import hashes, hmac
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from spake2 import SPAKE2_A, SPAKE2_B

ID_CALLER = b"riverlink caller"
ID_ANSWERER = b"riverlink answerer"
SEALED_MARK = b"\x1fRLS"
RETURN_MARK = b"\x1fRLT"
BUSY_MARK = b"\x1fRLB"
OVER_MARK = b"\x1fRLO"
INFO_CONFIRM_CALLER = b"riverlink confirm caller"
INFO_CONFIRM_ANSWERER = b"riverlink confirm answerer"
INFO_CALLER_TO_ANSWERER = b"riverlink caller to answerer"
INFO_ANSWERER_TO_CALLER = b"riverlink answerer to caller"
INFO_RETURN = b"riverlink return"
MAX_RECORD = 16384
TAG_SIZE = 16
MAX_PAYLOAD = MAX_RECORD - 2 - 1 - TAG_SIZE
RECORD_TYPES = b"DHEARB"
FLAG_RETURN = 0x01


def hkdf32(key_material, salt, info):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=salt or None, info=info).derive(
        key_material)


def hmac256(key, message):
    mac = hmac.HMAC(key, hashes.SHA256())
    mac.update(message)
    return mac.finalize()


def nonce(number):
    return bytes(4) + number.to_bytes(8, "big")


class Broken(Exception):
    """A record that does not open: the call is dropped."""


class Sealer:
    def __init__(self, key):
        self.aead = ChaCha20Poly1305(key)
        self.number = 0

    def seal_one(self, kind, payload=b""):
        length = (1 + len(payload) + TAG_SIZE).to_bytes(2, "big")
        sealed = self.aead.encrypt(nonce(self.number), bytes([kind]) + payload, length)
        self.number += 1
        return length + sealed

    def seal(self, kind, payload=b""):
        """Data is cut into records of at most MAX_PAYLOAD bytes; the other types carry none."""
        if kind != ord("D"):
            return self.seal_one(kind)
        return b"".join(self.seal_one(kind, payload[at:at + MAX_PAYLOAD])
                        for at in range(0, len(payload), MAX_PAYLOAD))


class Opener:
    def __init__(self, key):
        self.aead = ChaCha20Poly1305(key)
        self.number = 0
        self.held = b""
        self.broken = False

    def feed(self, data):
        self.held += data

    def next(self):
        """The next (type letter, payload), None while incomplete; raises Broken for good."""
        if self.broken:
            raise Broken()
        if len(self.held) < 2:
            return None
        length = int.from_bytes(self.held[:2], "big")
        if length > MAX_RECORD - 2 or length < 1 + TAG_SIZE:
            self.broken = True
            raise Broken()
        if len(self.held) < 2 + length:
            return None
        try:
            plain = self.aead.decrypt(nonce(self.number), self.held[2:2 + length], self.held[:2])
        except Exception:
            self.broken = True
            raise Broken() from None
        kind, payload = plain[0], plain[1:]
        # Data carries at least a byte; a heartbeat nothing, its count (8 bytes) or its count
        # and a board's digest (16); the other types nothing.
        sizes = {ord("D"): len(payload) > 0, ord("H"): len(payload) in (0, 8, 16)}
        if kind not in RECORD_TYPES or not sizes.get(kind, len(payload) == 0):
            self.broken = True
            raise Broken()
        self.number += 1
        self.held = self.held[2 + length:]
        return chr(kind), payload


def session_keys(key):
    """What a fresh call's SPAKE2 key makes: both confirmation keys, both directions' record
    keys and the return secret."""
    return {name: hkdf32(key, b"", info) for name, info in (
        ("confirm caller", INFO_CONFIRM_CALLER), ("confirm answerer", INFO_CONFIRM_ANSWERER),
        ("caller to answerer", INFO_CALLER_TO_ANSWERER),
        ("answerer to caller", INFO_ANSWERER_TO_CALLER), ("return", INFO_RETURN))}


def return_keys(secret, caller_challenge, answerer_challenge):
    salt = caller_challenge + answerer_challenge
    return (hkdf32(secret, salt, INFO_CALLER_TO_ANSWERER),
            hkdf32(secret, salt, INFO_ANSWERER_TO_CALLER))


class Failed(Exception):
    """The call did not get through; the message is the event to report."""


class Peer:
    def __init__(self, connection, timeout):
        self.connection = connection
        self.timeout = timeout
        self.unread = b""
        self.lock = threading.Condition()
        self.events = []
        self.received = b""
        self.expected_up_to = 0
        self.ended = False
        self.closing = False  # this side ended the connection
        self.sealer = None
        self.opener = None
        connection.settimeout(timeout)

    def say(self, line):
        with self.lock:
            self.events.append(line)
            self.lock.notify_all()
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    def read_exactly(self, count):
        while len(self.unread) < count:
            try:
                data = self.connection.recv(65536)
            except socket.timeout:
                raise Failed("timeout handshake") from None
            except OSError:
                data = b""
            if not data:
                raise Failed("drop")
            self.unread += data
        taken, self.unread = self.unread[:count], self.unread[count:]
        return taken

    def send(self, data):
        self.connection.sendall(data)

    # The exchanges: each leaves self.sealer and self.opener set, or raises Failed.

    def dial_fresh(self, code, offer_return):
        flags = FLAG_RETURN if offer_return else 0
        side = SPAKE2_A(code, idA=ID_CALLER, idB=ID_ANSWERER)
        message_a = side.start()
        self.send(SEALED_MARK + bytes([flags]) + message_a)
        mark = self.read_exactly(4)
        if mark == BUSY_MARK:
            raise Failed("busy")
        if mark != SEALED_MARK:
            raise Failed("malformed")
        message_b = self.read_exactly(33)
        their_confirmation = self.read_exactly(32)
        try:
            key = side.finish(message_b)
        except Exception:
            raise Failed("malformed") from None
        keys = session_keys(key)
        transcript = bytes([flags]) + message_a + message_b
        if not same(their_confirmation, hmac256(keys["confirm answerer"], transcript)):
            raise Failed("wrong call code")
        self.send(hmac256(keys["confirm caller"], transcript))
        self.sealer = Sealer(keys["caller to answerer"])
        self.opener = Opener(keys["answerer to caller"])
        self.say("secret " + keys["return"].hex())

    def dial_return(self, secret):
        caller_challenge = os.urandom(32)
        self.send(RETURN_MARK + caller_challenge)
        mark = self.read_exactly(4)
        if mark == BUSY_MARK:
            raise Failed("busy")
        if mark != RETURN_MARK:
            raise Failed("malformed")
        answerer_challenge = self.read_exactly(32)
        their_proof = self.read_exactly(32)
        both = caller_challenge + answerer_challenge
        if not same(their_proof, hmac256(secret, b"answerer" + both)):
            raise Failed("refused")
        self.send(hmac256(secret, b"caller" + both))
        send_key, receive_key = return_keys(secret, caller_challenge, answerer_challenge)
        self.sealer, self.opener = Sealer(send_key), Opener(receive_key)

    def answer(self, code, secret, reply):
        mark = self.read_exactly(4)
        if mark == SEALED_MARK:
            self.answer_fresh(code, reply)
        elif mark == RETURN_MARK:
            self.answer_return(secret, reply)
        else:
            raise Failed("malformed")

    def answer_fresh(self, code, reply):
        flags = self.read_exactly(1)[0]
        message_a = self.read_exactly(33)
        if reply == "busy-now" or code is None:
            self.send(BUSY_MARK)
            raise Failed("busy")
        if flags & ~FLAG_RETURN:
            raise Failed("malformed")
        side = SPAKE2_B(code, idA=ID_CALLER, idB=ID_ANSWERER)
        message_b = side.start()
        try:
            key = side.finish(message_a)
        except Exception:
            raise Failed("malformed") from None
        keys = session_keys(key)
        transcript = bytes([flags]) + message_a + message_b
        self.send(SEALED_MARK + message_b + hmac256(keys["confirm answerer"], transcript))
        try:
            their_confirmation = self.read_exactly(32)
        except Failed:
            raise Failed("wrong call code") from None
        if not same(their_confirmation, hmac256(keys["confirm caller"], transcript)):
            raise Failed("wrong call code")
        self.sealer = Sealer(keys["answerer to caller"])
        self.opener = Opener(keys["caller to answerer"])
        self.say("secret " + keys["return"].hex())
        if reply == "busy":
            self.send(self.sealer.seal(ord("B")))
            raise Failed("busy")
        returnable = reply == "returnable" and flags & FLAG_RETURN
        self.send(self.sealer.seal(ord("R" if returnable else "A")))

    def answer_return(self, secret, reply):
        caller_challenge = self.read_exactly(32)
        if secret is None:
            self.send(BUSY_MARK)
            raise Failed("busy")
        answerer_challenge = os.urandom(32)
        both = caller_challenge + answerer_challenge
        if reply == "over":
            self.send(OVER_MARK + answerer_challenge + hmac256(secret, b"over" + both))
            raise Failed("over")
        self.send(RETURN_MARK + answerer_challenge + hmac256(secret, b"answerer" + both))
        try:
            their_proof = self.read_exactly(32)
        except Failed:
            raise Failed("refused") from None
        if not same(their_proof, hmac256(secret, b"caller" + both)):
            raise Failed("refused")
        receive_key, send_key = return_keys(secret, caller_challenge, answerer_challenge)
        self.sealer, self.opener = Sealer(send_key), Opener(receive_key)

    # After the exchange: the far side's records reported as they come.

    def listen(self):
        self.connection.settimeout(None)
        self.opener.feed(self.unread)
        ending = "drop"
        try:
            while ending == "drop":
                record = self.opener.next()
                if record is None:
                    try:
                        data = self.connection.recv(65536)
                    except OSError:
                        data = b""
                    if not data:
                        break
                    self.opener.feed(data)
                    continue
                kind, payload = record
                if kind == "D":
                    with self.lock:
                        self.received += payload
                    self.say("data " + payload.hex())
                elif kind == "E":
                    ending = "hangup"
                else:
                    self.say({"H": "heartbeat", "A": "accepted", "R": "accepted returnable",
                              "B": "busy"}[kind])
        except Broken:
            ending = "broken"
        if not (self.closing and ending == "drop"):
            self.say(ending)
        with self.lock:
            self.ended = True
            self.lock.notify_all()
        if ending == "broken":
            self.close()

    def close(self):
        self.closing = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def wait_for(self, what, test):
        """Waits until `test()` holds (each test looked at once); False, reported, when the
        time is up or the connection ended first."""
        met = []

        def done():
            if not met and test():
                met.append(True)
            return bool(met) or self.ended
        with self.lock:
            self.lock.wait_for(done, timeout=self.timeout)
        if met:
            return True
        self.say("timeout " + what)
        return False

    def run(self, command):
        """One command; False when the peer is to stop."""
        word, _, rest = command.partition(" ")
        if word == "send":
            self.send(self.sealer.seal(ord("D"), unescape(rest)))
        elif word == "sendhex":
            self.send(self.sealer.seal(ord("D"), bytes.fromhex(rest)))
        elif word == "record":
            kind, _, payload = rest.partition(" ")
            self.send(self.sealer.seal_one(ord(kind), bytes.fromhex(payload)))
        elif word == "raw":
            self.send(bytes.fromhex(rest))
        elif word == "heartbeat":
            self.send(self.sealer.seal(ord("H")))
        elif word == "hangup":
            # Closing from before the E goes out: the far side's end that answers it is no drop.
            self.closing = True
            self.send(self.sealer.seal(ord("E")))
            self.close()
        elif word == "drop":
            self.close()
        elif word == "expect":
            wanted = unescape(rest)

            def found():
                at = self.received.find(wanted, self.expected_up_to)
                if at >= 0:
                    self.expected_up_to = at + len(wanted)
                return at >= 0
            return self.wait_for("expect " + rest, found)
        elif word == "await":
            return self.wait_for("await " + rest, lambda: any(
                event == rest or event.startswith(rest + " ") for event in self.events))
        else:
            raise ValueError("unknown command: " + command)
        return True


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def address(text, default_host):
    host, _, port = text.rpartition(":")
    return host or default_host, int(port)


def main():
    parser = argparse.ArgumentParser(add_help=True)
    role = parser.add_mutually_exclusive_group(required=True)
    role.add_argument("--dial", metavar="HOST:PORT")
    role.add_argument("--answer", metavar="[HOST:]PORT")
    parser.add_argument("--code")
    parser.add_argument("--offer-return", action="store_true")
    parser.add_argument("--return-secret", metavar="HEX")
    parser.add_argument("--reply", default="returnable",
                        choices=("accept", "returnable", "busy", "busy-now", "over"))
    parser.add_argument("--timeout", type=float, default=30.0)
    parser.add_argument("commands", nargs="*")
    options = parser.parse_args()
    code = options.code.encode("ascii") if options.code else None
    secret = bytes.fromhex(options.return_secret) if options.return_secret else None
    if options.dial and (code is None) == (secret is None):
        parser.error("--dial takes one of --code and --return-secret")
    if secret is not None and len(secret) != 32:
        parser.error("--return-secret is 32 bytes")

    if options.dial:
        connection = socket.create_connection(address(options.dial, "127.0.0.1"),
                                              timeout=options.timeout)
    else:
        listener = socket.socket(socket.AF_INET6 if ":" in options.answer.rpartition(":")[0]
                                 else socket.AF_INET)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(address(options.answer, "127.0.0.1"))
        listener.listen(1)
        print("listening", listener.getsockname()[1], flush=True)
        listener.settimeout(options.timeout)
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            print("timeout answer", flush=True)
            return 1
        listener.close()

    peer = Peer(connection, options.timeout)
    try:
        if options.dial and secret is not None:
            peer.dial_return(secret)
        elif options.dial:
            peer.dial_fresh(code, options.offer_return)
        else:
            peer.answer(code, secret, options.reply)
    except Failed as failure:
        peer.say(str(failure))
        peer.close()
        return 1
    peer.say("through")
    listener_thread = threading.Thread(target=peer.listen, daemon=True)
    listener_thread.start()
    commands = options.commands or (line.rstrip("\n") for line in sys.stdin)
    for command in commands:
        if not command:
            continue
        try:
            if not peer.run(command):
                peer.close()
                return 1
        except OSError:
            break  # the far side went: its end is reported by the listener
        if command in ("hangup", "drop"):
            break
    listener_thread.join()
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# The waiting side of a sealed call, written apart from the page over Debian's python3-spake2 and
# python3-cryptography: the caller's bytes on stdin, the answerer's on stdout, and at the end a
# report of what it heard as one JSON line on stderr.
#
#   sealed_answerer.py fresh CODE STATUS RECORDS   (STATUS: A, R or B; the first record)
#   sealed_answerer.py return SECRET_HEX RECORDS
#   sealed_answerer.py busy
# RECORDS: a JSON list of [type, payload as hex], sent after the status record.
import hashlib
import hmac
import json
import os
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from spake2 import SPAKE2_B

SEALED, RETURN, BUSY = b"\x1fRLS", b"\x1fRLT", b"\x1fRLB"
MAX_RECORD = 16 * 1024
TYPES = b"DHEARB"

stdin, stdout = sys.stdin.buffer, sys.stdout.buffer


def report(**what):
    sys.stderr.write(json.dumps(what) + "\n")
    sys.exit(0)


def derive(key, salt, info):
    return HKDF(hashes.SHA256(), 32, salt, info.encode()).derive(key)


def mac(key, message):
    return hmac.new(key, message, hashlib.sha256).digest()


def nonce(count):
    return b"\0" * 4 + count.to_bytes(8, "big")


def seal(key, count, kind, payload):
    head = (1 + len(payload) + 16).to_bytes(2, "big")
    return head + ChaCha20Poly1305(key).encrypt(nonce(count), kind.encode() + payload, head)


def talk(send_key, receive_key, first, records, **known):
    """Sends the records, then opens the caller's until its E, its end or a broken one."""
    out = [first] if first else []
    out += [(kind, bytes.fromhex(payload)) for kind, payload in records]
    stdout.write(b"".join(seal(send_key, n, kind, payload) for n, (kind, payload) in enumerate(out)))
    stdout.flush()
    heard, count = [], 0
    while True:
        head = stdin.read(2)
        if len(head) < 2:
            report(heard=heard, end="eof", **known)
        length = int.from_bytes(head, "big")
        body = stdin.read(length) if 17 <= length <= MAX_RECORD - 2 else b""
        try:
            if len(body) != length or not body:
                raise ValueError("a short record")
            plain = ChaCha20Poly1305(receive_key).decrypt(nonce(count), body, head)
        except Exception:
            report(heard=heard, end="broken", **known)
        count += 1
        kind, payload = plain[:1], plain[1:]
        if kind not in TYPES or len(kind) != 1 or (kind == b"D") != bool(payload):
            report(heard=heard, end="broken", **known)
        if kind == b"E":
            report(heard=heard, end="E", **known)
        heard.append([kind.decode(), payload.hex()])


def fresh(code, status, records):
    greeting = stdin.read(4 + 1 + 33)
    if greeting[:4] != SEALED or len(greeting) != 38:
        report(error="no sealed greeting")
    flags, caller = greeting[4:5], greeting[5:]
    side = SPAKE2_B(code.encode(), idA=b"riverlink caller", idB=b"riverlink answerer")
    mine = side.start()
    key = side.finish(caller)
    transcript = flags + caller + mine
    stdout.write(SEALED + mine + mac(derive(key, None, "riverlink confirm answerer"), transcript))
    stdout.flush()
    told = stdin.read(32)
    if not hmac.compare_digest(told, mac(derive(key, None, "riverlink confirm caller"), transcript)):
        report(confirmed=False, told=len(told))
    talk(derive(key, None, "riverlink answerer to caller"),
         derive(key, None, "riverlink caller to answerer"), (status, b""), records,
         confirmed=True, flags=flags[0], secret=derive(key, None, "riverlink return").hex())


def come_back(secret, records):
    greeting = stdin.read(4 + 32)
    if greeting[:4] != RETURN or len(greeting) != 36:
        report(error="no return greeting")
    challenges = greeting[4:] + os.urandom(32)
    stdout.write(RETURN + challenges[32:] + mac(secret, b"answerer" + challenges))
    stdout.flush()
    if not hmac.compare_digest(stdin.read(32), mac(secret, b"caller" + challenges)):
        report(confirmed=False)
    talk(derive(secret, challenges, "riverlink answerer to caller"),
         derive(secret, challenges, "riverlink caller to answerer"), None, records, confirmed=True)


mode = sys.argv[1]
if mode == "fresh":
    fresh(sys.argv[2], sys.argv[3], json.loads(sys.argv[4]))
elif mode == "return":
    come_back(bytes.fromhex(sys.argv[2]), json.loads(sys.argv[3]))
else:
    stdin.read(4)
    stdout.write(BUSY)
    stdout.flush()
    report(busy=True)

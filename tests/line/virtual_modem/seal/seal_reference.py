#!/usr/bin/python3
"""The other implementation's answers for the sealed call's unit tests (python3-spake2 and
sealed_peer.py's records and keys, on python3-cryptography). One command per run:

  seal_reference.py constants PASSWORD             M, N, the base point, the password's scalar
  seal_reference.py spake2 A|B PASSWORD IDA IDB HEX   this side's message, then the key from
                                                   the other side's message HEX, or "refused"
  seal_reference.py hkdf IKM_HEX SALT_HEX INFO     HKDF-SHA256 to 32 bytes
  seal_reference.py hmac KEY_HEX MESSAGE_HEX       HMAC-SHA256
  seal_reference.py seal KEY_HEX [=]T[:HEX]...     the records, one hex line: data cut into
                                                   records as a sealer cuts it, or with "="
                                                   exactly one record of that type and payload
  seal_reference.py open KEY_HEX HEX               "record T HEX" per record, then "broken" or
                                                   "incomplete"

Each answer is one "name hex" line per value.
"""

import sys

from spake2 import SPAKE2_A, SPAKE2_B
from spake2.ed25519_basic import Base
from spake2.parameters.ed25519 import ParamsEd25519

import sealed_peer


def main(command, *words):
    if command == "constants":
        group = ParamsEd25519.group
        print("M", ParamsEd25519.M.to_bytes().hex())
        print("N", ParamsEd25519.N.to_bytes().hex())
        print("base", Base.to_bytes().hex())
        scalar = group.password_to_scalar(words[0].encode("latin-1"))
        print("scalar", group.scalar_to_bytes(scalar).hex())
    elif command == "spake2":
        side, password, id_a, id_b, inbound = words
        kind = SPAKE2_A if side == "A" else SPAKE2_B
        spake = kind(password.encode("latin-1"), idA=id_a.encode("latin-1"),
                     idB=id_b.encode("latin-1"))
        print("message", spake.start().hex())
        try:
            print("key", spake.finish(bytes.fromhex(inbound)).hex())
        except Exception:
            print("refused")
    elif command == "hkdf":
        ikm, salt, info = words
        print("key", sealed_peer.hkdf32(bytes.fromhex(ikm), bytes.fromhex(salt),
                                        info.encode("latin-1")).hex())
    elif command == "hmac":
        print("mac", sealed_peer.hmac256(bytes.fromhex(words[0]), bytes.fromhex(words[1])).hex())
    elif command == "seal":
        sealer = sealed_peer.Sealer(bytes.fromhex(words[0]))
        stream = b""
        for item in words[1:]:
            exact = item.startswith("=")
            kind, _, payload = item.lstrip("=").partition(":")
            seal = sealer.seal_one if exact else sealer.seal
            stream += seal(ord(kind), bytes.fromhex(payload))
        print("records", stream.hex())
    elif command == "open":
        opener = sealed_peer.Opener(bytes.fromhex(words[0]))
        opener.feed(bytes.fromhex(words[1]))
        try:
            while (record := opener.next()) is not None:
                print("record", record[0], record[1].hex())
            print("incomplete")
        except sealed_peer.Broken:
            print("broken")
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(*sys.argv[1:])

#!/usr/bin/python3
"""sealed_peer.py against itself, both roles: what each end reports of a fresh call, a wrong
code, a busy answer, a return with the right and a wrong secret, and a record tampered with.

  sealed_peer_test.py [unittest options]
"""

import os
import subprocess
import sys
import unittest

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sealed_peer.py")


def call(answerer_options, dialler_options):
    """Runs an answerer on a free loopback port and a dialler to it; both ends' event lines
    (the answerer's after its "listening")."""
    answerer = subprocess.Popen([sys.executable, PEER, "--answer", "0", "--timeout", "20"]
                                + answerer_options, stdout=subprocess.PIPE, text=True)
    try:
        listening = answerer.stdout.readline().split()
        assert listening[0] == "listening", listening
        dialler = subprocess.run([sys.executable, PEER, "--dial", "127.0.0.1:" + listening[1],
                                  "--timeout", "20"] + dialler_options,
                                 stdout=subprocess.PIPE, text=True, timeout=60)
        answered = answerer.communicate(timeout=60)[0]
    finally:
        answerer.kill()
        answerer.wait()
    return answered.splitlines(), dialler.stdout.splitlines()


def data(text):
    return "data " + text.encode().hex()


class SealedPeer(unittest.TestCase):
    def test_fresh_calls(self):
        hello, pong = data("hello"), data("pong")
        cases = [
            # answerer options, dialler options, what each reports after "through"
            (["--code", "K7P4QX", "send hello", "expect pong", "hangup"],
             ["--code", "K7P4QX", "--offer-return", "await accepted returnable", "expect hello",
              "send pong"],
             [pong], ["accepted returnable", hello, "hangup"]),
            (["--code", "K7P4QX", "--reply", "accept", "heartbeat", "drop"],
             ["--code", "K7P4QX", "--offer-return"],
             [], ["accepted", "heartbeat", "drop"]),
            (["--code", "K7P4QX", "drop"], ["--code", "K7P4QX"], [], ["accepted", "drop"]),
        ]
        for answerer_options, dialler_options, answered, dialled in cases:
            with self.subTest(dialler_options):
                answerer, dialler = call(answerer_options, dialler_options)
                self.assertEqual(answerer[0].split()[0], "secret")
                self.assertEqual(answerer[0], dialler[0])  # the same return secret
                self.assertEqual(answerer[1:], ["through"] + answered)
                self.assertEqual(dialler[1:], ["through"] + dialled)

    def test_calls_that_do_not_get_through(self):
        cases = [
            (["--code", "K7P4QX"], ["--code", "K7P4QY"], ["wrong call code"],
             ["wrong call code"]),
            (["--code", "K7P4QX", "--reply", "busy-now"], ["--code", "K7P4QX"], ["busy"],
             ["busy"]),
            (["--code", "K7P4QX", "--reply", "busy"], ["--code", "K7P4QX"], ["busy"],
             ["through", "busy", "drop"]),
            (["--code", "K7P4QX"], ["--return-secret", "11" * 32], ["busy"], ["busy"]),
            (["--return-secret", "11" * 32], ["--return-secret", "12" * 32], ["refused"],
             ["refused"]),
        ]
        for answerer_options, dialler_options, answered, dialled in cases:
            with self.subTest(answerer_options + dialler_options):
                answerer, dialler = call(answerer_options, dialler_options)
                self.assertEqual([line for line in answerer if
                                  not line.startswith("secret")], answered)
                self.assertEqual([line for line in dialler if not line.startswith("secret")],
                                 dialled)

    def test_a_return_takes_fresh_keys_from_the_secret(self):
        secret = "5e" * 32
        answerer, dialler = call(["--return-secret", secret, "expect ping", "send pong"],
                                 ["--return-secret", secret, "send ping", "expect pong",
                                  "hangup"])
        self.assertEqual(answerer, ["through", data("ping"), "hangup"])
        self.assertEqual(dialler, ["through", data("pong")])

    def test_a_tampered_record_breaks_the_call(self):
        answerer, dialler = call(["--code", "K7P4QX"],
                                 ["--code", "K7P4QX", "raw 0013" + "00" * 19, "send never"])
        self.assertEqual(answerer[1:], ["through", "broken"])
        self.assertEqual(dialler[1:3], ["through", "accepted"])


if __name__ == "__main__":
    unittest.main()

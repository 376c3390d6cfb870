// The page's side of a sealed call (docs/sealed_calls.md): SPAKE2 over the call code as
// Debian's python3-spake2 speaks it, the confirmations, the records, and the return of a dropped
// call by its return secret. Pure: bytes in, bytes out; the socket is browser_socket.js's.
import {chacha20poly1305} from '@noble/ciphers/chacha.js';
import {edwards} from '@noble/curves/abstract/edwards.js';
import {hkdf} from '@noble/hashes/hkdf.js';
import {hmac} from '@noble/hashes/hmac.js';
import {sha256} from '@noble/hashes/sha2.js';

// The Ed25519 curve's points (RFC 8032), without the signatures that @noble/curves/ed25519.js
// builds beside them, which would double the page's share of the library.
const Point = edwards({
  p: 2n ** 255n - 19n,
  n: 2n ** 252n + 27742317777372353535851937790883648493n,
  h: 8n,
  a: 2n ** 255n - 20n,
  d: 0x52036cee2b6ffe738cc740797779e89800700a4d4141d8ab75eb4dca135978a3n,
  Gx: 0x216936d3cd6e53fec0a4e231fdd6dc5c692cc7609525a7b2c9562d608f25d51an,
  Gy: 0x6666666666666666666666666666666666666666666666666666666666666658n,
});
const kOrder = Point.Fn.ORDER;
// python3-spake2's M and N: the points its seeds "M" and "N" hash to.
const kM = Point.fromHex('15cfd18e385952982b6a8f8c7854963b58e34388c8e6dae891db756481a02312');
const kN = Point.fromHex('f04f2e7eb734b2a8f8b472eaf9c3c632576ac64aea650b496a8a20ff00e583c3');
const kIdCaller = 'riverlink caller';
const kIdAnswerer = 'riverlink answerer';

const text = (s) => new TextEncoder().encode(s);
const join = (...parts) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
};
const bigFromBytes = (bytes) => bytes.reduce((n, b) => (n << 8n) | BigInt(b), 0n);
const startsWith = (bytes, mark) => mark.every((b, i) => bytes[i] === b);
// Whether a reply too short to tell its mark may still become one (all marks begin 1F 'R' 'L').
const mayBeMark = (bytes) => bytes.every((b, i) => b === kSealedMark[i]);
// A comparison whose time does not tell where the bytes differ.
export function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; ++i) diff |= a[i] ^ b[i];
  return diff === 0;
}
export function randomBytes(n) {
  return globalThis.crypto.getRandomValues(new Uint8Array(n));
}

export const kSealedMark = [0x1f, 0x52, 0x4c, 0x53];  // 1F 'R' 'L' 'S'
export const kReturnMark = [0x1f, 0x52, 0x4c, 0x54];  // 1F 'R' 'L' 'T'
export const kBusyMark = [0x1f, 0x52, 0x4c, 0x42];    // 1F 'R' 'L' 'B'
export const kOverMark = [0x1f, 0x52, 0x4c, 0x4f];    // 1F 'R' 'L' 'O'
const kMessageSize = 33;

// One side of SPAKE2 (side 'A' or 'B'), a fresh secret scalar each time.
export class Spake2 {
  constructor(side, password, secret = randomBytes(64)) {
    this.side = side;
    this.password = text(password);
    // The password's scalar as python3-spake2 makes it: HKDF-SHA256, info "SPAKE2 pw", 48 bytes.
    this.pw = bigFromBytes(hkdf(sha256, this.password, undefined, text('SPAKE2 pw'), 48)) % kOrder;
    // 64 bytes reduced, as python3-spake2 draws it (zero, which that never gives in practice,
    // is no secret at all).
    this.x = bigFromBytes(secret) % kOrder || 1n;
    const mine = side === 'A' ? kM : kN;
    this.outbound = Point.BASE.multiply(this.x).add(mine.multiply(this.pw)).toBytes();
    this.message = join(text(side), this.outbound);
  }

  // The 32-byte key from the other side's message; null for a message that is not the other
  // side's letter and a point of the group.
  finish(inbound) {
    const other = this.side === 'A' ? 'B' : 'A';
    if (inbound.length !== kMessageSize || inbound[0] !== other.charCodeAt(0)) return null;
    const bytes = inbound.subarray(1);
    let point;
    try { point = Point.fromBytes(bytes); } catch (e) { return null; }
    if (point.is0() || !point.isTorsionFree() || sameBytes(point.toBytes(), this.outbound)) {
      return null;
    }
    const theirs = this.side === 'A' ? kN : kM;
    const shared = point.subtract(theirs.multiply(this.pw)).multiply(this.x).toBytes();
    const [xMessage, yMessage] = this.side === 'A' ? [this.outbound, bytes] : [bytes, this.outbound];
    return sha256(join(sha256(this.password), sha256(text(kIdCaller)), sha256(text(kIdAnswerer)),
                       xMessage, yMessage, shared));
  }
}

const derive = (key, salt, info) => hkdf(sha256, key, salt, text(info), 32);

// The types of a record, and the longest a whole one may be.
export const Record = {data: 'D', heartbeat: 'H', hangUp: 'E', accepted: 'A', returnable: 'R', busy: 'B'};
export const kMaxRecord = 16 * 1024;
export const kMaxPayload = kMaxRecord - 2 - 1 - 16;

const nonceOf = (count) => {
  const nonce = new Uint8Array(12);
  new DataView(nonce.buffer).setBigUint64(4, count);
  return nonce;
};

export class RecordSealer {
  constructor(key) { this.key = key; this.count = 0n; }
  // Data longer than a record holds goes in as many as it needs.
  seal(type, payload = new Uint8Array(0)) {
    const pieces = [];
    let at = 0;
    do {
      const piece = payload.subarray(at, at + kMaxPayload);
      at += piece.length;
      const length = 1 + piece.length + 16;
      const head = new Uint8Array([length >> 8, length & 0xff]);
      const body = chacha20poly1305(this.key, nonceOf(this.count++), head)
                       .encrypt(join(text(type), piece));
      pieces.push(head, body);
    } while (at < payload.length);
    return join(...pieces);
  }
}

// Records from the network, in order; once one fails to open, broken for good. What is held is
// read from an offset, so a message of many small records costs no copy for each.
export class RecordOpener {
  constructor(key) {
    this.key = key;
    this.count = 0n;
    this.held = new Uint8Array(0);
    this.at = 0;
    this.broken = false;
  }
  feed(bytes) {
    this.held = join(this.held.subarray(this.at), bytes);
    this.at = 0;
  }
  // The next whole record as {type, payload}; null while none is complete; throws once broken.
  next() {
    const fail = () => {
      this.broken = true;
      this.held = new Uint8Array(0);
      this.at = 0;
      throw new Error('broken record');
    };
    if (this.broken) fail();
    const held = this.held.subarray(this.at);
    if (held.length < 2) return null;
    const length = (held[0] << 8) | held[1];
    if (length < 17 || 2 + length > kMaxRecord) fail();
    if (held.length < 2 + length) return null;
    let plain;
    try {
      plain = chacha20poly1305(this.key, nonceOf(this.count), held.subarray(0, 2))
                  .decrypt(held.subarray(2, 2 + length));
    } catch (e) { fail(); }
    const type = String.fromCharCode(plain[0]);
    const payload = plain.subarray(1);
    const known = Object.values(Record).includes(type);
    // Data carries at least a byte; a heartbeat nothing, its count (8 bytes) or its count and a
    // board's digest (16); the other types nothing.
    const sized = type === Record.data ? payload.length > 0
        : type === Record.heartbeat ? [0, 8, 16].includes(payload.length) : payload.length === 0;
    if (!known || !sized) fail();
    this.count++;
    this.at += 2 + length;
    return {type, payload};
  }
}

function sessionOf(sendKey, receiveKey, returnSecret) {
  return {send: new RecordSealer(sendKey), receive: new RecordOpener(receiveKey), returnSecret};
}

// The dialler of a fresh call. hear() takes the answerer's bytes from the start of its reply
// and says 'incomplete', 'busy', 'wrongCode', 'malformed' or 'through'; once through,
// `confirmation` goes out, `session` is the call's and `used` is how many bytes the reply took.
export class CallerExchange {
  constructor(code, offersReturn) {
    this.flags = new Uint8Array([offersReturn ? 1 : 0]);
    this.spake = new Spake2('A', code);
    this.greeting = join(kSealedMark, this.flags, this.spake.message);
  }
  hear(reply) {
    if (reply.length < 4) return mayBeMark(reply) ? 'incomplete' : 'malformed';
    if (startsWith(reply, kBusyMark)) return 'busy';
    if (!startsWith(reply, kSealedMark)) return 'malformed';
    this.used = 4 + kMessageSize + 32;
    if (reply.length < this.used) return 'incomplete';
    const theirs = reply.slice(4, 4 + kMessageSize);
    const key = this.spake.finish(theirs);
    if (!key) return 'malformed';
    const transcript = join(this.flags, this.spake.message, theirs);
    const told = reply.subarray(4 + kMessageSize, this.used);
    if (!sameBytes(hmac(sha256, derive(key, undefined, 'riverlink confirm answerer'), transcript), told)) {
      return 'wrongCode';
    }
    this.confirmation = hmac(sha256, derive(key, undefined, 'riverlink confirm caller'), transcript);
    this.session = sessionOf(derive(key, undefined, 'riverlink caller to answerer'),
                             derive(key, undefined, 'riverlink answerer to caller'),
                             derive(key, undefined, 'riverlink return'));
    return 'through';
  }
}

// A dropped call dialled again by its return secret. hear() says 'incomplete', 'busy' (nothing
// of that call waits there), 'refused' (the answerer does not hold the secret), 'over' (the
// answerer proved that its player hung up while the call was down) or 'through';
// then `proof` goes out, `session` is the call's and `used` as above.
export class CallerReturn {
  constructor(returnSecret, challenge = randomBytes(32)) {
    this.secret = returnSecret;
    this.challenge = challenge;
    this.greeting = join(kReturnMark, challenge);
  }
  hear(reply) {
    if (reply.length < 4) return mayBeMark(reply) ? 'incomplete' : 'refused';
    if (startsWith(reply, kBusyMark)) return 'busy';
    if (startsWith(reply, kOverMark)) {
      if (reply.length < 4 + 32 + 32) return 'incomplete';
      const both = join(this.challenge, reply.subarray(4, 36));
      const told = reply.subarray(36, 68);
      return sameBytes(hmac(sha256, this.secret, join(text('over'), both)), told) ? 'over' : 'refused';
    }
    if (!startsWith(reply, kReturnMark)) return 'refused';
    this.used = 4 + 32 + 32;
    if (reply.length < this.used) return 'incomplete';
    const both = join(this.challenge, reply.subarray(4, 36));
    const told = reply.subarray(36, this.used);
    if (!sameBytes(hmac(sha256, this.secret, join(text('answerer'), both)), told)) return 'refused';
    this.proof = hmac(sha256, this.secret, join(text('caller'), both));
    this.session = sessionOf(derive(this.secret, both, 'riverlink caller to answerer'),
                             derive(this.secret, both, 'riverlink answerer to caller'), this.secret);
    return 'through';
  }
}

// A name for what a tab keeps of a call, so that no other call finds it.
export function keepingName(address, code) {
  const digest = sha256(text(address + '\n' + code));
  return 'riverlink-return-' + Array.from(digest.subarray(0, 12), (b) => b.toString(16).padStart(2, '0')).join('');
}

// The page's sealed call (the very bundle the page ships) against the independent sealed peer
// (tests/line/virtual_modem/seal/sealed_peer.py, over python3-spake2 and python3-cryptography)
// as the waiting side: the exchange with the right and a wrong code, busy, the return, and
// records changed, replayed or reordered on the way in either direction.
//   node sealed_call_test.mjs BUNDLE SEALED_PEER PYTHON
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import net from 'node:net';
import {afterEach, test} from 'node:test';
import vm from 'node:vm';

const [bundle, sealedPeer, python] = process.argv.slice(2);
vm.runInThisContext(readFileSync(bundle, 'utf8'));
const Sealed = globalThis.RiverlinkSealed;

const text = (s) => new TextEncoder().encode(s);
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const join = (...parts) => new Uint8Array(Buffer.concat(parts.map((p) => Buffer.from(p))));

// The records of a stream, each whole (its length bytes and body); a piece not yet whole is
// left out.
function recordsOf(bytes) {
  const records = [];
  for (let at = 0; at + 2 <= bytes.length;) {
    const end = at + 2 + ((bytes[at] << 8) | bytes[at + 1]);
    if (end > bytes.length) break;
    records.push(bytes.subarray(at, end));
    at = end;
  }
  return records;
}
// What a man in the middle does to a stream of records, from its third record on: what
// arrives is the first two, and the call breaks there.
const kChangedAt = 2;
const changes = {
  none: (records) => records,
  flipped: (records) => records.map((r, i) => (i === kChangedAt ? r.map((b, j) => (j === 5 ? b ^ 1 : b)) : r)),
  replayed: (records) => [...records.slice(0, kChangedAt), records[kChangedAt - 1], ...records.slice(kChangedAt)],
  reordered: (records) => [...records.slice(0, kChangedAt), records[kChangedAt + 1], records[kChangedAt],
                           ...records.slice(kChangedAt + 2)],
};
const tamper = (bytes, change) => join(...changes[change](recordsOf(bytes)));

// Opens what came, in order, until a record does not open.
function openAll(opener, bytes) {
  const opened = [];
  opener.feed(bytes);
  try {
    for (let record; (record = opener.next());) opened.push([record.type, hex(record.payload)]);
  } catch (e) {
    return {opened, broken: true};
  }
  return {opened, broken: false};
}

// The peer waiting on a port of its own, the page's side connected to it: what the peer sends
// is read as it comes, and what it reports (one event a line) at its end.
const peers = [];
afterEach(() => { for (const child of peers.splice(0)) child.kill(); });
async function startPeer(args) {
  const child = spawn(python, [sealedPeer, '--answer', '0', '--timeout', '20', ...args],
                      {stdio: ['ignore', 'pipe', 'inherit']});
  peers.push(child);
  let said = '';
  const ended = new Promise((resolve) => child.on('close', resolve));
  const port = await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      said += chunk;
      const listening = /^listening (\d+)$/m.exec(said);
      if (listening) resolve(+listening[1]);
    });
    child.on('close', () => reject(new Error('the peer ended: ' + said)));
  });
  const socket = net.connect(port, '127.0.0.1');
  socket.on('error', () => {});  // a peer that ended already reads no more
  let out = new Uint8Array(0), waiting = null, closed = false;
  const wake = () => { if (waiting) waiting(); };
  socket.on('data', (chunk) => { out = join(out, chunk); wake(); });
  socket.on('close', () => { closed = true; wake(); });
  return {
    write: (bytes) => socket.write(bytes),
    // Waits until `done(bytesSoFar)` says enough came, or the peer ended the connection.
    async until(done) {
      while (!done(out) && !closed) await new Promise((r) => { waiting = r; });
      waiting = null;
      return out;
    },
    // The page's side ends the connection; the peer's events, one a line, once it is gone.
    async events() {
      socket.end();
      await ended;
      return said.trim().split('\n').filter((line) => !line.startsWith('listening '));
    },
  };
}

const kCode = 'K7P4QX';
const kMessage = hex(text('AQUAMARINE'));
const kMove = hex(new Uint8Array([255, 7, 2, 9, 13]));  // a move's bytes begin with 255
// What the peer sends once through, and what the page sends it.
const kPeerCommands = ['send AQUAMARINE', 'heartbeat', 'sendhex ' + kMove];
const kToPage = [['D', kMessage], ['H', ''], ['D', kMove]];
const kFromPage = [['D', kMove], ['H', ''], ['D', kMessage]];
// The peer's events for kFromPage, as far as `count` records of it.
const heardOf = (count) => kFromPage.slice(0, count).map(([type, payload]) => (type === 'D' ? 'data ' + payload : 'heartbeat'));

// The page's side of the records once through: its confirmation (or proof), then it takes all
// that the peer sends (`count` records) before it sends its own records (changed on the way as
// `toPeer` says) and its hang-up; what it opened of the peer's (changed as `toPage` says).
async function records(peer, exchange, count, toPeer, toPage) {
  peer.write(exchange.confirmation || exchange.proof);
  const all = await peer.until((bytes) => recordsOf(bytes.subarray(exchange.used)).length >= count);
  const mine = kFromPage.map(([type, payload]) => exchange.session.send.seal(type, Buffer.from(payload, 'hex')));
  peer.write(tamper(join(...mine, exchange.session.send.seal('E')), toPeer));
  return openAll(exchange.session.receive, tamper(all.subarray(exchange.used), toPage));
}

const freshCases = [
  {name: 'the right code', toPeer: 'none', toPage: 'none'},
  {name: 'a changed byte on the way to the page', toPeer: 'none', toPage: 'flipped'},
  {name: 'a record replayed to the page', toPeer: 'none', toPage: 'replayed'},
  {name: 'records reordered on the way to the page', toPeer: 'none', toPage: 'reordered'},
  {name: 'a changed byte on the way to the waiting side', toPeer: 'flipped', toPage: 'none'},
  {name: 'a record replayed to the waiting side', toPeer: 'replayed', toPage: 'none'},
  {name: 'records reordered on the way to the waiting side', toPeer: 'reordered', toPage: 'none'},
];
for (const c of freshCases) {
  test(`a fresh call: ${c.name}`, async () => {
    const peer = await startPeer(['--code', kCode, '--reply', 'returnable', ...kPeerCommands]);
    const exchange = new Sealed.CallerExchange(kCode, true);
    peer.write(exchange.greeting);
    const reply = await peer.until((bytes) => exchange.hear(bytes) !== 'incomplete');
    assert.equal(exchange.hear(reply), 'through');
    // The peer's first record: accepted, and the call comes back after a drop (the page
    // offered it).
    const toPage = [['R', ''], ...kToPage];
    const page = await records(peer, exchange, toPage.length, c.toPeer, c.toPage);
    const events = await peer.events();
    assert.deepEqual(events.slice(0, 2), ['secret ' + hex(exchange.session.returnSecret), 'through']);
    if (c.toPage === 'none') {
      assert.deepEqual(page, {opened: toPage, broken: false});
    } else {
      assert.deepEqual(page, {opened: toPage.slice(0, kChangedAt), broken: true});
    }
    if (c.toPeer === 'none') {
      assert.deepEqual(events.slice(2), [...heardOf(kFromPage.length), 'hangup']);
    } else {
      assert.deepEqual(events.slice(2), [...heardOf(kChangedAt), 'broken']);
    }
  });
}

test('a fresh call with a wrong code: the page says so and sends nothing more', async () => {
  const peer = await startPeer(['--code', 'QXK7P4']);
  const exchange = new Sealed.CallerExchange(kCode, false);
  peer.write(exchange.greeting);
  const reply = await peer.until((bytes) => exchange.hear(bytes) !== 'incomplete');
  assert.equal(exchange.hear(reply), 'wrongCode');
  assert.equal(exchange.confirmation, undefined);
  assert.deepEqual(await peer.events(), ['wrong call code']);
});

test('a busy waiting side: no code is tested', async () => {
  const peer = await startPeer(['--code', kCode, '--reply', 'busy-now']);
  const exchange = new Sealed.CallerExchange(kCode, true);
  peer.write(exchange.greeting);
  assert.equal(exchange.hear(await peer.until((bytes) => bytes.length >= 4)), 'busy');
  assert.deepEqual(await peer.events(), ['busy']);
});

const returnCases = [
  {name: 'the right secret', peerHolds: 'same', heard: 'through'},
  {name: 'another secret', peerHolds: 'other', heard: 'refused'},
  {name: 'the right secret, to a call whose far side hung up', peerHolds: 'same', reply: 'over',
   heard: 'over'},
  {name: 'another secret, told the call is over', peerHolds: 'other', reply: 'over',
   heard: 'refused'},
];
for (const c of returnCases) {
  test(`a call that comes back by ${c.name}`, async () => {
    const secret = Sealed.randomBytes(32);
    const held = c.peerHolds === 'same' ? secret : Sealed.randomBytes(32);
    const reply = c.reply ? ['--reply', c.reply] : [];
    const peer = await startPeer(['--return-secret', hex(held), ...reply, ...kPeerCommands]);
    const back = new Sealed.CallerReturn(secret);
    peer.write(back.greeting);
    const heard = await peer.until((bytes) => back.hear(bytes) !== 'incomplete');
    assert.equal(back.hear(heard), c.heard);
    if (c.heard !== 'through') {
      assert.deepEqual(await peer.events(), [c.reply ?? 'refused']);
      return;
    }
    // No record of its own: the records follow at once, under fresh keys numbered from 0.
    const page = await records(peer, back, kToPage.length, 'none', 'none');
    assert.deepEqual(page, {opened: kToPage, broken: false});
    assert.deepEqual(await peer.events(), ['through', ...heardOf(kFromPage.length), 'hangup']);
  });
}

// SPAKE2 alone, each side of it against python3-spake2's other.
const spakeCases = [
  {name: 'the page as side A', side: 'A', theirCode: kCode, same: true},
  {name: 'the page as side B', side: 'B', theirCode: kCode, same: true},
  {name: 'side A, another code', side: 'A', theirCode: 'B2C3D4', same: false},
];
for (const c of spakeCases) {
  test(`SPAKE2: ${c.name}`, () => {
    const mine = new Sealed.Spake2(c.side, kCode);
    const theirs = c.side === 'A' ? 'SPAKE2_B' : 'SPAKE2_A';
    const [message, key] = execFileSync(python, ['-c', `
import sys, spake2
side = spake2.${theirs}(sys.argv[1].encode(), idA=b"riverlink caller", idB=b"riverlink answerer")
message = side.start()
print(message.hex(), side.finish(bytes.fromhex(sys.argv[2])).hex())`, c.theirCode, hex(mine.message)])
        .toString().trim().split(' ');
    const theirMessage = new Uint8Array(Buffer.from(message, 'hex'));
    assert.equal(hex(mine.finish(theirMessage)) === key, c.same);
    // A message of the page's own side, or one that is no point of the group, gives no key.
    assert.equal(new Sealed.Spake2(c.side, kCode).finish(mine.message), null);
    const noPoint = join(theirMessage.subarray(0, 1), new Uint8Array(32).fill(0xff));
    assert.equal(new Sealed.Spake2(c.side, kCode).finish(noPoint), null);
  });
}

test('records: too long, unknown, empty data and one split across messages', () => {
  const key = Sealed.randomBytes(32);
  const long = Sealed.randomBytes(Sealed.kMaxPayload + 10);
  const sealed = new Sealed.RecordSealer(key).seal('D', long);
  assert.equal(recordsOf(sealed).length, 2, 'data beyond one record goes in two');
  const opener = new Sealed.RecordOpener(key);
  const halves = [sealed.subarray(0, 1000), sealed.subarray(1000)];
  const first = openAll(opener, halves[0]);
  const rest = openAll(opener, halves[1]);
  assert.deepEqual([first.opened.length, rest.opened.length, rest.broken], [0, 2, false]);
  assert.equal(rest.opened.map(([, payload]) => payload).join(''), hex(long));
  const broken = [
    ['a length past the limit', new Uint8Array([0x40, 0x00])],
    ['an unknown type', new Sealed.RecordSealer(key).seal('X')],
    ['data without bytes', new Sealed.RecordSealer(key).seal('D')],
    ['a heartbeat with bytes', new Sealed.RecordSealer(key).seal('H', text('x'))],
    ['a heartbeat longer than its counts', new Sealed.RecordSealer(key).seal('H', new Uint8Array(17))],
    ['another key', new Sealed.RecordSealer(Sealed.randomBytes(32)).seal('H')],
  ];
  for (const [name, bytes] of broken) {
    assert.deepEqual(openAll(new Sealed.RecordOpener(key), bytes), {opened: [], broken: true}, name);
  }
  // A heartbeat carries nothing, its count, or its count and a board's digest.
  for (const size of [0, 8, 16]) {
    const beat = new Sealed.RecordSealer(key).seal('H', new Uint8Array(size).fill(7));
    assert.deepEqual(openAll(new Sealed.RecordOpener(key), beat),
                     {opened: [['H', '07'.repeat(size)]], broken: false}, 'a heartbeat of ' + size);
  }
});

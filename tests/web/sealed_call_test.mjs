// The page's sealed call (the very bundle the page ships) against a waiting side written apart
// from it over python3-spake2 and python3-cryptography (sealed_answerer.py): the exchange with
// the right and a wrong code, busy, the return, and records changed, replayed or reordered on
// the way in either direction.
//   node sealed_call_test.mjs BUNDLE ANSWERER PYTHON
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {afterEach, test} from 'node:test';
import vm from 'node:vm';

const [bundle, answerer, python] = process.argv.slice(2);
vm.runInThisContext(readFileSync(bundle, 'utf8'));
const Sealed = globalThis.RiverlinkSealed;

const text = (s) => new TextEncoder().encode(s);
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const join = (...parts) => new Uint8Array(Buffer.concat(parts.map((p) => Buffer.from(p))));

// The records of a stream, each whole (its length bytes and body).
function recordsOf(bytes) {
  const records = [];
  for (let at = 0; at < bytes.length;) {
    const end = at + 2 + ((bytes[at] << 8) | bytes[at + 1]);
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

// The answerer as a process; its output read as it comes, its report at its end. One that a
// failed case left waiting is ended with it.
const answerers = [];
afterEach(() => { for (const child of answerers.splice(0)) child.kill(); });
function startAnswerer(args) {
  const child = spawn(python, [answerer, ...args], {stdio: ['pipe', 'pipe', 'pipe']});
  answerers.push(child);
  let out = new Uint8Array(0), err = '', waiting = null;
  child.stdout.on('data', (chunk) => { out = join(out, chunk); if (waiting) waiting(); });
  child.stderr.on('data', (chunk) => { err += chunk; });
  child.stdin.on('error', () => {});  // an answerer that ended already reads no more
  const ended = new Promise((resolve) => child.on('close', () => {
    if (waiting) waiting();
    resolve();
  }));
  return {
    write: (bytes) => child.stdin.write(bytes),
    end: () => child.stdin.end(),
    // Waits until `done(bytesSoFar)` says enough came, or the answerer ended.
    async until(done) {
      while (!done(out) && child.exitCode === null) await new Promise((r) => { waiting = r; });
      waiting = null;
      return out;
    },
    async report() {
      child.stdin.end();
      await ended;
      const last = err.trim().split('\n').pop();
      try { return JSON.parse(last); } catch (e) { throw new Error('the answerer said: ' + err); }
    },
  };
}

const kCode = 'K7P4QX';
const kMessage = hex(text('AQUAMARINE'));
const kMove = hex(new Uint8Array([255, 7, 2, 9, 13]));  // a move's bytes begin with 255
const kToPage = [['D', kMessage], ['H', ''], ['D', kMove]];
const kFromPage = [['D', kMove], ['H', ''], ['D', kMessage]];

// The page's side of the records once through: it sends its records (changed on the way as
// `toAnswerer` says) and its hang-up, then opens what the answerer sent (changed as `toPage`).
async function records(peer, exchange, toAnswerer, toPage) {
  const mine = kFromPage.map(([type, payload]) => exchange.session.send.seal(type, Buffer.from(payload, 'hex')));
  peer.write(join(exchange.confirmation || exchange.proof,
                  tamper(join(...mine, exchange.session.send.seal('E')), toAnswerer)));
  peer.end();
  const all = await peer.until(() => false);
  return openAll(exchange.session.receive, tamper(all.subarray(exchange.used), toPage));
}

const freshCases = [
  {name: 'the right code', toAnswerer: 'none', toPage: 'none'},
  {name: 'a changed byte on the way to the page', toAnswerer: 'none', toPage: 'flipped'},
  {name: 'a record replayed to the page', toAnswerer: 'none', toPage: 'replayed'},
  {name: 'records reordered on the way to the page', toAnswerer: 'none', toPage: 'reordered'},
  {name: 'a changed byte on the way to the answerer', toAnswerer: 'flipped', toPage: 'none'},
  {name: 'a record replayed to the answerer', toAnswerer: 'replayed', toPage: 'none'},
  {name: 'records reordered on the way to the answerer', toAnswerer: 'reordered', toPage: 'none'},
];

for (const c of freshCases) {
  test(`a fresh call: ${c.name}`, async () => {
    const peer = startAnswerer(['fresh', kCode, 'R', JSON.stringify(kToPage)]);
    const exchange = new Sealed.CallerExchange(kCode, true);
    peer.write(exchange.greeting);
    await peer.until((bytes) => exchange.hear(bytes) !== 'incomplete');
    assert.equal(exchange.hear(await peer.until(() => true)), 'through');
    const page = await records(peer, exchange, c.toAnswerer, c.toPage);
    const report = await peer.report();
    assert.equal(report.confirmed, true);
    assert.equal(report.flags, 1, 'the page offers a call that comes back');
    assert.equal(report.secret, hex(exchange.session.returnSecret));
    // The answerer's first record: accepted, and the call comes back after a drop.
    const toPage = [['R', ''], ...kToPage];
    if (c.toPage === 'none') {
      assert.deepEqual(page, {opened: toPage, broken: false});
    } else {
      assert.deepEqual(page, {opened: toPage.slice(0, kChangedAt), broken: true});
    }
    if (c.toAnswerer === 'none') {
      assert.deepEqual([report.heard, report.end], [kFromPage, 'E']);
    } else {
      assert.deepEqual([report.heard, report.end], [kFromPage.slice(0, kChangedAt), 'broken']);
    }
  });
}

test('a fresh call with a wrong code: the page says so and sends nothing more', async () => {
  const peer = startAnswerer(['fresh', 'B2C3D4', 'A', '[]']);
  const exchange = new Sealed.CallerExchange(kCode, false);
  peer.write(exchange.greeting);
  const reply = await peer.until((bytes) => exchange.hear(bytes) !== 'incomplete');
  assert.equal(exchange.hear(reply), 'wrongCode');
  assert.equal(exchange.confirmation, undefined);
  assert.deepEqual(await peer.report(), {confirmed: false, told: 0});
});

test('a busy answerer: no code is tested', async () => {
  const peer = startAnswerer(['busy']);
  const exchange = new Sealed.CallerExchange(kCode, true);
  peer.write(exchange.greeting);
  assert.equal(exchange.hear(await peer.until((bytes) => bytes.length >= 4)), 'busy');
  await peer.report();
});

const returnCases = [
  {name: 'the right secret', answererHolds: 'same', heard: 'through'},
  {name: 'another secret', answererHolds: 'other', heard: 'refused'},
];
for (const c of returnCases) {
  test(`a call that comes back by ${c.name}`, async () => {
    const secret = Sealed.randomBytes(32);
    const held = c.answererHolds === 'same' ? secret : Sealed.randomBytes(32);
    const peer = startAnswerer(['return', hex(held), JSON.stringify(kToPage)]);
    const back = new Sealed.CallerReturn(secret);
    peer.write(back.greeting);
    const reply = await peer.until((bytes) => back.hear(bytes) !== 'incomplete');
    assert.equal(back.hear(reply), c.heard);
    if (c.heard !== 'through') {
      assert.deepEqual(await peer.report(), {confirmed: false});
      return;
    }
    // Fresh keys, numbered from 0 again.
    assert.deepEqual(await records(peer, back, 'none', 'none'), {opened: kToPage, broken: false});
    assert.deepEqual(await peer.report(), {confirmed: true, heard: kFromPage, end: 'E'});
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
    ['another key', new Sealed.RecordSealer(Sealed.randomBytes(32)).seal('H')],
  ];
  for (const [name, bytes] of broken) {
    assert.deepEqual(openAll(new Sealed.RecordOpener(key), bytes), {opened: [], broken: true}, name);
  }
});

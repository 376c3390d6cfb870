// An independent WebSocket client (the ws package) calls riverlink-modem's answer port the way
// the web page does, with riverlink-modem's pseudo-terminal as the serial side: the page is
// served; while a call code is asked, a plain call is refused, with the code in its path too
// (only a sealed call tests the code); with no code asked (S60=0), the plain call rings and
// connects, all 256 byte values cross each way, and the client's close drops the carrier.
//   node call_test.mjs PATH_TO_RIVERLINK_MODEM
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import net from 'node:net';

// Installed by ./test (npm ci --prefix tests/websocket); without it the test is skipped.
let WebSocket;
try {
  ({ WebSocket } = await import('ws'));
} catch {
  console.error('the ws package is not installed: npm ci --prefix tests/websocket');
  process.exit(77);
}

const modemProgram = process.argv[2];
if (!modemProgram) {
  console.error('usage: node call_test.mjs PATH_TO_RIVERLINK_MODEM');
  process.exit(2);
}

function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exitCode = 1;
  throw new Error(message);
}

// A TCP port nobody holds on any address at the moment of asking: asked for on every address,
// IPv6 and IPv4, as the modem listens, so that a port some socket holds on another loopback
// address (a call from 127.0.0.17 that has just ended, say) is never offered.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '::', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms);
    }),
  ]);
}

const allBytes = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'riverlink-ws-'));
let modem;
let terminal;

// The serial side: bytes gathered from the pseudo-terminal, and waits for what should come.
const serial = {
  bytes: Buffer.alloc(0),
  waiters: [],
  feed(chunk) {
    this.bytes = Buffer.concat([this.bytes, chunk]);
    this.waiters = this.waiters.filter((w) => !w());
  },
  until(test, what) {
    return withTimeout(
      new Promise((resolve) => {
        const check = () => (test(this.bytes) ? (resolve(), true) : false);
        if (!check()) this.waiters.push(check);
      }),
      10000,
      what,
    );
  },
  take() {
    const taken = this.bytes;
    this.bytes = Buffer.alloc(0);
    return taken;
  },
};

// riverlink-modem answering on a free port: its pseudo-terminal opened, ATS0=1 taken. A port
// that another program took between the asking and the modem's listening gives ERROR; another
// port is then tried, and the retry said.
async function startAnsweringModem() {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    modem = spawn(modemProgram, ['--port', String(port), '--dir', home], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: home },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const ptyPath = await withTimeout(
      new Promise((resolve, reject) => {
        let out = '';
        modem.stdout.on('data', (chunk) => {
          out += chunk;
          if (out.includes('\n')) resolve(out.split('\n')[0].trim());
        });
        modem.on('exit', (code) => reject(new Error(`riverlink-modem ended early (${code})`)));
      }),
      30000,
      'the pseudo-terminal path',
    );
    execFileSync('stty', ['-F', ptyPath, 'raw', '-echo']);
    const fd = fs.openSync(ptyPath, fs.constants.O_RDWR | fs.constants.O_NOCTTY);
    terminal = fd;
    // A read loop off the event loop's back: the pty is read in small blocking reads on a stream.
    const stream = fs.createReadStream(null, { fd, autoClose: false, highWaterMark: 4096 });
    stream.on('data', (chunk) => serial.feed(chunk));
    stream.on('error', () => {});  // the pseudo-terminal goes when riverlink-modem ends
    const write = (bytes) => fs.writeSync(fd, Buffer.from(bytes));

    write('ATE0S0=1\r');
    await serial.until((b) => b.includes('OK\r\n') || b.includes('ERROR\r\n'), 'OK to ATS0=1');
    const answer = serial.take().toString('latin1');
    if (answer.includes('OK\r\n')) return { port, write };
    if (attempt === 3) fail(`ATS0=1 gave ${JSON.stringify(answer)} on three ports`);
    // Who has the port, for the log.
    const holders = execFileSync('ss', ['-tanpH', `( sport = :${port} )`]).toString();
    console.error(`[ RETRY    ] port ${port} was taken before the modem listened; another\n${holders}`);
    stream.destroy();
    modem.removeAllListeners('exit');
    modem.kill('SIGTERM');
    await new Promise((resolve) => modem.once('exit', resolve));
    try {
      fs.closeSync(fd);
    } catch {}  // the stream may have closed it already
    terminal = undefined;
  }
}

// Bytes as a failure message shows them.
const shown = (bytes) => `${bytes.length} bytes: ${bytes.toString('hex')}`;

async function main() {
  const { port, write } = await startAnsweringModem();
  // The wait's call code, as ATI8 tells it with the address to give.
  write('ATI8\r');
  await serial.until((b) => b.includes('OK\r\n'), 'the answer to ATI8');
  const report = serial.take().toString('latin1');
  const told = report.match(/:\d+\/([A-Z0-9]{6})/);
  if (!told) fail(`ATI8 told no call code: ${JSON.stringify(report)}`);
  const code = told[1];

  // The page itself, or the page that says how to get it.
  const page = await fetch(`http://127.0.0.1:${port}/${code}`);
  if (page.status !== 200) fail(`GET /${code} gave ${page.status}`);
  if (!page.headers.get('content-type').startsWith('text/html')) fail(`GET /${code} is not HTML`);
  await page.text();
  const stranger = await fetch(`http://127.0.0.1:${port}/phonebook.txt`);
  if (stranger.status !== 404) fail(`GET /phonebook.txt gave ${stranger.status}`);
  await stranger.text();
  if (serial.bytes.length) fail(`the browser's requests reached the serial side: ${serial.bytes}`);

  // Without the code no page gets through, not even the one this port served.
  const origin = `http://127.0.0.1:${port}`;
  const refused = await new Promise((resolve) => {
    const without = new WebSocket(`ws://127.0.0.1:${port}/call`, { origin });
    without.on('open', () => resolve('open'));
    without.on('unexpected-response', (request, response) => resolve(response.statusCode));
    without.on('error', () => resolve('error'));
  });
  if (refused !== 403) fail(`a call without the code gave ${refused}`);
  if (serial.bytes.length) fail(`a call without the code reached the serial side: ${serial.bytes}`);
  const inThePath = await new Promise((resolve) => {
    const plain = new WebSocket(`ws://127.0.0.1:${port}/call/${code}`, { origin });
    plain.on('open', () => resolve('open'));
    plain.on('unexpected-response', (request, response) => resolve(response.statusCode));
    plain.on('error', () => resolve('error'));
  });
  if (inThePath !== 403) fail(`a plain call with the code in its path gave ${inThePath}`);
  if (serial.bytes.length) fail(`a plain call with the code reached the serial side: ${serial.bytes}`);

  // A wait with no code: the plain call of the page this port served.
  write('ATS0=0\r');
  await serial.until((b) => b.includes('OK\r\n'), 'OK to ATS0=0');
  serial.take();
  write('ATS60=0S0=1\r');
  await serial.until((b) => b.includes('OK\r\n'), 'OK to ATS60=0S0=1');
  serial.take();
  const socket = new WebSocket(`ws://127.0.0.1:${port}/call`, { origin });
  socket.binaryType = 'nodebuffer';
  let fromModem = Buffer.alloc(0);
  let closed = false;
  socket.on('message', (data) => {
    fromModem = Buffer.concat([fromModem, data]);
  });
  socket.on('close', () => {
    closed = true;
  });
  await withTimeout(new Promise((resolve, reject) => {
    socket.on('open', resolve);
    socket.on('error', reject);
  }), 10000, 'the WebSocket to open');
  await serial.until((b) => b.includes('CONNECT 2400\r\n'), 'RING and CONNECT');
  const rings = serial.take().toString('latin1');
  if (!/RING\r\n\r\nCONNECT 2400\r\n$/.test(rings)) fail(`the answer was ${JSON.stringify(rings)}`);

  socket.send(allBytes);  // one binary message of every byte value
  await serial.until((b) => b.length >= 256, 'the 256 bytes at the serial side');
  const atSerial = serial.take();
  if (!atSerial.equals(allBytes)) fail(`the bytes to the serial side differ: ${shown(atSerial)}`);

  write(allBytes);
  await withTimeout(new Promise((resolve) => {
    const poll = setInterval(() => {
      if (fromModem.length >= 256) {
        clearInterval(poll);
        resolve();
      }
    }, 5);
  }), 10000, 'the 256 bytes at the client');
  if (!fromModem.equals(allBytes)) fail(`the bytes to the client differ: ${shown(fromModem)}`);

  socket.close(1000, 'bye');
  await serial.until((b) => b.includes('NO CARRIER'), 'NO CARRIER after the close');
  await withTimeout(new Promise((resolve) => {
    if (closed) resolve();
    socket.on('close', resolve);
  }), 10000, 'the closing handshake');
  console.log('ok: page served, call connected, 256 byte values each way, close ended the call');
}

try {
  await main();
} catch (error) {
  if (!process.exitCode) console.error(`FAIL: ${error.message}`);
  process.exitCode = 1;
} finally {
  if (modem && modem.exitCode === null) modem.kill('SIGTERM');
  if (terminal !== undefined) {
    try {
      fs.closeSync(terminal);
    } catch {}
  }
  fs.rmSync(home, { recursive: true, force: true });
  setTimeout(() => process.exit(), 200).unref();
}

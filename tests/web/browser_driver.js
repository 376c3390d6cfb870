// Plays the page in Debian's chromium for a test: one command a line on standard input, one
// answer a line on standard output ("ok ..." or "error ..."). It also serves the page; with
// --relay HOST:PORT its /call WebSocket is joined to that TCP port (a waiting desktop
// Riverlink's modem), each data byte a line byte, as the desktop's own listener would do it;
// with --from HOST:PORT the page is loaded from a waiting desktop Riverlink itself, which
// serves it and takes its call.
//   node browser_driver.js PAGE_DIR [--relay HOST:PORT | --from HOST:PORT]
// Commands: open [phone] [URL] | landscape | reload | freeze | thaw | shot PATH | view PATH | key NAME | type TEXT |
//   mouse down|up|move X Y | touch start|move|end|cancel X Y | button KEY | buttons |
//   field WORD... (typed into the touch screen's text field; _ is a space, <Backspace>, <Enter>) |
//   dialogs (the questions the page asked) | carry | loupe PATH | stats | location (its path and
//   fragment) | quit
// X and Y are pixels of the 640 x 480 screen; shot is the program's own F12 picture.
'use strict';
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const readline = require('readline');
const {launchBrowser} = require('./lib/browser');
const {startPageServer} = require('./lib/page_server');
const {watchPage} = require('./lib/page_watch');

const pageDir = process.argv[2];
const relayAt = process.argv.indexOf('--relay') > 0 ? process.argv[process.argv.indexOf('--relay') + 1] : null;
const fromAt = process.argv.indexOf('--from') > 0 ? process.argv[process.argv.indexOf('--from') + 1] : null;
const calls = {opened: 0, closed: 0, fromPage: []};

function relay(ws) {
  calls.opened++;
  const [host, port] = relayAt.split(':');
  const tcp = net.connect(Number(port), host);
  tcp.setNoDelay(true);
  ws.on('message', (data) => {
    calls.fromPage.push(...data);
    tcp.write(data);
  });
  tcp.on('data', (data) => ws.send(data, {binary: true}));
  ws.on('close', () => { calls.closed++; tcp.end(); });
  tcp.on('close', () => ws.close());
  tcp.on('error', () => ws.close());
  ws.on('error', () => tcp.destroy());
}

async function main() {
  const served = fromAt ? {close: () => {}}
    : await startPageServer(pageDir, relayAt ? relay : (ws) => { calls.opened++; ws.close(); });
  const url = fromAt ? `http://${fromAt}/` : `http://127.0.0.1:${served.port}/`;
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'riverlink-downloads-'));
  const browser = await launchBrowser();
  let page = null;
  let touchId = 0;
  let finger = null;  // where the finger touches, while it does
  let input = null;  // one DevTools session for the touches: a touch is one session's
  let lifecycle = null;  // the DevTools session that freezes the page
  const dialogs = [];  // the questions the page asked, such as before leaving a call

  async function firstFrame() {
    await page.waitForFunction(() => window.riverlinkStats && window.riverlinkStats.frames > 0,
                               {timeout: 20000});
  }
  // The page from the stand-in server, or from `at`: a waiting desktop Riverlink's own port.
  async function open(phone, at) {
    page = await browser.newPage();
    lifecycle = null;
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    page.on('pageerror', (e) => process.stderr.write(`page error: ${e.message}\n`));
    // The player says yes to leaving; the test sees that the page asked.
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.type());
      dialog.accept().catch(() => {});
    });
    if (phone) {
      await page.emulate({viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                                     hasTouch: true},
                          userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile'});
    } else {
      await page.setViewport({width: 1300, height: 1040});
    }
    input = await page.createCDPSession();
    await watchPage(page);
    // The tests' short call times reach the page's heartbeat too, through the one hook it has
    // for them, which only a driver like this one can set.
    const divisor = process.env.RIVERLINK_TEST_TIME_DIVISOR;
    if (divisor !== undefined) {
      await page.evaluateOnNewDocument((d) => { window.riverlinkTestTimeDivisor = d; }, divisor);
    }
    await page.goto(at || url);
    await firstFrame();
  }
  // The page point of a screen pixel's centre.
  // Input goes to the visual viewport, which on a phone may be moved or zoomed against the
  // layout the canvas's rectangle is measured in.
  async function at(x, y) {
    const rect = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      const v = window.visualViewport || {offsetLeft: 0, offsetTop: 0, scale: 1};
      return {left: r.left, top: r.top, width: r.width, height: r.height,
              offsetLeft: v.offsetLeft, offsetTop: v.offsetTop, scale: v.scale};
    });
    const clientX = rect.left + (Number(x) + 0.5) * rect.width / 640;
    const clientY = rect.top + (Number(y) + 0.5) * rect.height / 480;
    return {x: (clientX - rect.offsetLeft) * rect.scale, y: (clientY - rect.offsetTop) * rect.scale,
            clientX, clientY};
  }
  async function canvasPng(file) {
    const data = await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
    fs.writeFileSync(file, Buffer.from(data.split(',')[1], 'base64'));
  }
  // F12 is given again when no picture comes of it within a few seconds: a busy machine may
  // hold the download back, and a key given while the page reloads reaches no program.
  async function shot(file) {
    for (let attempt = 0; attempt < 3; attempt++) {
      if (attempt > 0) process.stderr.write('[ RETRY    ] F12 gave no picture within 4 s; given again\n');
      for (const old of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, old), {force: true});
      await page.keyboard.press('F12');
      for (let end = Date.now() + 4000; Date.now() < end;) {
        const done = fs.readdirSync(downloads).filter((n) => n.endsWith('.png'));
        if (done.length) {
          fs.renameSync(path.join(downloads, done[0]), file);
          return;
        }
        await new Promise((r) => setTimeout(r, 20));
      }
    }
    throw new Error('F12 gave no download');
  }
  async function touch(kind, x, y) {
    const type = {start: 'touchStart', move: 'touchMove', end: 'touchEnd', cancel: 'touchCancel'}[kind];
    const lifted = kind === 'end' || kind === 'cancel';
    if (kind === 'start') touchId++;
    const point = await at(x, y);
    finger = lifted ? null : point;
    await input.send('Input.dispatchTouchEvent', {
      type, touchPoints: lifted ? [] : [{x: point.x, y: point.y, id: touchId}]});
  }

  const commands = {
    open: (...words) => open(words.includes('phone'), words.find((w) => w.startsWith('http'))),
    reload: async () => { await page.reload(); await firstFrame(); },
    // The page's lifecycle as a phone that locks its screen has it: frozen, its timers and
    // sockets' events held, until it is active again.
    freeze: async () => {
      lifecycle = lifecycle || await page.createCDPSession();
      await lifecycle.send('Page.setWebLifecycleState', {state: 'frozen'});
    },
    thaw: async () => {
      await lifecycle.send('Page.setWebLifecycleState', {state: 'active'});
      // An unlocked phone shows the page again. The headless browser leaves a thawed page
      // hidden, drawing no frames and taking each input event only after seconds, until it is
      // focused.
      await lifecycle.send('Emulation.setFocusEmulationEnabled', {enabled: true});
    },
    shot: (file) => shot(file),
    view: (file) => canvasPng(file),
    key: (name) => page.keyboard.press(name),
    type: (...words) => page.keyboard.type(words.join(' '), {delay: 20}),
    mouse: async (kind, x, y) => {
      const point = await at(x, y);
      await page.mouse.move(point.x, point.y);
      if (kind === 'down') await page.mouse.down();
      if (kind === 'up') await page.mouse.up();
    },
    touch: (kind, x, y) => touch(kind, x, y),
    button: (key) => page.tap(`#bar button[data-key="${key}"]`),
    // The text field of a touch screen: tapped, then typed into as an on-screen keyboard does,
    // which gives text, not key presses; Backspace and Enter are its keys.
    field: async (...words) => {
      const shown = await page.evaluate(() => document.getElementById('line').offsetParent !== null);
      if (!shown) throw new Error('no text field shows');
      await page.tap('#line');
      for (const word of words) {
        if (word === '<Backspace>' || word === '<Enter>') {
          await page.keyboard.press(word.slice(1, -1));
        } else {
          for (const c of word.replace(/_/g, ' ')) await page.keyboard.sendCharacter(c);
        }
        await new Promise((r) => setTimeout(r, 30));
      }
    },
    // The touch buttons that show, and whether the whole canvas is inside the window.
    buttons: () => page.evaluate(() => {
      const shown = [...document.querySelectorAll('#bar button[data-key]')]
          .filter((b) => b.offsetParent !== null && getComputedStyle(b).visibility === 'visible')
          .map((b) => b.dataset.key);
      const r = document.getElementById('canvas').getBoundingClientRect();
      const bar = document.getElementById('bar').getBoundingClientRect();
      const inside = r.left >= 0 && r.top >= 0 && r.right <= innerWidth && bar.bottom <= innerHeight;
      return JSON.stringify({shown, inside, width: r.width, height: r.height});
    }),
    // The phone turned on its side.
    landscape: async () => {
      await page.setViewport({width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
                              hasTouch: true, isLandscape: true});
      await new Promise((r) => setTimeout(r, 300));
      return commands.buttons();
    },
    // What a carrying finger shows beside it: "none", or the centre of the ring on the landing
    // point as a screen pixel and how far (CSS pixels) the loupe keeps from the fingertip.
    carry: async () => {
      const shown = await page.evaluate(() => {
        const visible = (e) => e && getComputedStyle(e).display !== 'none';
        const loupe = document.getElementById('loupe'), landing = document.getElementById('landing');
        if (!visible(loupe) || !visible(landing)) return null;
        const c = document.getElementById('canvas').getBoundingClientRect();
        const l = loupe.getBoundingClientRect(), m = landing.getBoundingClientRect();
        return {loupe: {left: l.left, top: l.top, right: l.right, bottom: l.bottom},
                landX: Math.round((m.left + m.width / 2 - c.left) * 640 / c.width),
                landY: Math.round((m.top + m.height / 2 - c.top) * 480 / c.height)};
      });
      if (!shown) return 'none';
      if (!finger) throw new Error('a loupe with no finger down');
      const dx = Math.max(shown.loupe.left - finger.clientX, 0, finger.clientX - shown.loupe.right);
      const dy = Math.max(shown.loupe.top - finger.clientY, 0, finger.clientY - shown.loupe.bottom);
      return `${shown.landX} ${shown.landY} ${Math.round(Math.hypot(dx, dy))}`;
    },
    // The loupe's own pixels, one a screen pixel.
    loupe: async (file) => {
      const data = await page.evaluate(() => document.getElementById('loupe').toDataURL('image/png'));
      fs.writeFileSync(file, Buffer.from(data.split(',')[1], 'base64'));
    },
    stats: () => page.evaluate(() => JSON.stringify(window.riverlinkStats)),
    location: () => page.evaluate(() => location.pathname + location.hash),
    dialogs: () => dialogs.join(' '),
    calls: () => JSON.stringify({opened: calls.opened, closed: calls.closed,
                                 lastFromPage: calls.fromPage.slice(-4)}),
    quit: async () => {
      await browser.close();
      served.close();
      fs.rmSync(downloads, {recursive: true, force: true});
      process.stdout.write('ok\n');
      process.exit(0);
    },
  };

  process.stdout.write(`ready ${url}\n`);
  const lines = readline.createInterface({input: process.stdin});
  for await (const line of lines) {
    const [name, ...args] = line.trim().split(' ');
    try {
      if (!commands[name]) throw new Error(`no command ${name}`);
      const answer = await commands[name](...args);
      process.stdout.write(`ok${typeof answer === 'string' ? ' ' + answer : ''}\n`);
    } catch (e) {
      process.stdout.write(`error ${String(e.message || e).replace(/\n/g, ' ')}\n`);
    }
  }
  await commands.quit();
}

main().catch((e) => {
  process.stderr.write(`${e.stack || e}\n`);
  process.exit(1);
});

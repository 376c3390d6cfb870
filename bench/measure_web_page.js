// Measures the page in Debian's chromium on loopback (run inside a network namespace with only
// loopback, as bench/measure_web_page.sh does): the bytes of the first load, the time from the
// start of the load to the first picture, the idle CPU of the tab's renderer on the game screen,
// a key to its frame on the canvas, and a drop in the page to its move bytes at the listener.
// Prints "name|value" lines.
//   node bench/measure_web_page.js PAGE_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const web = path.join(__dirname, '..', 'tests', 'web');
const {launchBrowser} = require(path.join(web, 'lib', 'browser'));
const {startPageServer} = require(path.join(web, 'lib', 'page_server'));
const {watchPage} = require(path.join(web, 'lib', 'page_watch'));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The CPU time (in clock ticks) of the browser's processes: the renderers under it, or with
// `all` every one of them, the browser's own process, its GPU and network processes included.
function rendererTicks(browserPid, all = false) {
  let ticks = 0;
  const add = (pid) => {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ticks += Number(fields[11]) + Number(fields[12]);
  };
  if (all) add(browserPid);
  const children = (pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
    } catch (e) { return []; }
  };
  const walk = (pid) => {
    for (const child of children(pid)) {
      let cmd = '';
      try { cmd = fs.readFileSync(`/proc/${child}/cmdline`, 'utf8'); } catch (e) {}
      try {
        if (all || cmd.includes('--type=renderer')) add(child);
      } catch (e) {}  // gone meanwhile
      walk(child);
    }
  };
  walk(browserPid);
  return ticks;
}

async function main() {
  let dropBytesAt = [];
  const served = await startPageServer(process.argv[2], (ws) => {
    ws.on('message', (data) => {
      for (let i = 0; i < data.length; i++) dropBytesAt.push(performance.timeOrigin + performance.now());
    });
  });
  const url = `http://127.0.0.1:${served.port}/`;
  const browser = await launchBrowser();
  const page = await browser.newPage();
  await page.setViewport({width: 1300, height: 1040});
  await watchPage(page);

  // What the browser costs by itself: its only tab a page with nothing but a canvas.
  const pid = browser.process().pid;
  const hz = 100;  // Linux's clock ticks a second for /proc
  await page.goto('data:text/html,<canvas width=640 height=480></canvas>');
  await sleep(5000);  // the browser's own start-up settles first
  const blankBefore = rendererTicks(pid), blankAllBefore = rendererTicks(pid, true);
  const blankStart = Date.now();
  await sleep(10000);
  const blankSeconds = (Date.now() - blankStart) / 1000;
  const blankUsed = (rendererTicks(pid) - blankBefore) / hz / blankSeconds * 100;
  const blankAll = (rendererTicks(pid, true) - blankAllBefore) / hz / blankSeconds * 100;

  // First loads: a fresh cache each time.
  const loads = [];
  let bytes = 0;
  for (let i = 0; i < 5; i++) {
    const session = await page.createCDPSession();
    await session.send('Network.clearBrowserCache');
    await session.detach();
    served.sent.bytes = 0;
    await page.goto(url);
    await page.waitForFunction(() => window.riverlinkStats && window.riverlinkStats.frames > 0);
    loads.push(await page.evaluate(() => window.riverlinkStats.firstFrame));
    bytes = served.sent.bytes;
  }
  console.log(`first load, compressed|${(bytes / 1024).toFixed(0)} KB`);
  console.log(`page load to first picture (median of 5)|${median(loads).toFixed(0)} ms`);

  // To the game screen: past the opening pictures and the title, PLAY, the first piece set.
  const shotMode = () => page.evaluate(() => {
    const c = document.getElementById('canvas');
    return `${c.width}x${c.height}`;
  });
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press('Space');
    await sleep(150);
    const menu = await page.evaluate(() => document.body.classList.contains('keywait'));
    if (menu && (await shotMode()) === '640x400' && i > 6) break;
  }
  for (const key of ['3', '1', '1', '1']) {
    await page.keyboard.press(key);
    await sleep(600);
    if ((await shotMode()) === '640x480') break;
  }
  await sleep(1500);

  // Idle: nothing happens for 10 s on the game screen.
  const before = rendererTicks(pid), allBefore = rendererTicks(pid, true);
  const start = Date.now();
  await sleep(10000);
  const seconds = (Date.now() - start) / 1000;
  const used = (rendererTicks(pid) - before) / hz / seconds * 100;
  const allUsed = (rendererTicks(pid, true) - allBefore) / hz / seconds * 100;
  console.log(`idle CPU of the tab's renderer on the game screen, 10 s|${used.toFixed(2)} % of a core`);
  console.log(`the same for a page with only a canvas (the browser's own share)|${blankUsed.toFixed(2)} % of a core`);
  console.log(`idle CPU of all the browser's processes on the game screen, 10 s|${allUsed.toFixed(2)} % of a core`);
  console.log(`the same for a page with only a canvas|${blankAll.toFixed(2)} % of a core`);
  console.log(`the game screen's cost over a page with only a canvas, all processes|${(allUsed - blankAll).toFixed(2)} % of a core`);

  // A key to its frame: the arrow keys move the pointer, which the canvas shows.
  await page.evaluate(() => { window.riverlinkStats.keyToFrame = []; });
  for (let i = 0; i < 20; i++) {
    await page.keyboard.press(i % 2 ? 'ArrowLeft' : 'ArrowRight');
    await sleep(120);
  }
  const keyTimes = await page.evaluate(() => window.riverlinkStats.keyToFrame);
  const refresh = await page.evaluate(() => new Promise((resolve) => {
    const times = [];
    const step = (t) => { times.push(t); if (times.length < 30) requestAnimationFrame(step); else resolve((times[29] - times[0]) / 29); };
    requestAnimationFrame(step);
  }));
  console.log(`key to its frame on the canvas, in the page (median, max of ${keyTimes.length})|${median(keyTimes).toFixed(1)} ms (max ${Math.max(...keyTimes).toFixed(1)} ms), display frame ${refresh.toFixed(1)} ms`);

  // A drop in the page to its bytes at the listener: a call to the stand-in listener, then
  // moves by mouse; the drop's two bytes are timed against the mouse-up event in the page.
  await page.reload();
  await page.waitForFunction(() => window.riverlinkStats.frames > 0);
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press('Space');
    await sleep(150);
    const menu = await page.evaluate(() => document.body.classList.contains('keywait'));
    if (menu && (await shotMode()) === '640x400' && i > 6) break;
  }
  await page.keyboard.press('1');
  await sleep(400);
  await page.keyboard.press('1');
  await sleep(400);
  await page.keyboard.press('Enter');
  await sleep(1500);
  for (let i = 0; i < 5 && (await shotMode()) !== '640x480'; i++) {
    await page.keyboard.press('1');
    await sleep(600);
  }
  const rect = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return {left: r.left, top: r.top, width: r.width, height: r.height};
  });
  const at = (x, y) => ({x: rect.left + (x + 0.5) * rect.width / 640, y: rect.top + (y + 0.5) * rect.height / 480});
  const latencies = [], handled = [];
  // A soldier of side one goes forward and back; the grab point is the piece's centre.
  const cells = [[4, 5, 5, 5], [5, 5, 4, 5]];
  for (let i = 0; i < 10; i++) {
    const [fc, fr, tc, tr] = cells[i % 2];
    const from = at(40 * fc + 5, 40 * fr + 5), to = at(40 * tc + 5, 40 * tr + 5);
    await page.mouse.move(from.x, from.y);
    await sleep(100);
    await page.mouse.down();
    await sleep(150);
    await page.mouse.move(to.x, to.y);
    await sleep(100);
    dropBytesAt = [];
    await page.mouse.up();
    await sleep(300);
    const drops = await page.evaluate(() => window.riverlinkStats.mouseUps.splice(0));
    if (dropBytesAt.length >= 2 && drops.length) {
      const [sent, seen] = drops[drops.length - 1];
      latencies.push(dropBytesAt[1] - sent);
      handled.push(dropBytesAt[1] - seen);
    }
  }
  if (latencies.length) {
    console.log(`drop in the page to its move bytes at the listener, loopback (median of ${latencies.length}), from the mouse-up event / from its handling in the page|${median(latencies).toFixed(2)} ms / ${median(handled).toFixed(2)} ms`);
  } else {
    console.log('drop in the page to its move bytes at the listener, loopback|not measured');
  }
  for (const name of ['index.html', 'riverlink.js', 'riverlink.wasm', 'riverlink.data']) {
    const plain = fs.statSync(path.join(process.argv[2], name)).size;
    const gz = fs.statSync(path.join(process.argv[2], name + '.gz')).size;
    console.log(`page file ${name}|${(plain / 1024).toFixed(1)} KB (${(gz / 1024).toFixed(1)} KB compressed)`);
  }
  await browser.close();
  served.close();
}

main().catch((e) => { console.error(e); process.exit(1); });

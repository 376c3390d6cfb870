// Makes the README's pictures of the page: the program's own F12 pictures, and the whole page on
// a phone-sized screen, taken in Debian's
// chromium (run inside a network namespace with only loopback):
//   unshare -rn sh -c 'ip link set lo up && node tests/web/docs_screenshots.js PAGE_DIR docs'
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {launchBrowser} = require('./lib/browser');
const {startPageServer} = require('./lib/page_server');
const {watchPage} = require('./lib/page_watch');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

(async () => {
  const [pageDir, outDir] = process.argv.slice(2);
  const served = await startPageServer(pageDir, (ws) => ws.close());
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'riverlink-docs-'));
  const browser = await launchBrowser();
  const page = await browser.newPage();
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await page.setViewport({width: 1300, height: 1040});
  await watchPage(page);
  await page.goto(`http://127.0.0.1:${served.port}/`);
  await page.waitForFunction(() => window.riverlinkStats && window.riverlinkStats.frames > 0);
  const shot = async (name) => {
    for (const old of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, old));
    await page.keyboard.press('F12');
    for (let i = 0; i < 200; i++) {
      const done = fs.readdirSync(downloads).filter((n) => n.endsWith('.png'));
      if (done.length) return fs.copyFileSync(path.join(downloads, done[0]), path.join(outDir, name));
      await sleep(25);
    }
    throw new Error(`no picture for ${name}`);
  };
  const mode = () => page.evaluate(() => `${document.getElementById('canvas').width}x${document.getElementById('canvas').height}`);
  await sleep(1500);
  await shot('web-opening.png');
  for (let i = 0; i < 40 && !(await page.evaluate(() => document.body.classList.contains('keywait')) && i > 8); i++) {
    await page.keyboard.press('Space');
    await sleep(200);
  }
  // WAIT in the browser: it says why it cannot, on the prompt rows.
  await page.keyboard.press('2');
  await sleep(500);
  await page.keyboard.press('1');
  await sleep(1500);
  await shot('web-wait.png');
  await page.keyboard.press('c');
  await sleep(800);
  // A dial that gets no call says why, as the desktop's DIAL does (nothing listens on 2399).
  await page.keyboard.press('1');
  await sleep(500);
  await page.keyboard.press('1');
  await sleep(500);
  await page.keyboard.type('127.0.0.1:2399', {delay: 30});
  await page.keyboard.press('Enter');
  await sleep(2500);
  await shot('web-dial-refused.png');
  await page.keyboard.press('c');
  await sleep(800);
  await page.keyboard.press('3');
  await sleep(800);
  for (let i = 0; i < 5 && (await mode()) !== '640x480'; i++) {
    await page.keyboard.press('1');
    await sleep(800);
  }
  await sleep(800);
  await shot('web-game.png');
  // A phone playing, upright, worked by taps alone: a page of its own with the phone's settings.
  const phone = await browser.newPage();
  await phone.emulate({viewport: {width: 390, height: 844, deviceScaleFactor: 2, isMobile: true,
                                  hasTouch: true},
                       userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile'});
  await watchPage(phone);
  await phone.goto(`http://127.0.0.1:${served.port}/`);
  await phone.waitForFunction(() => window.riverlinkStats && window.riverlinkStats.frames > 0);
  const phoneMode = () => phone.evaluate(() => `${document.getElementById('canvas').width}x${document.getElementById('canvas').height}`);
  const canvasAt = async (x, y) => phone.evaluate((x, y) => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return {x: r.left + (x + 0.5) * r.width / 640, y: r.top + (y + 0.5) * r.height / 480};
  }, x, y);
  // The opening pictures and the title, each passed with a tap.
  for (let i = 0; i < 40; i++) {
    const centre = await canvasAt(320, 240);
    await phone.touchscreen.tap(centre.x, centre.y);
    await sleep(300);
    if (i > 6 && (await phoneMode()) === '640x400' &&
        await phone.evaluate(() => document.body.classList.contains('keywait'))) break;
  }
  await phone.tap('#bar button[data-key="3"]');
  await sleep(800);
  for (let i = 0; i < 5 && (await phoneMode()) !== '640x480'; i++) {
    await phone.tap('#bar button[data-key="1"]');
    await sleep(800);
  }
  // A soldier forward, by finger.
  const from = await canvasAt(40 * 4 + 5, 40 * 5 + 5), to = await canvasAt(40 * 5 + 5, 40 * 5 + 5);
  await phone.touchscreen.touchStart(from.x, from.y);
  await sleep(200);
  await phone.touchscreen.touchMove(to.x, to.y);
  await sleep(200);
  await phone.touchscreen.touchEnd();
  await sleep(800);
  // TAB: the phone's own keyboard types the message into the field under the board.
  await phone.tap('#bar button[data-key="Tab"]');
  await sleep(600);
  await phone.tap('#line');
  for (const c of 'Your move!') await phone.keyboard.sendCharacter(c);
  await sleep(600);
  await phone.screenshot({path: path.join(outDir, 'web-phone-typing.png')});
  await phone.keyboard.press('Enter');
  await sleep(800);
  await phone.screenshot({path: path.join(outDir, 'web-phone.png')});
  await browser.close();
  served.close();
  fs.rmSync(downloads, {recursive: true, force: true});
})().catch((e) => { console.error(e); process.exit(1); });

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
  await page.keyboard.press('3');
  await sleep(800);
  for (let i = 0; i < 5 && (await mode()) !== '640x480'; i++) {
    await page.keyboard.press('1');
    await sleep(800);
  }
  await sleep(800);
  await shot('web-game.png');
  // The whole page as a phone shows it, upright, with the buttons beneath the screen (the page
  // starts afresh for the phone's settings).
  await page.emulate({viewport: {width: 390, height: 844, deviceScaleFactor: 2, isMobile: true,
                                 hasTouch: true},
                      userAgent: await browser.userAgent()});
  await sleep(1000);
  await page.screenshot({path: path.join(outDir, 'web-phone.png')});
  await browser.close();
  served.close();
  fs.rmSync(downloads, {recursive: true, force: true});
})().catch((e) => { console.error(e); process.exit(1); });

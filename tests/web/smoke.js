'use strict';
const {launchBrowser} = require('./lib/browser');
const {startPageServer} = require('./lib/page_server');
(async () => {
  const served = await startPageServer(process.argv[2], (ws) => {
    console.log('call');
    ws.on('message', (d) => console.log('got', [...d]));
  });
  const browser = await launchBrowser();
  const page = await browser.newPage();
  page.on('console', (m) => console.log('console:', m.text()));
  page.on('pageerror', (e) => console.log('pageerror:', e.message));
  await page.setViewport({width: 1300, height: 1000});
  const t0 = Date.now();
  await page.goto(`http://127.0.0.1:${served.port}/`);
  await page.waitForFunction(() => window.riverlinkStats && window.riverlinkStats.frames > 0, {timeout: 20000});
  console.log('first frame after', Date.now() - t0, 'ms; bytes', served.sent.bytes);
  await new Promise((r) => setTimeout(r, 3000));
  await page.screenshot({path: '/tmp/rl-shot1.png'});
  for (let i = 0; i < 6; i++) { await page.keyboard.press('Enter'); await new Promise((r) => setTimeout(r, 700)); }
  await page.screenshot({path: '/tmp/rl-shot2.png'});
  console.log(await page.evaluate(() => JSON.stringify(window.riverlinkStats)));
  await browser.close();
  served.close();
})().catch((e) => { console.error(e); process.exit(1); });

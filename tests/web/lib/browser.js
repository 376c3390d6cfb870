// Debian's chromium, headless, driven by puppeteer-core: a fresh profile each time, nothing it
// could reach beyond the loopback of the network namespace the test runs in.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch (e) {}
  }
  throw new Error(`${name} is not on PATH`);
}

async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'riverlink-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // Through chromium_bound.sh, so that no browser outlives the program that drives it.
  const browser = await puppeteer.launch({executablePath: path.join(__dirname, 'chromium_bound.sh'),
                                          env: {...process.env, RIVERLINK_CHROMIUM: findOnPath('chromium')},
                                          args, headless: true, userDataDir: profile,
                                          protocolTimeout: 60000});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try { await close(); } finally { fs.rmSync(profile, {recursive: true, force: true}); }
  };
  return browser;
}

module.exports = {launchBrowser, findOnPath};

// The page as Lighthouse sees it in Debian's chromium (run inside a network namespace with only
// loopback): its accessibility and best-practices scores, printed and held to at least 95, and
// whether the browser can install it as an app (a manifest with icons, as a phone needs).
//   node tests/web/page_audit.mjs PAGE_DIR
import {createRequire} from 'node:module';
import lighthouse from 'lighthouse';

const require = createRequire(import.meta.url);
const {launchBrowser} = require('./lib/browser');
const {startPageServer} = require('./lib/page_server');

const kLeast = 95;
const pageDir = process.argv[2];
const served = await startPageServer(pageDir, (ws) => ws.close());
const url = `http://127.0.0.1:${served.port}/`;
const browser = await launchBrowser();
let failed = false;
try {
  const port = Number(new URL(browser.wsEndpoint()).port);
  const result = await lighthouse(url, {port, output: 'json', logLevel: 'error',
                                        onlyCategories: ['accessibility', 'best-practices'],
                                        formFactor: 'mobile', screenEmulation: {mobile: true,
                                        width: 390, height: 844, deviceScaleFactor: 3,
                                        disabled: false}});
  for (const [name, category] of Object.entries(result.lhr.categories)) {
    const score = Math.round(category.score * 100);
    console.log(`${category.title}|${score}`);
    if (score < kLeast) {
      failed = true;
      for (const ref of category.auditRefs) {
        const audit = result.lhr.audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
          console.log(`  ${name}: ${audit.id}: ${audit.title}`);
        }
      }
    }
  }
  // Installable: the browser itself says whether anything stands in the way.
  const page = await browser.newPage();
  await page.goto(url);
  const session = await page.createCDPSession();
  const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
  const {url: manifestUrl, errors} = await session.send('Page.getAppManifest');
  const why = installabilityErrors.map((e) => e.errorId).concat(errors.map((e) => e.message));
  console.log(`installable as an app|${why.length ? 'no: ' + why.join(', ') : 'yes'} (${manifestUrl})`);
  if (why.length) failed = true;
} finally {
  await browser.close();
  served.close();
}
process.exit(failed ? 1 : 0);

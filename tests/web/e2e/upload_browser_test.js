// Browser test of tamba_serve: a form with a file posted to /echo-file
// comes back byte for byte, and the session cookie of /session-new is in
// the browser's cookie store but hidden from page scripts (HttpOnly).
//
//   npm install --prefix tests/web/e2e        (playwright-core)
//   apt-get install chromium                  (Debian's browser)
//   node tests/web/e2e/upload_browser_test.js
//
// TAMBA_SERVE names the server binary (default build/asan/webserver/
// tamba_serve), CHROMIUM the browser (default /usr/bin/chromium). The
// server listens on 127.0.0.1 only and is stopped at the end.
'use strict';

const { spawn } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const top = path.resolve(__dirname, '..', '..', '..');
const serve = process.env.TAMBA_SERVE || path.join(top, 'build', 'asan', 'webserver', 'tamba_serve');
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const port = 18000 + (process.pid % 1000);
const base = `http://127.0.0.1:${port}`;

function check(condition, what) {
  if (!condition) throw new Error('FAILED: ' + what);
  console.log('ok - ' + what);
}

async function waitForServer() {
  for (let i = 0; i < 100; i++) {
    try {
      const answer = await fetch(base + '/upload.htm');
      if (answer.ok) return;
    } catch (e) {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('tamba_serve did not start');
}

async function main() {
  const server = spawn(serve, ['--root', path.join(top, 'tests', 'web', 'root'), '--port', String(port),
                               '--bind', '127.0.0.1', '--timeout', '30'], { stdio: 'ignore' });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumora-e2e-'));
  let browser;
  try {
    await waitForServer();
    browser = await chromium.launch({ executablePath: browserPath, args: ['--no-sandbox'] });
    const page = await browser.newPage();

    // Random bytes, long text lines and a line that looks like a boundary.
    const cases = {
      'random.bin': crypto.randomBytes(300000),
      'lines.txt': Buffer.from(('x'.repeat(1000) + '\r\n').repeat(50) + '--x\r\n' + 'end'),
    };
    for (const [name, bytes] of Object.entries(cases)) {
      const file = path.join(work, name);
      fs.writeFileSync(file, bytes);
      await page.goto(base + '/upload.htm');
      await page.setInputFiles('input[name=f]', file);
      // application/octet-stream comes to the browser as a download.
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#send')]);
      const body = fs.readFileSync(await download.path());
      check(download.url().endsWith('/echo-file?f=f'), `${name}: the answer of /echo-file`);
      check(Buffer.compare(body, bytes) === 0, `${name}: the same ${bytes.length} bytes come back`);
    }

    await page.goto(base + '/session-new');
    const cookies = await page.context().cookies(base);
    const session = cookies.find((c) => /^[0-9]+$/.test(c.name) && /^[0-9a-f]{32}$/.test(c.value));
    check(session !== undefined, 'the session cookie is in the browser\'s store');
    check(session.httpOnly && session.sameSite === 'Strict' && session.path === '/', 'HttpOnly, SameSite=Strict, path /');
    const visible = await page.evaluate(() => document.cookie);
    check(!visible.includes(session.value), 'document.cookie does not show it');
    const checked = await page.goto(base + '/session-check');
    check((await checked.text()) === 'yes', 'the browser\'s next request finds the session');
  } finally {
    if (browser) await browser.close();
    server.kill('SIGTERM');
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().then(() => console.log('all passed'), (e) => {
  console.error(e.message || e);
  process.exit(1);
});

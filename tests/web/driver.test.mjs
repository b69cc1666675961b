// The WebKit driver's one known failure, planted: a session's start that
// never gets an answer. The page's tests must then go on after a restart of
// WebKitWebDriver, or, where the new driver hangs too, fail at once saying
// so, never wait out the HTTP client's five minutes. The stand-in driver
// (stalling_driver.mjs) passes everything else on to the real one.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import v8 from 'node:v8';
import vm from 'node:vm';
import { EngineError, FetchWithin, FreePort, OpenBrowser } from '../../tools/web-driver/browsers.mjs';

const STALLING = path.join(path.dirname(fileURLToPath(import.meta.url)), 'stalling_driver.mjs');
const SESSION_SECONDS = 5;

// A WebKit browser whose driver holds the first STALLS session starts.
async function WithStalls(stalls, body) {
  const folder = mkdtempSync(path.join(tmpdir(), 'quenlith-stall-'));
  const countFile = path.join(folder, 'stalled');
  process.env.STALL_COUNT_FILE = countFile;
  process.env.STALL_SESSIONS = String(stalls);
  const browser = await OpenBrowser('webkit', { webkitDriver: STALLING, sessionSeconds: SESSION_SECONDS });
  try {
    await body(browser, () => readFileSync(countFile, 'utf8').split('\n').filter(Boolean).map(Number));
  } finally {
    await browser.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

function Alive(group) {
  try {
    process.kill(-group, 0);
    return true;
  } catch {
    return false;
  }
}

describe('a WebKit session start that hangs', () => {
  it('is given up after its deadline, the driver restarted, and the page works', async () => {
    await WithStalls(1, async (browser, stalled) => {
      const page = await browser.newPage();
      assert.equal(await page.evalSource('return 6 * 7;', []), 42, 'a script in the page after the restart');
      assert.equal(browser.restarts, 1);
      const groups = stalled();
      assert.equal(groups.length, 1, `the driver was asked for one session it held; it held ${groups.length}`);
      assert.ok(!Alive(groups[0]), `the hung driver's process group ${groups[0]} is still running`);
      await page.close();
    });
  });

  it('fails with what it waited for when the new driver hangs too', async () => {
    await WithStalls(2, async (browser, stalled) => {
      const started = Date.now();
      await assert.rejects(browser.newPage(), (error) => {
        assert.ok(error instanceof EngineError, `an EngineError, not ${error}`);
        assert.match(error.message, /started no session, twice/);
        assert.match(error.message, new RegExp(`POST /session: no answer in ${SESSION_SECONDS} s`));
        return true;
      });
      const seconds = (Date.now() - started) / 1000;
      assert.ok(seconds < 4 * SESSION_SECONDS + 20, `it gave up after ${seconds} s`);
      assert.equal(stalled().length, 2);
    });
  });
});

// Node 18's fetch (Debian 12's) loses a pending request's abort once the
// garbage collector has run: a driver's request that is never answered
// must still end at its deadline.
describe('a request the driver never answers', () => {
  it('ends at its deadline, though the garbage collector runs meanwhile', { timeout: 30000 }, async () => {
    v8.setFlagsFromString('--expose-gc');
    const collect = vm.runInNewContext('gc');
    // Neither keeps the process alive where the wait is never given up.
    const server = http.createServer(() => {}).listen(0, '127.0.0.1').unref();
    await once(server, 'listening');
    const collecting = setInterval(collect, 50).unref();
    const started = Date.now();
    try {
      await assert.rejects(FetchWithin(`http://127.0.0.1:${server.address().port}/session`,
                                       { method: 'POST', body: '{}' }, 1),
                           { name: 'TimeoutError', message: 'no answer in 1 s' });
    } finally {
      clearInterval(collecting);
      server.closeAllConnections();
      server.close();
    }
    const seconds = (Date.now() - started) / 1000;
    assert.ok(seconds < 10, `it ended after ${seconds} s`);
  });
});

// Each server of a suite is a site of its own to the browser, which keeps
// what a site left under its origin, name and port: no port is given twice.
describe('the ports given to the tests\' servers', () => {
  it('are never the same twice in one process, though the system picks them at random', async () => {
    // Some 28,000 to pick from: 3,000 picks at random all apart would be a
    // chance of one in 10^69.
    const ports = [];
    for (let n = 0; n < 3000; ++n) ports.push(await FreePort());
    const twice = ports.filter((port, n) => ports.indexOf(port) !== n);
    assert.deepEqual(twice, [], 'ports given twice');
  });
});

// The installable edition where teachers put it: unpacked from
// quenlith-hosted.zip on a course site beside the course's own pages, at a
// folder or at the site's root, served by Debian's nginx and Apache httpd
// (tests/web/servers.mjs) as course servers are set up: a default charset,
// a site's Content-Security-Policy, no folder index, a folder's address
// without its final "/", a script the server adds, sw.js of the wrong type,
// caching for a year; a new version and a partial one put on the site.
// Each case: what the page shows, whether it is kept for use with no
// network and offered for installing, a press with the site out of reach,
// and the site's other pages as they are, before and after.
//
// Chromium and Firefox (WebKitGTK's driver opens no page a service worker
// can control). Only Chromium tells installability; the site is taken out
// of reach by stopping its server, in both.
//
// Environment (set by ctest):
//   QUENLITH_ENGINE   chromium or firefox
//   QUENLITH_PAGE     the built one-file page: build-web/hosted/ and the zip
//                     stand beside it
//   QUENLITH_MODULE   the page's module; the manifest's icons beside it
//   QUENLITH_SOURCES  the source tree, for a new version built from it
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { OpenBrowser } from '../../tools/web-driver/browsers.mjs';
import { Column } from './known_texts.mjs';
import { Outcome } from './outcome.mjs';
import { HostedTexts } from './page_parts.mjs';
import { Put, Readable, ServerKinds, SiteFolder, StartServer } from './servers.mjs';

const ENGINE = process.env.QUENLITH_ENGINE ?? 'chromium';
const PAGE = path.resolve(process.env.QUENLITH_PAGE ?? 'build-web/quenlith.html');
const MODULE = path.resolve(process.env.QUENLITH_MODULE ?? 'build-web/web/quenlith.wasm');
const SOURCES = path.resolve(process.env.QUENLITH_SOURCES ?? '.');
const HOSTED = path.join(path.dirname(PAGE), 'hosted');
const ZIP = path.join(path.dirname(PAGE), 'quenlith-hosted.zip');
const CAPTION = '数值分析计算之Quenlith演示程序';
const STRICT = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

const Unzip = (zip, folder) => execFileSync('python3', ['-m', 'zipfile', '-e', zip, folder]);

// A page of the course's own, titled by its path.
const OwnPage = (where) => `<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>own ${where}</title>` +
  `</head><body><h1>${where}</h1></body></html>\n`;

// A course site in a new folder, with the edition unpacked from ZIP as a
// teacher unpacks it: LAYOUT 'folder' in the course's folder (as
// /course/quenlith/), with pages beside it, below it and above it; 'root'
// at the site's root; 'renamed' as 'folder' with its page renamed
// quenlith.html beside an index.html of the folder's own. Returns the site's
// folder, the edition's address (a path), and the course's own pages.
function Course(layout, zip = ZIP) {
  const site = SiteFolder();
  const work = mkdtempSync(path.join(tmpdir(), 'quenlith-unzip-'));
  let edition;
  let own;
  if (layout === 'root') {
    Unzip(zip, work);
    cpSync(path.join(work, 'quenlith'), site, { recursive: true });
    edition = '/';
    own = ['/notes.html', '/syllabus/', '/syllabus/week1.html'];
  } else {
    Put(site, 'course/index.html', OwnPage('/course/'));
    Unzip(zip, path.join(site, 'course'));
    edition = '/course/quenlith/';
    own = ['/', '/course/', '/course/quenlith/notes.html', '/course/quenlith/week1/', '/syllabus/'];
    if (layout === 'renamed') {
      renameSync(path.join(site, 'course/quenlith/index.html'), path.join(site, 'course/quenlith/quenlith.html'));
      edition = '/course/quenlith/quenlith.html';
      own.push('/course/quenlith/');
    }
  }
  rmSync(work, { recursive: true, force: true });
  for (const where of own) {
    const file = where.endsWith('/') ? `${where}index.html` : where;
    Put(site, file.slice(1), OwnPage(where));
  }
  Readable(site);
  return { site, edition, own };
}

// A second version of the edition, built from the sources with another
// window title, as a release would be: its folder and its zip.
let newVersion = null;
function NewVersion() {
  if (newVersion) return newVersion;
  const work = mkdtempSync(path.join(tmpdir(), 'quenlith-version-'));
  for (const part of ['web', 'ui', 'tests/engine']) cpSync(path.join(SOURCES, part), path.join(work, part), { recursive: true });
  const form = path.join(work, 'ui/Unit1.ui');
  writeFileSync(form, readFileSync(form, 'utf8').replace(CAPTION, `${CAPTION} 2`));
  const icons = [192, 512].flatMap((n) => ['--icon', `${n}=${path.join(path.dirname(MODULE), `icon-${n}.png`)}`]);
  execFileSync('python3', [path.join(work, 'web/build_page.py'), '--root', work, '--module', MODULE, '--output',
                           path.join(work, 'one.html'), '--hosted', path.join(work, 'hosted'), ...icons,
                           '--zip', path.join(work, 'quenlith-hosted.zip')], { stdio: 'pipe' });
  newVersion = { folder: path.join(work, 'hosted'), zip: path.join(work, 'quenlith-hosted.zip'), work };
  return newVersion;
}

const Memo = (page, i) => page.eval((i) => document.getElementById(`Memo${i}`).value, i);

// Until keeping the page has come to an end: kept (its manifest named) or
// a line saying why not. The line's reason, or null when kept.
async function KeptOrWhy(page) {
  return page.waitFor(() => {
    const note = document.getElementById('OfflineNote');
    if (note) return { reason: note.dataset.reason, text: note.textContent };
    const kept = navigator.serviceWorker?.controller && document.querySelector('link[rel="manifest"]');
    return kept ? { reason: null } : null;
  }, 'the page kept for use with no network, or a line saying why not', 30);
}

async function Press(page) {
  await page.click('Button1');
  for (let i = 1; i <= 6; ++i) assert.deepEqual((await Memo(page, i)).split('\n'), [`x${i}`, ...Column(i)], `x${i}`);
}

// What the browser shows at PATH of the site: a page's title, or the
// network's error (or no end of the navigation, where the site is out of
// reach).
async function Shown(page, site, where) {
  try {
    await page.goto(`${site.url}${where}`, site.child ? 30 : 10);
  } catch (error) {
    return `not reached: ${error.message.split('\n')[0]}`;
  }
  return page.eval(() => document.title);
}

// The course's own pages each show themselves with the site in reach, and,
// out of reach, anything but the edition.
// With no folder index, the course links its folders' pages by name.
async function OwnPagesAsTheyAre(page, server, course, when) {
  for (const where of course.own) {
    const seen = await Shown(page, server, server.options.noIndex && where.endsWith('/') ? `${where}index.html` : where);
    if (server.child) assert.equal(seen, `own ${where}`, `${where}, ${when}`);
    else assert.ok(!seen.includes('Quenlith'), `${where} with the site out of reach, ${when}: ${seen}`);
  }
}

describe(`the installable edition on course sites, in ${ENGINE}`, () => {
  let browser = null;
  before(async () => {
    browser = await OpenBrowser(ENGINE);
    console.log(`# ${ENGINE}: ${browser.version ?? ''}`);
  });
  after(async () => {
    await browser?.close();
  });
  let current = null;
  const Fresh = async (from = browser) => {
    if (current) await current.close().catch(() => {});
    current = await from.newPage();
    return current;
  };
  const texts = () => HostedTexts(HOSTED);

  it('unpacks into a folder of its own, beside a course\'s own index.html', () => {
    const course = SiteFolder();
    Put(course, 'index.html', OwnPage('/course/'));
    Unzip(ZIP, course);
    assert.deepEqual(readdirSync(course).sort(), ['index.html', 'quenlith']);
    assert.equal(readFileSync(path.join(course, 'index.html'), 'utf8'), OwnPage('/course/'));
    assert.deepEqual(readdirSync(path.join(course, 'quenlith')).sort(), readdirSync(HOSTED).sort());
    rmSync(course, { recursive: true, force: true });
  });

  // Each case: the site's layout, the server's options, the address the
  // students are given (relative to the edition's), and what they get:
  // kept, not kept for a reason the page names, or a line in place of the
  // window.
  const CASES = [
    ['in a folder beside the course\'s pages', 'folder', {}, '', 'kept'],
    ['at the site\'s root', 'root', {}, '', 'kept'],
    ['with a default charset', 'folder', { charset: 'ISO-8859-1' }, '', 'kept'],
    [`under the policy ${STRICT}`, 'folder', { policy: STRICT }, '', 'kept'],
    ['with no folder index, linked as index.html', 'folder', { noIndex: true }, 'index.html', 'kept'],
    ['with a script of the server\'s own added', 'folder',
     { inject: '<script src="https://analytics.invalid/a.js"></script><script>window.added = 1;</script>' }, '', 'kept'],
    ['renamed quenlith.html beside the folder\'s own index.html', 'renamed', {}, '', 'kept'],
    ['at the folder\'s address without its final /', 'folder', { noSlash: true }, '..', 'kept'],
    ['with sw.js served as text/plain', 'folder', { workerType: 'text/plain' }, '', { notKept: 'type' }],
    ['under the policy default-src \'self\' alone', 'folder', { policy: "default-src 'self'" }, '', { line: 'wasmPolicy' }],
    ['under a policy that lets no script file run', 'folder', { policy: "default-src 'self'; script-src 'none'" }, '',
     { line: 'notRun' }],
  ];

  for (const kind of ServerKinds) {
    describe(kind, () => {
      for (const [name, layout, options, address, expected] of CASES) {
        it(name, async (t) => {
          const course = Course(layout);
          const server = await StartServer(kind, course.site, options);
          try {
            const page = await Fresh();
            await OwnPagesAsTheyAre(page, server, course, 'before the edition is used');
            const url = address === '..' ? `${server.url}${course.edition.replace(/\/$/, '')}`
              : new URL(address, `${server.url}${course.edition}`).href;
            await page.goto(url);
            const seen = await Outcome(page);
            if (expected.line) {
              assert.equal(seen.window, false, 'the window showed');
              assert.equal(seen.body, texts()[expected.line], 'the line in place of the window');
              await OwnPagesAsTheyAre(page, server, course, 'after');
              return;
            }
            assert.ok(seen.window, `the window: the page shows ${JSON.stringify(seen.body)}`);
            assert.equal(seen.title, CAPTION);
            const kept = await KeptOrWhy(page);
            if (expected.notKept) {
              assert.equal(kept.reason, expected.notKept, `why it was not kept: ${kept.text}`);
              assert.equal(await page.eval(() => document.querySelector('link[rel="manifest"]')), null,
                           'a manifest named, where the page cannot be kept');
              const errors = await page.installabilityErrors();
              if (errors !== null) assert.ok(errors.length > 0, 'offered for installing, where it cannot be kept');
              await Press(page);
              await OwnPagesAsTheyAre(page, server, course, 'after');
              return;
            }
            assert.equal(kept.reason, null, `not kept: ${kept.text}`);
            // The address the page came to (a folder's with its final "/"),
            // as the student's browser keeps it.
            const reached = await page.eval(() => location.href);
            if (address === '..') assert.equal(new URL(reached).pathname, course.edition, 'the address');
            const errors = await InstallabilityErrors(page);
            await t.test('nothing stops its installation', { skip: errors === null ? `${ENGINE} tells no installability` : false },
                         () => assert.deepEqual(errors, []));
            await Press(page);
            // The address the installed app starts at, from the manifest the
            // browser is given.
            const start = await page.eval(async () => {
              const link = document.querySelector('link[rel="manifest"]');
              const manifest = await (await fetch(link.href)).json();
              return new URL(manifest.start_url, link.href).href;
            });
            await OwnPagesAsTheyAre(page, server, course, 'after the edition was used');
            await server.stop();
            for (const where of [reached, start]) {
              await page.goto(where);
              const offline = await Outcome(page);
              assert.ok(offline.window, `${where} with the site out of reach: ${JSON.stringify(offline.body)}`);
              await Press(page);
            }
            await OwnPagesAsTheyAre(page, server, course, 'after the edition was used');
          } finally {
            await server.close();
            rmSync(course.site, { recursive: true, force: true });
          }
        });
      }

      // A file damaged on the site (a flipped bit): the damaged-copy line,
      // and nothing kept.
      for (const [file, what] of [[/^page-.*\.js$/, 'the script'], [/^page-.*\.css$/, 'the style'],
                                  [/^engine-.*\.wasm$/, 'the module'], [/^floor-.*\.js$/, 'the floor script']]) {
        it(`shows the damaged-copy line for ${what} damaged on the site, and keeps nothing`, async () => {
          const course = Course('folder');
          const folder = path.join(course.site, 'course/quenlith');
          const name = readdirSync(folder).find((n) => file.test(n));
          const bytes = readFileSync(path.join(folder, name));
          bytes[Math.floor(bytes.length / 2)] ^= 4;
          Put(course.site, `course/quenlith/${name}`, bytes);
          const server = await StartServer(kind, course.site, {});
          try {
            const page = await Fresh();
            await page.goto(`${server.url}${course.edition}`);
            const seen = await Outcome(page);
            assert.equal(seen.window, false, `the window showed with ${name} damaged`);
            assert.equal(seen.body, texts().damaged);
            assert.deepEqual(await page.eval(async () => [await caches.keys(),
              (await navigator.serviceWorker.getRegistrations()).length]), [[], 0], 'kept');
          } finally {
            await server.close();
            rmSync(course.site, { recursive: true, force: true });
          }
        });
      }

      // A new version unpacked over the old, on a server that has browsers
      // keep every answer for a year: the first visit with the site in reach
      // shows it, and it is the one kept.
      it('shows a new version on the first visit after it is put on the site, past a year\'s caching', async () => {
        const course = Course('folder');
        const server = await StartServer(kind, course.site, { cacheForever: true });
        try {
          const page = await Fresh();
          await page.goto(`${server.url}${course.edition}`);
          assert.equal((await Outcome(page)).title, CAPTION);
          assert.equal((await KeptOrWhy(page)).reason, null);
          Unzip(NewVersion().zip, path.join(course.site, 'course'));
          Readable(course.site);
          await page.goto(`${server.url}${course.edition}`);
          const shown = await Outcome(page);
          assert.equal(shown.title, `${CAPTION} 2`, 'the first visit after the new version was put there');
          assert.ok(shown.window);
          await Press(page);
          await server.stop();
          await page.goto(`${server.url}${course.edition}`);
          assert.equal((await Outcome(page)).title, `${CAPTION} 2`, 'the version kept');
        } finally {
          await server.close();
          rmSync(course.site, { recursive: true, force: true });
        }
      });

      // A teacher who puts only the new index.html on the site: a student
      // who has the whole version before keeps it, and is told; a new
      // student is told what the site lacks, and shown no digit.
      it('keeps the whole version where only part of a new one is put on the site, and says so', async () => {
        const course = Course('folder');
        const server = await StartServer(kind, course.site, {});
        let student = null;
        try {
          const page = await Fresh();
          await page.goto(`${server.url}${course.edition}`);
          assert.equal((await Outcome(page)).title, CAPTION);
          assert.equal((await KeptOrWhy(page)).reason, null);
          Put(course.site, 'course/quenlith/index.html', readFileSync(path.join(NewVersion().folder, 'index.html')));
          await page.goto(`${server.url}${course.edition}`);
          const shown = await Outcome(page);
          assert.equal(shown.title, CAPTION, 'the version kept');
          assert.equal((await KeptOrWhy(page)).reason, 'partial');
          await Press(page);
          // A student who comes now, with nothing kept.
          student = await OpenBrowser(ENGINE);
          const other = await student.newPage();
          await other.goto(`${server.url}${course.edition}`);
          const first = await Outcome(other);
          assert.equal(first.window, false);
          assert.match(first.body, /^网站上缺少本程序的文件 page-[0-9a-f]{16}\.js（404）/, 'the line for a file the site lacks');
        } finally {
          await student?.close();
          await server.close();
          rmSync(course.site, { recursive: true, force: true });
        }
      });
    });
  }

  after(() => {
    if (newVersion) rmSync(newVersion.work, { recursive: true, force: true });
  });

  // Chromium decides installability a little after the manifest is named:
  // its errors, once they settle to none, or as they stand after a while.
  async function InstallabilityErrors(page) {
    const end = Date.now() + 10000;
    for (;;) {
      const errors = await page.installabilityErrors();
      if (errors === null || errors.length === 0 || Date.now() > end) return errors;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
});

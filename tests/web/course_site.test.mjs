// The installable edition where teachers put it: unpacked from
// quenlith-hosted.zip on a course site beside the course's own pages, at a
// folder or at the site's root, served by Debian's nginx and Apache httpd
// over https on a name of its own (tests/web/servers.mjs) as course servers
// are set up: a default charset, a site's Content-Security-Policy, no
// folder index, a folder's address without its final "/", a script the
// server adds, sw.js of the wrong type or moved, caching for a year, plain
// http; a new version and a partial one put on the site. Each case: what
// the page shows, whether it is kept for use with no network and offered
// for installing, a press with the site out of reach, and the site's other
// pages as they are, before and after. Then a course site's bad days: down
// for maintenance or behind a proxy whose server is down, behind a
// password after the browser restarts, a host that answers a missing file
// with its index page, the page in a learning platform's sandboxed frame,
// the site gone while the page loads.
//
// Every line the page shows is compared whole, against the table of lines
// the page carries (web/lines.json), filled in with what the test knows it
// must name.
//
// Chromium and Firefox (WebKitGTK's driver opens no page a service worker
// can control). Only Chromium tells installability; the site is taken out
// of reach by stopping its server, in both.
//
// Environment (set by ctest): tests/web/edition.mjs (QUENLITH_ENGINE is
// chromium or firefox here; QUENLITH_SOURCES gives a new version's
// sources).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { FreePort, OpenBrowser, Scaled } from '../../tools/web-driver/browsers.mjs';
import { CAPTION, ENGINE, HOSTED, MODULE, PAGE, SOURCES, ZIP } from './edition.mjs';
import { Column } from './known_texts.mjs';
import { Outcome } from './outcome.mjs';
import { Filled, HostedTexts } from './page_parts.mjs';
import { LoginPage, MaintenanceTitle, PlatformName, Put, ServerKinds, SiteBrowserOptions, SiteFolder, StartServer,
         Unzip } from './servers.mjs';

const STRICT = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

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
    // The folder's content moved up, with the modes unzip gave it.
    for (const name of readdirSync(path.join(work, 'quenlith'))) renameSync(path.join(work, 'quenlith', name), path.join(site, name));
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
  return { site, edition, own };
}

// A second version of the edition, built from the sources as a release
// would be, each of its kinds of file other than the first's: another
// window title (the script and the page), another style, a module with a
// section of its own more, a picture and an icon with other bytes that
// show the same. Its folder and its zip.
let newVersion = null;
function NewVersion() {
  if (newVersion) return newVersion;
  const work = mkdtempSync(path.join(tmpdir(), 'quenlith-version-'));
  for (const part of ['web', 'ui', 'tests/engine']) cpSync(path.join(SOURCES, part), path.join(work, part), { recursive: true });
  const form = path.join(work, 'ui/Unit1.ui');
  writeFileSync(form, readFileSync(form, 'utf8').replace(CAPTION, `${CAPTION} 2`));
  writeFileSync(path.join(work, 'web/page.css'), `${readFileSync(path.join(work, 'web/page.css'), 'utf8')}/* 2 */\n`);
  // A custom section (id 0) named quenlith-2 at the module's end.
  const name = Buffer.from('quenlith-2');
  writeFileSync(path.join(work, 'quenlith.wasm'), Buffer.concat([readFileSync(MODULE), Buffer.from([0, name.length + 1, name.length]), name]));
  // The bitmap's reserved bytes (6 to 9), and bytes after the PNG's end.
  const picture = readFileSync(path.join(work, 'ui/resources/quenlith.bmp'));
  picture[6] = 2;
  writeFileSync(path.join(work, 'ui/resources/quenlith.bmp'), picture);
  writeFileSync(path.join(work, 'ui/resources/quenlith.png'), Buffer.concat([readFileSync(path.join(work, 'ui/resources/quenlith.png')), Buffer.from('2')]));
  const icons = [192, 512].flatMap((n) => ['--icon', `${n}=${path.join(path.dirname(MODULE), `icon-${n}.png`)}`]);
  execFileSync('python3', [path.join(work, 'web/build_page.py'), '--root', work, '--module', path.join(work, 'quenlith.wasm'),
                           '--output', path.join(work, 'one.html'), '--hosted', path.join(work, 'hosted'), ...icons,
                           '--zip', path.join(work, 'quenlith-hosted.zip')], { stdio: 'pipe' });
  newVersion = { folder: path.join(work, 'hosted'), zip: path.join(work, 'quenlith-hosted.zip'), work };
  return newVersion;
}

// A teacher's upload of FOLDER's files over the edition at EDITION (a folder
// of SITE), the page and the worker last, as the zip has them; a file CUT
// (a name) goes up cut short, half of it, as an upload broken off leaves
// it.
function Upload(folder, site, edition, cut = null) {
  const names = readdirSync(folder);
  const last = ['index.html', 'sw.js'];
  for (const name of [...names.filter((n) => !last.includes(n)).sort(), ...last.filter((n) => names.includes(n))]) {
    const bytes = readFileSync(path.join(folder, name));
    Put(site, path.join(edition, name), name === cut ? bytes.subarray(0, Math.floor(bytes.length / 2)) : bytes);
  }
}

const Memo = (page, i) => page.eval((i) => document.getElementById(`Memo${i}`).value, i);

// Until keeping the page has come to an end: kept (its manifest named,
// which the page does once the worker has said what it did with the
// visit, and the line with it), or a line saying why not. The
// line's reason, its text and its link ([text, address]), or a reason of
// null when kept with nothing to say.
async function KeptOrWhy(page) {
  return page.waitFor(() => {
    const note = document.getElementById('OfflineNote');
    const link = note?.querySelector('a');
    if (note) return { reason: note.dataset.reason, text: note.textContent, link: link ? [link.textContent, link.href] : null };
    const kept = navigator.serviceWorker?.controller && document.querySelector('link[rel="manifest"]');
    return kept ? { reason: null } : null;
  }, 'the page kept for use with no network, or a line saying why not', 30);
}

// The note NAME as the page must show it, with FILLS.
const Note = (name, fills) => Filled(HostedTexts(HOSTED).notes[name], fills);
// The line NAME in place of the window, with FILLS.
const Line = (name, fills) => Filled(HostedTexts(HOSTED).lines[name], fills);

// The note, checked whole: its reason and its text.
async function NoteIs(page, name, fills, what) {
  const seen = await KeptOrWhy(page);
  assert.equal(seen.reason, name, `${what}: the note ${JSON.stringify(seen.text)}`);
  if (name) assert.equal(seen.text, Note(name, fills), `${what}: the note's text`);
  return seen;
}

// The window shown, and nothing else in its place.
async function WindowShown(page, what) {
  const seen = await Outcome(page);
  assert.ok(seen.window, `${what}: the window, where the page shows ${JSON.stringify(seen.body)}`);
  assert.equal(seen.title, CAPTION, `${what}: the title`);
  return seen;
}

// The line NAME, with FILLS, in place of the window, and nothing else.
async function LineShown(page, name, fills, what) {
  const seen = await Outcome(page);
  assert.equal(seen.window, false, `${what}: the window showed`);
  assert.equal(seen.body, Line(name, fills), `${what}: the line in place of the window`);
}

// The file of FOLDER whose name PATTERN matches.
const FileLike = (folder, pattern) => {
  const name = readdirSync(folder).find((n) => pattern.test(n));
  if (!name) throw new Error(`${folder} holds no file like ${pattern}`);
  return name;
};

// The address the installed app starts at, from the manifest the browser
// is given.
const StartAddress = (page) => page.eval(async () => {
  const link = document.querySelector('link[rel="manifest"]');
  const manifest = await (await fetch(link.href)).json();
  return new URL(manifest.start_url, link.href).href;
});

// A press of 开始 on a page just opened: every column its name and the
// known texts. Where the page keeps itself (KEEPS: the hosted edition, not
// the one file), the click goes where the button is once the page has said
// what it did about that: the line it may put above the window moves the
// window down, and a click aimed before then would miss it. The press may
// reach a frame's own process after the click returns: until the columns
// have grown.
async function Press(page, keeps = true) {
  if (keeps) await KeptOrWhy(page);
  await page.click('Button1');
  await page.waitFor(() => [1, 2, 3, 4, 5, 6].every((i) => document.getElementById(`Memo${i}`).value.split('\n').length > 1),
                     'every column to grow after a press of 开始');
  for (let i = 1; i <= 6; ++i) assert.deepEqual((await Memo(page, i)).split('\n'), [`x${i}`, ...Column(i)], `x${i}`);
}

// What the browser shows at PATH of the site: a page's title, or the
// network's error (or no end of the navigation, where the site is out of
// reach: Firefox reports none for a page in the worker's scope that the
// worker leaves to the network, so such a wait is short).
async function Shown(page, site, where) {
  try {
    await page.goto(`${site.url}${where}`, site.child ? 30 : 4);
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
    browser = await OpenBrowser(ENGINE, SiteBrowserOptions());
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
    ['with sw.js served as text/plain', 'folder', { workerType: 'text/plain' }, '',
     { notKept: 'type', fills: { file: 'sw.js', type: 'text/plain' } }],
    ['with sw.js moved, behind a redirect', 'folder', { workerMoved: true }, '', { notKept: 'other' }],
    ['over plain http', 'folder', { http: true }, '', { notKept: 'insecure' }],
    ['under the policy default-src \'self\' alone', 'folder', { policy: "default-src 'self'" }, '', { line: 'wasmPolicy' }],
    ['under a policy that lets no script file run', 'folder', { policy: "default-src 'self'; script-src 'none'" }, '',
     { line: 'notRun' }],
    ['under a policy that lets the page fetch nothing', 'folder',
     { policy: "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'none'" }, '', { line: 'policy' }],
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
            if (expected.line) {
              await LineShown(page, expected.line, {}, name);
              await OwnPagesAsTheyAre(page, server, course, 'after');
              return;
            }
            await WindowShown(page, name);
            const kept = await KeptOrWhy(page);
            if (expected.notKept) {
              assert.equal(kept.reason, expected.notKept, `why it was not kept: ${kept.text}`);
              if (expected.notKept === 'other') {
                // The browser's own words, once, after the page's.
                const [before, after] = Note('other').split('{message}');
                assert.ok(kept.text.startsWith(before) && after === '', `the line: ${kept.text}`);
                const message = kept.text.slice(before.length);
                assert.ok(message.length > 0 && kept.text.indexOf(message) === before.length,
                          `the browser's message, once, after the page's words: ${kept.text}`);
              } else {
                assert.equal(kept.text, Note(expected.notKept, expected.fills), 'the line');
              }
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
            const start = await StartAddress(page);
            await OwnPagesAsTheyAre(page, server, course, 'after the edition was used');
            await server.stop();
            for (const where of [reached, start]) {
              await page.goto(where);
              await WindowShown(page, `${where} with the site out of reach`);
              await NoteIs(page, 'keptUnreachable', {}, `${where} with the site out of reach`);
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
            await LineShown(page, 'damaged', {}, `${name} damaged`);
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

      // A new version whose upload was broken off, one of its files cut
      // short (each kind in turn, each other in the new version than in the
      // kept one): the student keeps the version kept before, and is told,
      // online; and has it with the site out of reach.
      for (const [pattern, what] of [[/^page-.*\.js$/, 'the script'], [/^page-.*\.css$/, 'the style'],
                                     [/^engine-.*\.wasm$/, 'the module'], [/^picture-.*\.bmp$/, 'the picture'],
                                     [/^icon-[0-9a-f]{16}\.png$/, 'the icon']]) {
        it(`keeps the kept version where a new one goes up with ${what} cut short`, async () => {
          const course = Course('folder');
          const server = await StartServer(kind, course.site, {});
          const cut = FileLike(NewVersion().folder, pattern);
          assert.ok(!readdirSync(HOSTED).includes(cut), `${cut} is the new version's own`);
          try {
            const page = await Fresh();
            await page.goto(`${server.url}${course.edition}`);
            await WindowShown(page, 'the first visit');
            await NoteIs(page, null, {}, 'the first visit');
            Upload(NewVersion().folder, course.site, 'course/quenlith', cut);
            await page.goto(`${server.url}${course.edition}`);
            await WindowShown(page, `the new version with ${cut} cut short`);
            await NoteIs(page, 'partial', {}, `the new version with ${cut} cut short`);
            await Press(page);
            await server.stop();
            await page.goto(`${server.url}${course.edition}`);
            await WindowShown(page, 'the version kept, with the site out of reach');
            await Press(page);
          } finally {
            await server.close();
            rmSync(course.site, { recursive: true, force: true });
          }
        });
      }

      // Two courses on one site, each with the edition in its own folder,
      // one a version behind the other: keeping one keeps the other, and
      // each is there, its own version, with the site out of reach.
      it('keeps two editions in two folders of one site, each for use with no network', async () => {
        const site = SiteFolder();
        const courses = [['a', ZIP, CAPTION], ['b', NewVersion().zip, `${CAPTION} 2`]];
        for (const [course, zip] of courses) Unzip(zip, path.join(site, course));
        const server = await StartServer(kind, site, {});
        try {
          const page = await Fresh();
          for (const [course, , title] of courses) {
            await page.goto(`${server.url}/${course}/quenlith/`);
            assert.equal((await Outcome(page)).title, title, `/${course}/quenlith/`);
            await NoteIs(page, null, {}, `/${course}/quenlith/`);
          }
          await server.stop();
          for (const [course, , title] of courses) {
            await page.goto(`${server.url}/${course}/quenlith/`);
            const seen = await Outcome(page);
            assert.ok(seen.window, `/${course}/quenlith/ with the site out of reach: ${JSON.stringify(seen.body)}`);
            assert.equal(seen.title, title, `/${course}/quenlith/ with the site out of reach, the other kept after it`);
            await Press(page);
          }
        } finally {
          await server.close();
          rmSync(site, { recursive: true, force: true });
        }
      });

      // A folder and a page whose names are not ASCII and hold a blank, as
      // a teacher names them: the address the browser asks for names them
      // encoded, and the worker answers for it, online and with the site
      // out of reach, at the installed app's start too.
      it('keeps an edition renamed, in a folder whose name needs encoding', async () => {
        const site = SiteFolder();
        const [folder, name] = ['课程 一', '雅可比 演示.html'];
        Unzip(ZIP, path.join(site, folder));
        renameSync(path.join(site, folder, 'quenlith/index.html'), path.join(site, folder, 'quenlith', name));
        const server = await StartServer(kind, site, {});
        const address = `${server.url}/${encodeURIComponent(folder)}/quenlith/${encodeURIComponent(name)}`;
        try {
          const page = await Fresh();
          await page.goto(address);
          await WindowShown(page, address);
          await NoteIs(page, null, {}, address);
          const start = await StartAddress(page);
          assert.equal(start, address, 'the installed app starts at the page\'s own address');
          await server.stop();
          for (const where of [address, start]) {
            await page.goto(where);
            await WindowShown(page, `${where} with the site out of reach`);
            await Press(page);
          }
        } finally {
          await server.close();
          rmSync(site, { recursive: true, force: true });
        }
      });

      // A site that redirects one of the page's addresses to the other:
      // kept either way, and both addresses the kept window with the site
      // out of reach.
      for (const [from, to] of [['index.html', ''], ['', 'index.html']]) {
        it(`keeps the edition where the site redirects ${from || 'the folder'} to ${to || 'the folder'}`, async () => {
          const course = Course('folder');
          const server = await StartServer(kind, course.site,
                                           { redirect: { from: `${course.edition}${from}`, to: `${course.edition}${to}` } });
          try {
            const page = await Fresh();
            await page.goto(`${server.url}${course.edition}${from}`);
            await WindowShown(page, `${course.edition}${from}, redirected`);
            assert.equal(new URL(await page.eval(() => location.href)).pathname, `${course.edition}${to}`, 'redirected');
            await NoteIs(page, null, {}, 'redirected');
            await server.stop();
            for (const where of ['', 'index.html']) {
              await page.goto(`${server.url}${course.edition}${where}`);
              await WindowShown(page, `${course.edition}${where} with the site out of reach`);
            }
          } finally {
            await server.close();
            rmSync(course.site, { recursive: true, force: true });
          }
        });
      }

      // A course site behind a login by cookie: before the login every
      // address is the login page; after it the edition is kept, as the
      // worker's fetches carry the student's cookie, and there with the site
      // out of reach.
      it('keeps the edition behind a login by cookie', async () => {
        const course = Course('folder');
        Put(course.site, LoginPage.slice(1), OwnPage(LoginPage));
        const server = await StartServer(kind, course.site, { cookieLogin: true });
        // A browser of its own: cookies are a site's, whatever its port,
        // and another test's login would stand for this one's.
        const student = await OpenBrowser(ENGINE, SiteBrowserOptions());
        try {
          const page = await student.newPage();
          assert.equal(await Shown(page, server, course.edition), `own ${LoginPage}`, 'before the login');
          await page.goto(`${server.url}/login`);
          await WindowShown(page, 'after the login');
          await NoteIs(page, null, {}, 'after the login');
          await server.stop();
          await page.goto(`${server.url}${course.edition}`);
          await WindowShown(page, 'with the site out of reach');
          await Press(page);
        } finally {
          await student.close();
          await server.close();
          rmSync(course.site, { recursive: true, force: true });
        }
      });

      // A teacher who puts only the new index.html on the site: a student
      // who has the whole version before keeps it, and is told; a new
      // student is told what the site lacks, and shown no digit: by its
      // status where the site says it has no such file, as missing where
      // the host answers with its index page.
      for (const [host, options] of [['a host that says so', {}], ['a host that answers with its index page', { fallback: true }]]) {
        it(`keeps the whole version where only part of a new one is put on ${host}, and says so`, async () => {
          const course = Course('folder');
          const server = await StartServer(kind, course.site, options);
          let student = null;
          try {
            const page = await Fresh();
            await page.goto(`${server.url}${course.edition}`);
            await WindowShown(page, 'the first visit');
            await NoteIs(page, null, {}, 'the first visit');
            Put(course.site, 'course/quenlith/index.html', readFileSync(path.join(NewVersion().folder, 'index.html')));
            await page.goto(`${server.url}${course.edition}`);
            await WindowShown(page, 'the version kept');
            await NoteIs(page, 'partial', {}, 'only part of a new version on the site');
            await Press(page);
            // A student who comes now, with nothing kept.
            student = await OpenBrowser(ENGINE, SiteBrowserOptions());
            const other = await student.newPage();
            await other.goto(`${server.url}${course.edition}`);
            const file = FileLike(NewVersion().folder, /^page-[0-9a-f]{16}\.js$/);
            if (options.fallback) await LineShown(other, 'missingPage', { file }, 'a new student');
            else await LineShown(other, 'missing', { file, status: 404 }, 'a new student');
          } finally {
            await student?.close();
            await server.close();
            rmSync(course.site, { recursive: true, force: true });
          }
        });
      }

      // A host that answers every missing file with its index page (200,
      // text/html), where a teacher left one file of the folder out: the
      // file is named as missing, never as damage. Without the script,
      // the style, the module or the floor script nothing can run; without
      // a picture or the manifest the page runs, but is not kept.
      for (const [pattern, runs] of [[/^engine-.*\.wasm$/, false], [/^page-.*\.js$/, false], [/^page-.*\.css$/, false],
                                     [/^floor-.*\.js$/, false], [/^picture-.*\.bmp$/, true],
                                     [/^manifest\.webmanifest$/, true]]) {
        const file = FileLike(HOSTED, pattern);
        it(`names ${file} missing where a host answers for it with its index page`, async () => {
          const course = Course('folder');
          rmSync(path.join(course.site, 'course/quenlith', file));
          const server = await StartServer(kind, course.site, { fallback: true });
          try {
            const page = await Fresh();
            await page.goto(`${server.url}${course.edition}`);
            if (!runs) {
              await LineShown(page, 'missingPage', { file }, `${file} not on the site`);
              return;
            }
            await WindowShown(page, `${file} not on the site`);
            await NoteIs(page, 'missingPage', { file }, `${file} not on the site`);
            await Press(page);
          } finally {
            await server.close();
            rmSync(course.site, { recursive: true, force: true });
          }
        });
      }

      // The site down with the edition kept: under maintenance (503 and
      // its page), or behind a proxy whose server is down (502 from nginx,
      // 503 from Apache httpd). At the folder, at index.html and at the
      // installed app's start, the kept window, and a line that says what
      // the site answered; the course's own pages show the site's answer;
      // and once the site is back, what it holds, with nothing to say.
      for (const [day, bad, status] of [['under maintenance', async () => ({ maintenance: true }), 503],
                                        ['behind a proxy whose server is down',
                                         async () => ({ proxyDown: await FreePort() }), kind === 'nginx' ? 502 : 503]]) {
        it(`shows the kept version when the site is ${day}, and says what it answered`, async () => {
          const course = Course('folder');
          const server = await StartServer(kind, course.site, {});
          try {
            const page = await Fresh();
            await page.goto(`${server.url}${course.edition}`);
            await WindowShown(page, 'the first visit');
            await NoteIs(page, null, {}, 'the first visit');
            const start = await StartAddress(page);
            const options = await bad();
            await server.reconfigure(options);
            for (const where of [`${server.url}${course.edition}`, `${server.url}${course.edition}index.html`, start]) {
              await page.goto(where);
              await WindowShown(page, `${where}, the site ${day}`);
              await NoteIs(page, 'keptSiteError', { status }, `${where}, the site ${day}`);
              await Press(page);
            }
            for (const where of course.own) {
              const seen = await Shown(page, server, where);
              if (options.maintenance) assert.equal(seen, MaintenanceTitle, `${where}, the site ${day}`);
              else assert.ok(!seen.includes('Quenlith') && !seen.startsWith('own '), `${where}, the site ${day}: ${seen}`);
            }
            await server.reconfigure({});
            await page.goto(`${server.url}${course.edition}`);
            await WindowShown(page, 'the site back');
            await NoteIs(page, null, {}, 'the site back');
          } finally {
            await server.close();
            rmSync(course.site, { recursive: true, force: true });
          }
        });
      }

      // A course folder behind a password (HTTP basic auth). The browser
      // asks for it for its own navigation, never for a worker's fetch, and
      // forgets it when it restarts: then the kept window, a line that says
      // the site asks for a sign-in, and a link by which the browser itself
      // asks (here answered as a student fills in its box), after which
      // the site's version is what shows. With nothing kept, the browser's
      // own sign-in comes at once.
      it('behind a password, after the browser restarts: the kept window, and the browser\'s own sign-in',
         async () => {
           const course = Course('folder');
           const student = { username: 'student', password: 'jacobi 1845' };
           const server = await StartServer(kind, course.site,
                                            { signIn: { user: student.username, password: student.password } });
           const profile = mkdtempSync(path.join(tmpdir(), 'quenlith-profile-'));
           const edition = `${server.url}${course.edition}`;
           let launched = null;
           const Launch = async () => {
             await launched?.close();
             launched = await OpenBrowser(ENGINE, { ...SiteBrowserOptions(), profile });
             return launched.newPage();
           };
           try {
             let page = await Launch();
             await page.authenticate(student);
             await page.goto(edition);
             await WindowShown(page, 'signed in');
             await NoteIs(page, null, {}, 'signed in');
             // The browser restarted: it has forgotten the sign-in.
             page = await Launch();
             await page.goto(edition);
             await WindowShown(page, 'after a restart');
             const note = await KeptOrWhy(page);
             assert.equal(note.reason, 'keptSignIn', `after a restart: the note ${JSON.stringify(note.text)}`);
             assert.deepEqual(note.link, [Note('signInLink'), `${edition}?sign-in=`], 'the link to sign in by');
             assert.equal(note.text, `${Note('keptSignIn')} ${Note('signInLink')}`, 'the line with its link');
             await Press(page);
             await page.authenticate(student);
             // A click that leaves the page: nothing to wait for on it.
             const [x, y] = await page.centre('SignIn');
             await page.mouseClick(x, y);
             await page.waitFor(() => !document.getElementById('OfflineNote') &&
                                document.querySelector('link[rel="manifest"]') && !location.search,
                                'the page come by the sign-in, kept, at its own address', 30);
             await WindowShown(page, 'after the sign-in');
             assert.equal(await page.eval(() => location.href), edition, 'the address after the sign-in');
             await Press(page);
             // Nothing kept, and the worker still there, as after the
             // browser cleared what the site stored.
             await page.eval(async () => { for (const name of await caches.keys()) await caches.delete(name); });
             page = await Launch();
             await page.authenticate(student);
             await page.goto(edition);
             await WindowShown(page, 'with nothing kept, after the browser\'s own sign-in');
             assert.equal(await page.eval(() => location.href), edition, 'the address after the sign-in');
           } finally {
             await launched?.close();
             rmSync(profile, { recursive: true, force: true });
             await server.close();
             rmSync(course.site, { recursive: true, force: true });
           }
         });

      // A learning platform that frames the course's page, from a site of
      // its own: sandboxed with allow-scripts alone the page has no origin
      // of its own, loads none of its files, and says what the frame needs;
      // with allow-same-origin beside it, it runs; and the one file runs in
      // either.
      for (const [sandbox, file, runs] of [['allow-scripts', 'quenlith/', false],
                                           ['allow-scripts allow-same-origin', 'quenlith/', true],
                                           ['allow-scripts', 'quenlith.html', true]]) {
        it(`in a learning platform's frame sandboxed ${sandbox}: ${file} ${runs ? 'runs' : 'names what the frame needs'}`,
           async () => {
             const course = Course('folder');
             Put(course.site, 'course/quenlith.html', readFileSync(PAGE));
             const server = await StartServer(kind, course.site, {});
             Put(course.site, 'lms/course.html', '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">' +
                 `<title>A course</title></head><body><iframe id="Frame" sandbox="${sandbox}" ` +
                 `src="${server.url}/course/${file}" width="1000" height="700"></iframe></body></html>\n`);
             try {
               const page = await Fresh();
               await page.goto(`${server.urlOf(PlatformName)}/lms/course.html`);
               const frame = await page.frame('#Frame');
               if (!runs) {
                 await LineShown(frame, 'framed', {}, `the frame sandboxed ${sandbox}`);
                 return;
               }
               const seen = await Outcome(frame);
               assert.ok(seen.window, `the frame sandboxed ${sandbox}: ${JSON.stringify(seen.body)}`);
               await Press(frame, file !== 'quenlith.html');
             } finally {
               await server.close();
               rmSync(course.site, { recursive: true, force: true });
             }
           });
      }

      // The site gone while a student's page, never kept, waits for its
      // module (a page from a browser's cache, a network that fails): the
      // line says the site could not be reached, not that its policy
      // forbids the file.
      it('says the site could not be reached where it goes while the page loads its module', async () => {
        const course = Course('folder');
        const server = await StartServer(kind, course.site, { http: true });
        try {
          const page = await Fresh();
          const module = await page.holdRequests(/engine-[0-9a-f]{16}\.wasm$/);
          await page.goto(`${server.url}${course.edition}`);
          await page.waitFor(() => true, 'the page loaded');
          const end = Date.now() + Scaled(20) * 1000;
          while (module.held() === 0) {
            if (Date.now() > end) assert.fail(`waited ${Scaled(20).toFixed(1)} s for the page to ask for its module`);
            await new Promise((r) => setTimeout(r, 50));
          }
          await server.stop();
          await module.release();
          await LineShown(page, 'unreachable', { file: FileLike(HOSTED, /^engine-.*\.wasm$/) }, 'the site gone');
        } finally {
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
    const end = Date.now() + Scaled(10) * 1000;
    for (;;) {
      const errors = await page.installabilityErrors();
      if (errors === null || errors.length === 0 || Date.now() > end) return errors;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
});

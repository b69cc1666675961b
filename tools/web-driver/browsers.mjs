// The three browser engines behind one small interface, so that the page's
// tests are written once and run on each:
//   chromium  Debian's chromium, through puppeteer-core (DevTools protocol)
//   firefox   Debian's firefox-esr, through puppeteer-core (WebDriver BiDi)
//   webkit    Debian's WebKitGTK: its MiniBrowser through WebKitWebDriver
//             (webkit2gtk-driver), spoken to in classic WebDriver, in an X
//             server of its own (Xvfb)
// Every browser and driver is the one installed from Debian; puppeteer-core
// is a library only and downloads nothing.
//
// A Browser opens pages; a Page has what the tests do as a person does it:
// real mouse clicks, key presses, drags and taps at an element's place, and
// a look at the page through script.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import net from 'node:net';
import os from 'node:os';

export const Engines = ['chromium', 'firefox', 'webkit'];

// SECONDS of a deadline at the machine's time scale now: a busy machine is
// slow, not broken, so every deadline grows with the load (the processes
// ready to run for each core over the last minute, where more than one),
// and with QUENLITH_TEST_TIME_SCALE where a machine is slower still.
export function Scaled(seconds) {
  const setting = Number(process.env.QUENLITH_TEST_TIME_SCALE ?? 1) || 1;
  return seconds * setting * Math.max(1, os.loadavg()[0] / (os.cpus().length || 1));
}

// Where each program is: as its setting names it (QUENLITH_CHROMIUM and
// the rest), else found on PATH; MiniBrowser in WebKitGTK's folder of this
// machine's library tuple (Debian's multiarch folder: x86_64-linux-gnu on
// amd64, aarch64-linux-gnu on arm64).
const MultiarchTuples = { x64: 'x86_64-linux-gnu', arm64: 'aarch64-linux-gnu', arm: 'arm-linux-gnueabihf',
                          ia32: 'i386-linux-gnu', riscv64: 'riscv64-linux-gnu', ppc64: 'powerpc64le-linux-gnu',
                          s390x: 's390x-linux-gnu' };
const Executables = {
  chromium: Setting('QUENLITH_CHROMIUM') ?? OnPath('chromium'),
  firefox: Setting('QUENLITH_FIREFOX') ?? OnPath('firefox-esr'),
  webkitDriver: Setting('QUENLITH_WEBKIT_DRIVER') ?? OnPath('WebKitWebDriver'),
  miniBrowser: Setting('QUENLITH_MINIBROWSER') ??
    `/usr/lib/${MultiarchTuples[process.arch] ?? `${process.arch}-linux-gnu`}/webkit2gtk-4.1/MiniBrowser`,
};

function Setting(name) {
  return process.env[name] || undefined;
}

// The first PROGRAM on PATH, or where Debian installs it when none is.
function OnPath(program) {
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    if (folder && existsSync(path.join(folder, program))) return path.join(folder, program);
  }
  return `/usr/bin/${program}`;
}

export class EngineError extends Error {}

// A driver that did not answer a command: it hung, or it is gone.
class NoAnswer extends EngineError {}

// Opens ENGINE. Options: lang (the first preferred language), width and
// height (the page's viewport in CSS pixels), phone (a touch screen with
// device scale 3, where the engine can emulate one), unthrottled (frames
// drawn as fast as the browser can, waiting for no display: Chromium and
// Firefox, for benchmarks), scripts (false: the page's scripts turned off,
// as a user may turn them off: Chromium and Firefox); trust (a certificate
// authority's PEM file the browser trusts, as a school's machines may) and
// hosts (names the browser finds at 127.0.0.1): Chromium and Firefox;
// profile (a folder the browser's profile is kept in, from one launch to
// the next, as a student's is: the caller removes it): Chromium and
// Firefox; reader (the person's own settings for reading, as each
// browser's settings give them: textZoom, Firefox's zoom of the text
// alone, 2 for 200%; minimumFontSize and defaultFontSize in pixels, both
// engines; userStyle, a style sheet of the person's own, Firefox's
// userContent.css and in Chromium one added to each document as an
// extension adds it; colors, { foreground, background }, Firefox's own
// colours in place of the page's; forcedColors, 'dark' or 'light',
// Chromium's forced colours, as a system's high contrast themes force
// them): Chromium and Firefox; for WebKit,
// webkitDriver (the WebDriver program) and sessionSeconds (how long a new
// page's session may take to start).
export async function OpenBrowser(engine, options = {}) {
  const settings = { lang: 'en-US', width: 1280, height: 800, phone: false, unthrottled: false, scripts: true,
                     trust: null, hosts: [], profile: null, reader: {},
                     webkitDriver: Executables.webkitDriver, sessionSeconds: 60, ...options };
  switch (engine) {
    case 'chromium':
    case 'firefox':
      return PuppeteerBrowser.Open(engine, settings);
    case 'webkit':
      if (settings.unthrottled) throw new EngineError('WebKitGTK\'s MiniBrowser cannot be told to draw unthrottled');
      if (!settings.scripts) throw new EngineError('WebKitGTK\'s driver cannot turn a page\'s scripts off');
      if (settings.trust || settings.hosts.length || settings.profile || Object.keys(settings.reader).length)
        throw new EngineError('WebKitGTK\'s driver is given no authority, names, profile or reading settings of the tests\'');
      return WebKitBrowser.Open(settings);
    default:
      throw new EngineError(`no browser engine called ${engine}: one of ${Engines.join(', ')}`);
  }
}

function Need(file, what) {
  if (!existsSync(file)) throw new EngineError(`${what} is not installed (${file} is missing)`);
}

// Key names as puppeteer spells them; WebDriver's codes for the same keys.
const WebDriverKeys = {
  Tab: '\uE004', Enter: '\uE007', NumpadEnter: '\uE006', Escape: '\uE00C', Space: ' ', End: '\uE010', Home: '\uE011',
  Delete: '\uE017', Backspace: '\uE003', F6: '\uE036', F10: '\uE03A', Alt: '\uE00A',
  Control: '\uE009', Shift: '\uE008', ArrowDown: '\uE015', ArrowUp: '\uE013',
};

// "Control+a", "Shift+Tab", "F10": the modifiers, then the key.
function SplitChord(chord) {
  const parts = chord.split('+');
  const key = parts.pop();
  return { modifiers: parts, key: key === '' ? '+' : key };
}

// What both kinds of page share: the tests' steps made of the engine's own,
// and what the page was seen to request and to report as errors (where the
// engine's driver tells).
class PageBase {
  constructor(owner) {
    this.owner = owner;
    this.requests = [];
    this.errors = [];
  }

  // Runs FN (a function) in the page with ARGS; returns its result.
  async eval(fn, ...args) {
    return this.evalSource(`return (${fn.toString()}).apply(null, arguments);`, args);
  }

  // The centre of the element with id ID, in the viewport, after scrolling it
  // into view as a person would.
  async centre(id) {
    const c = await this.eval((id) => {
      const e = document.getElementById(id);
      if (!e) return null;
      e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = e.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    }, id);
    if (!c) throw new Error(`no element #${id} on the page`);
    return c;
  }

  // After an input, until the tasks it queued have run (a button clicks on
  // the release of Space in a task of its own in Firefox).
  async settle() {
    await this.eval(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }

  async click(id) {
    const [x, y] = await this.centre(id);
    await this.mouseClick(x, y);
    await this.settle();
  }

  async tap(id) {
    const [x, y] = await this.centre(id);
    await this.touchTap(x, y);
    await this.settle();
  }

  // Turns the mouse wheel at (x, y) of the viewport by DY pixels (down
  // where positive), as a person scrolls what lies there.
  async wheel(x, y, dy) {
    await this.mouseWheel(x, y, dy);
    await this.settle();
  }

  // Presses mouse button 1 on the element (or at FROM), moves by (dx, dy)
  // in steps, and releases it. The pointer stops at the edges of the
  // viewport, as it does at a screen's.
  async drag(id, dx, dy, from = null) {
    const [x, y] = from ?? (await this.centre(id));
    const [width, height] = await this.eval(() => [window.innerWidth, window.innerHeight]);
    const to = [Math.min(Math.max(0, x + dx), width - 1), Math.min(Math.max(0, y + dy), height - 1)];
    await this.mouseDrag(x, y, to[0] - x, to[1] - y);
    await this.settle();
  }

  // Until FN (run in the page with ARGS) gives something true, for at most
  // SECONDS; past that it fails naming what it waited for and what FN gave
  // last (or the error it raised).
  async waitFor(fn, what, seconds = 10, ...args) {
    seconds = Scaled(seconds);
    const end = Date.now() + seconds * 1000;
    for (;;) {
      let seen;
      try {
        seen = await this.eval(fn, ...args);
        if (seen) return seen;
        seen = `it gave ${JSON.stringify(seen)}`;
      } catch (error) {
        seen = `it raised ${error.message}`;
      }
      if (Date.now() > end) throw new Error(`waited ${seconds.toFixed(1)} s for ${what}; ${seen}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

// ---------------------------------------------------------------- puppeteer
class PuppeteerBrowser {
  static async Open(engine, settings) {
    const puppeteer = (await import('puppeteer-core')).default;
    const executable = Executables[engine];
    Need(executable, engine === 'chromium' ? "Debian's chromium" : "Debian's firefox-esr");
    // The profile: the caller's, kept, or one of this launch's own.
    const kept = settings.profile;
    const profile = kept ?? mkdtempSync(path.join(tmpdir(), `quenlith-${engine}-`));
    const userDataDir = engine === 'chromium' ? path.join(profile, 'chromium') : path.join(profile, 'firefox');
    // Chromium on Linux trusts what the NSS database in its home folder
    // holds; Firefox what its profile's does.
    const home = path.join(profile, 'home');
    mkdirSync(userDataDir, { recursive: true });
    mkdirSync(home, { recursive: true });
    try {
      if (settings.trust) Trust(engine === 'chromium' ? path.join(home, '.pki', 'nssdb') : userDataDir, settings.trust);
    } catch (error) {
      if (!kept) rmSync(profile, { recursive: true, force: true });
      throw error;
    }
    const launch = {
      browser: engine === 'chromium' ? 'chrome' : 'firefox',
      executablePath: executable,
      headless: true,
      userDataDir,
      protocolTimeout: 120000,
    };
    const reader = settings.reader;
    if (engine === 'chromium') launch.env = { ...process.env, HOME: home };
    if (engine === 'chromium') {
      // The font sizes of chrome://settings/fonts, in the profile's
      // preferences.
      const webprefs = {};
      if (reader.minimumFontSize) webprefs.minimum_font_size = reader.minimumFontSize;
      if (reader.defaultFontSize) webprefs.default_font_size = reader.defaultFontSize;
      if (reader.textZoom) throw new EngineError('Chromium has no zoom of the text alone');
      if (reader.colors) throw new EngineError('Chromium has no colours of its own to put in place of a page\'s');
      if (reader.forcedColors && !['dark', 'light'].includes(reader.forcedColors))
        throw new EngineError(`no forced colours ${reader.forcedColors}: dark or light`);
      if (Object.keys(webprefs).length) {
        mkdirSync(path.join(userDataDir, 'Default'), { recursive: true });
        writeFileSync(path.join(userDataDir, 'Default', 'Preferences'), JSON.stringify({ webkit: { webprefs } }));
      }
      // Without the background networking flags Chromium asks the network,
      // which is closed here, over and over. Its sandbox cannot run as
      // root, and a person's Chromium never runs as root.
      const root = process.getuid?.() === 0;
      launch.args = [...(root ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-quic', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update', '--disable-sync',
                     '--disable-dev-shm-usage', `--lang=${settings.lang}`, `--accept-lang=${settings.lang}`,
                     `--window-size=${settings.width},${settings.height}`];
      if (settings.unthrottled) launch.args.push('--disable-frame-rate-limit', '--disable-gpu-vsync');
      if (!settings.scripts) launch.args.push('--blink-settings=scriptEnabled=false');
      if (settings.hosts.length)
        launch.args.push(`--host-resolver-rules=${settings.hosts.map((h) => `MAP ${h} 127.0.0.1`).join(',')}`);
    } else {
      launch.extraPrefsFirefox = { 'intl.accept_languages': settings.lang, 'intl.locale.requested': settings.lang };
      if (settings.hosts.length) launch.extraPrefsFirefox['network.dns.localDomains'] = settings.hosts.join(',');
      // Firefox's ASAP mode: the next frame as soon as one is done; and
      // performance.now() to the microsecond, not the millisecond.
      if (settings.unthrottled)
        Object.assign(launch.extraPrefsFirefox, { 'layout.frame_rate': 0, 'privacy.reduceTimerPrecision': false });
      if (!settings.scripts) launch.extraPrefsFirefox['javascript.enabled'] = false;
      const prefs = launch.extraPrefsFirefox;
      // The zoom of the text alone, as the system's text scale gives it.
      if (reader.textZoom)
        Object.assign(prefs, { 'ui.textScaleFactor': Math.round(reader.textZoom * 100), 'browser.display.os-zoom-behavior': 2 });
      for (const script of ['zh-CN', 'x-western', 'x-unicode']) {
        if (reader.minimumFontSize) prefs[`font.minimum-size.${script}`] = reader.minimumFontSize;
        if (reader.defaultFontSize) prefs[`font.size.variable.${script}`] = reader.defaultFontSize;
      }
      if (reader.userStyle) {
        mkdirSync(path.join(userDataDir, 'chrome'), { recursive: true });
        writeFileSync(path.join(userDataDir, 'chrome', 'userContent.css'), reader.userStyle);
        prefs['toolkit.legacyUserProfileCustomizations.stylesheets'] = true;
      }
      // Firefox's own colours in place of the page's, always: its colour
      // settings' override of the page set to its strongest.
      if (reader.forcedColors) throw new EngineError('Firefox\'s driver forces no colours; its own colours stand for them');
      if (reader.colors)
        Object.assign(prefs, { 'browser.display.document_color_use': 2, 'browser.display.use_system_colors': false,
                               'browser.display.foreground_color': reader.colors.foreground,
                               'browser.display.background_color': reader.colors.background });
    }
    let browser;
    try {
      browser = await puppeteer.launch(launch);
    } catch (error) {
      if (!kept) rmSync(profile, { recursive: true, force: true });
      throw new EngineError(`${engine} did not start: ${error.message.split('\n')[0]}`);
    }
    return new PuppeteerBrowser(engine, browser, kept ? null : profile, settings);
  }

  constructor(engine, browser, profile, settings) {
    this.engine = engine;
    this.browser = browser;
    this.profile = profile;
    this.settings = settings;
    this.version = null;
  }

  async newPage() {
    const page = await this.browser.newPage();
    const s = this.settings;
    await page.setViewport(s.phone
      ? { width: s.width, height: s.height, deviceScaleFactor: 3, isMobile: true, hasTouch: true }
      : { width: s.width, height: s.height, deviceScaleFactor: 1 });
    this.version ??= await this.browser.version();
    // Forced colours, as the system would force them: the media feature and
    // the palette with it (the DevTools protocol's emulation of both).
    const forced = s.reader.forcedColors;
    if (forced) {
      const session = await page.createCDPSession();
      await session.send('Emulation.setEmulatedMedia', { features: [
        { name: 'forced-colors', value: 'active' }, { name: 'prefers-color-scheme', value: forced }] });
    }
    return new PuppeteerPage(this, page);
  }

  async close() {
    try {
      await this.browser.close();
    } finally {
      if (this.profile) rmSync(this.profile, { recursive: true, force: true });
    }
  }
}

// The NSS database in FOLDER made where there is none, trusting the
// certificate authority in the PEM file AUTHORITY for web sites.
function Trust(folder, authority) {
  mkdirSync(folder, { recursive: true });
  const certutil = (...args) => {
    try {
      execFileSync('certutil', ['-d', `sql:${folder}`, ...args], { stdio: 'pipe' });
    } catch (error) {
      const why = error.code === 'ENOENT' ? 'certutil is not installed (libnss3-tools)' : String(error.stderr || error.message).trim();
      throw new EngineError(`the authority ${authority} could not be trusted: ${why}`);
    }
  };
  if (!existsSync(path.join(folder, 'cert9.db'))) certutil('-N', '--empty-password');
  certutil('-A', '-n', 'Quenlith test authority', '-t', 'C,,', '-i', authority);
}

class PuppeteerPage extends PageBase {
  constructor(owner, page) {
    super(owner);
    this.page = page;
    page.on('request', (request) => this.requests.push(request.url()));
    page.on('pageerror', (error) => this.errors.push(String(error)));
    page.on('console', (message) => { if (message.type() === 'error') this.errors.push(message.text()); });
    page.on('dialog', (dialog) => { this.errors.push(`dialog: ${dialog.message()}`); dialog.dismiss(); });
    // The driver reports each request the page makes, and its errors.
    this.canLogRequests = true;
    this.canLogErrors = true;
  }

  // SECONDS: how long the page may take to load, at the machine's time
  // scale (Firefox has been seen to report no end at all of a navigation to
  // a site out of reach).
  async goto(url, seconds = 30) {
    this.requests = [];
    this.errors = [];
    await this.page.goto(url, { waitUntil: 'load', timeout: Scaled(seconds) * 1000 });
    await this.addUserStyle();
  }

  async reload() {
    await this.page.reload({ waitUntil: 'load' });
    await this.addUserStyle();
  }

  // Chromium has no style sheet of the person's own: the reader's is added
  // to the document as an extension adds one, past the page's policy
  // (Firefox reads it from the profile itself).
  async addUserStyle() {
    const style = this.owner.settings.reader.userStyle;
    if (!style || this.owner.engine !== 'chromium') return;
    const session = await this.page.createCDPSession();
    try {
      const { frameTree } = await session.send('Page.getFrameTree');
      await session.send('DOM.enable');
      await session.send('CSS.enable');
      const { styleSheetId } = await session.send('CSS.createStyleSheet', { frameId: frameTree.frame.id });
      await session.send('CSS.setStyleSheetText', { styleSheetId, text: style });
    } finally {
      await session.detach();
    }
    // Laid out again with it, as the page is before a person acts on it:
    // two frames drawn.
    await this.eval(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }

  // What the browser answers with when a site asks for a sign-in (HTTP
  // authentication) in this page: CREDENTIALS ({ username, password }), or
  // none (null), as a person fills in the browser's own sign-in box. Only
  // the browser's own asking is answered, never a page's or a worker's
  // answer with the status 401.
  async authenticate(credentials) {
    await this.page.authenticate(credentials);
  }

  // Holds back every request of this page to an address PATTERN matches,
  // as a slow network does, until release() lets them go on (and every
  // later one): so that the site can go down while the page waits for
  // them. Returns { held() (how many are held now), release() }.
  async holdRequests(pattern) {
    const held = [];
    let released = false;
    await this.page.setRequestInterception(true);
    this.page.on('request', (request) => {
      if (!released && pattern.test(request.url())) held.push(request);
      else request.continue().catch(() => {});
    });
    return {
      held: () => held.length,
      release: async () => {
        released = true;
        for (const request of held.splice(0)) await request.continue().catch(() => {});
      },
    };
  }

  // The frame the element SELECTOR of this page (an iframe) holds, as a
  // page of its own: looked at through script, clicked at its place.
  async frame(selector) {
    const element = await this.page.$(selector);
    if (!element) throw new Error(`no element ${selector} on the page`);
    const frame = await element.contentFrame();
    if (!frame) throw new Error(`${selector} holds no frame`);
    return new PuppeteerFrame(this, frame, selector);
  }

  // The network cut (true) or back: Chromium's; null where the driver
  // cannot.
  async setOffline(offline) {
    if (this.owner.engine !== 'chromium') return null;
    await this.page.setOfflineMode(offline);
    return offline;
  }

  // What stops the browser from installing the page as an app
  // (Page.getInstallabilityErrors): Chromium's; null elsewhere.
  async installabilityErrors() {
    if (this.owner.engine !== 'chromium') return null;
    const session = await this.page.createCDPSession();
    try {
      return (await session.send('Page.getInstallabilityErrors')).installabilityErrors;
    } finally {
      await session.detach();
    }
  }

  // Runs before any script of every document this page loads.
  async beforeEachDocument(source) {
    await this.page.evaluateOnNewDocument(source);
  }

  async evalSource(body, args) {
    return this.page.evaluate(new Function(body), ...args);
  }

  async mouseClick(x, y) {
    await this.page.mouse.click(x, y);
  }

  async mouseDrag(x, y, dx, dy) {
    const mouse = this.page.mouse;
    await mouse.move(x, y);
    await mouse.down();
    await mouse.move(x + dx / 2, y + dy / 2, { steps: 4 });
    await mouse.move(x + dx, y + dy, { steps: 4 });
    await mouse.up();
  }

  async touchTap(x, y) {
    await this.page.touchscreen.tap(x, y);
  }

  async mouseWheel(x, y, dy) {
    await this.page.mouse.move(x, y);
    await this.page.mouse.wheel({ deltaY: dy });
  }

  async press(chord) {
    const { modifiers, key } = SplitChord(chord);
    // Puppeteer names no keypad Enter over WebDriver BiDi: Firefox gets
    // WebDriver's own code for it.
    const named = this.owner.engine === 'firefox' && key === 'NumpadEnter' ? WebDriverKeys.NumpadEnter : key;
    for (const m of modifiers) await this.page.keyboard.down(m);
    await this.page.keyboard.press(named);
    for (const m of modifiers.reverse()) await this.page.keyboard.up(m);
    await this.settle();
  }

  async type(text) {
    await this.page.keyboard.type(text);
  }

  async screenshot(file) {
    await this.page.screenshot({ path: file });
  }

  // The page printed to FILE, a PDF of A4 pages.
  async pdf(file) {
    await this.page.pdf({ path: file, format: 'A4' });
  }

  // The page's viewport at WIDTH x HEIGHT, as the screen turned: a phone's
  // stays one.
  async resize(width, height) {
    const s = this.owner.settings;
    await this.page.setViewport(s.phone
      ? { width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: width > height }
      : { width, height, deviceScaleFactor: 1 });
  }

  // The accessibility tree as the engine gives it to assistive technology
  // (Chromium only: its own tree through the DevTools protocol).
  async accessibilityTree() {
    if (this.owner.engine !== 'chromium') return null;
    return this.page.accessibility.snapshot({ interestingOnly: false });
  }

  async close() {
    await this.page.close();
  }
}

// A frame of a page: its script run in the frame, its clicks at the
// frame's place in the page.
class PuppeteerFrame extends PageBase {
  constructor(page, frame, selector) {
    super(page.owner);
    this.top = page;
    this.frame = frame;
    this.selector = selector;
  }

  async evalSource(body, args) {
    return this.frame.evaluate(new Function(body), ...args);
  }

  // Where the frame's content begins in the page's viewport.
  async origin() {
    return this.top.eval((selector) => {
      const e = document.querySelector(selector);
      const r = e.getBoundingClientRect();
      return [r.left + e.clientLeft, r.top + e.clientTop];
    }, this.selector);
  }

  // A frame of another site is drawn by a process of its own, and takes
  // input only once its content has been drawn and handed to the page's:
  // the click waits for two of its frames to be drawn.
  async mouseClick(x, y) {
    await this.eval(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const [left, top] = await this.origin();
    await this.top.mouseClick(left + x, top + y);
  }
}

// ------------------------------------------------------------------ WebKit
// A port on 127.0.0.1 that was free a moment ago (another process may take
// it before the caller binds it), and that this process was never given
// before: a site's origin is its name and port, and a browser keeps what a
// site left (its worker, its caches, its cookies) for a later server that
// happens to get the same port, which would then not be the new site it is
// meant to be. The system picks ports at random, among some 28,000: two of
// a suite's eighty or so servers share one in about one run in ten.
const PortsGiven = new Set();
export async function FreePort() {
  for (;;) {
    const port = await new Promise((resolve, reject) => {
      const server = net.createServer();
      server.on('error', reject);
      server.listen(0, '127.0.0.1', () => {
        const { port: given } = server.address();
        server.close(() => resolve(given));
      });
    });
    if (!PortsGiven.has(port)) {
      PortsGiven.add(port);
      return port;
    }
  }
}

// fetch(URL, OPTIONS), then READ(response), within SECONDS, or a
// TimeoutError. The deadline is a timer raced against the request, not the
// request's abort alone: Node 18's fetch (Debian 12's) loses the abort of a
// pending request once the garbage collector has run, and a request that a
// server never answers then waits for good.
export async function FetchWithin(url, options, seconds, read = (response) => response) {
  const controller = new AbortController();
  let timer;
  const deadline = new Promise((resolve, reject) => {
    timer = setTimeout(() => {
      const error = new Error(`no answer in ${seconds} s`);
      error.name = 'TimeoutError';
      reject(error);
      controller.abort(error);
    }, seconds * 1000);
  });
  const answer = fetch(url, { ...options, signal: controller.signal }).then(read);
  answer.catch(() => {}); // the late end of a request given up
  try {
    return await Promise.race([answer, deadline]);
  } finally {
    clearTimeout(timer);
  }
}

// Waits for PREDICATE (async, true when ready) for at most SECONDS.
async function Until(predicate, seconds, what) {
  seconds = Scaled(seconds);
  const end = Date.now() + seconds * 1000;
  for (;;) {
    if (await predicate().catch(() => false)) return;
    if (Date.now() > end) throw new EngineError(`timed out after ${seconds.toFixed(1)} s waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// GROUP: the child leads a process group of its own, which Stopped ends
// whole (a driver and the browsers it started).
function Started(command, args, env, log, group = false) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: group });
  child.group = group;
  child.stdout.on('data', (d) => log.push(String(d)));
  child.stderr.on('data', (d) => log.push(String(d)));
  child.on('error', (error) => log.push(`${command}: ${error.message}`));
  return child;
}

function Stopped(child) {
  if (!child) return Promise.resolve();
  const signal = (name) => {
    try {
      if (child.group) process.kill(-child.pid, name);
      else child.kill(name);
    } catch {
      // Already gone.
    }
  };
  // The rest of a group, once its leader has gone: killed, and waited for
  // until none of it is left (for at most 5 s).
  const rest = async () => {
    if (!child.group) return;
    signal('SIGKILL');
    await Until(async () => {
      try {
        process.kill(-child.pid, 0);
        return false;
      } catch {
        return true;
      }
    }, 5, `the process group ${child.pid} to end`).catch(() => {});
  };
  if (child.exitCode !== null || child.signalCode !== null) return rest();
  return new Promise((resolve) => {
    child.once('exit', () => rest().then(resolve));
    signal('SIGTERM');
    setTimeout(() => signal('SIGKILL'), 3000).unref();
  });
}

class WebKitBrowser {
  static async Open(settings) {
    Need(Executables.webkitDriver, "Debian's webkit2gtk-driver");
    Need(Executables.miniBrowser, "WebKitGTK's MiniBrowser (libwebkit2gtk-4.1-0)");
    const home = mkdtempSync(path.join(tmpdir(), 'quenlith-webkit-'));
    const log = [];
    const self = new WebKitBrowser(home, log, settings);
    try {
      await self.start();
    } catch (error) {
      await self.close();
      const said = log.join('').trim().split('\n').slice(-3).join(' | ');
      throw new EngineError(`webkit did not start: ${error.message}${said ? ` (${said})` : ''}`);
    }
    return self;
  }

  constructor(home, log, settings) {
    this.engine = 'webkit';
    this.home = home;
    this.log = log;
    this.settings = settings;
    this.version = null;
    this.restarts = 0;
  }

  async start() {
    // MiniBrowser is a GTK window: it needs an X server, which the caller
    // gives (tests/harness/with_display.py starts one of the harness's).
    const display = process.env.DISPLAY;
    if (!display) throw new EngineError('WebKitGTK\'s MiniBrowser needs an X server: run this under ' +
                                        'tests/harness/with_display.py 1920x1200');
    // GTK keeps a window at least as wide as its tool bar wants; a style of
    // the session's own lets it be as narrow as a phone.
    mkdirSync(path.join(this.home, 'config/gtk-3.0'), { recursive: true });
    writeFileSync(path.join(this.home, 'config/gtk-3.0/gtk.css'),
                  '* { min-width: 0; } entry { min-width: 0; } button { min-width: 0; padding: 0; }\n');
    // WebKitGTK takes the preferred language from the process's locale: one
    // of the session's own, compiled here (Debian's locales).
    const lang = this.settings.lang.replace('-', '_');
    const locales = path.join(this.home, 'locales');
    mkdirSync(locales);
    try {
      execFileSync('localedef', ['-i', lang, '-f', 'UTF-8', path.join(locales, `${lang}.UTF-8`)], { stdio: 'pipe' });
    } catch (error) {
      throw new EngineError(`the locale ${lang}.UTF-8 could not be made (localedef: ${String(error.stderr || error.message).trim()})`);
    }
    this.env = {
      ...process.env, DISPLAY: display, HOME: this.home, XDG_CONFIG_HOME: path.join(this.home, 'config'),
      XDG_CACHE_HOME: path.join(this.home, 'cache'), XDG_DATA_HOME: path.join(this.home, 'data'),
      XDG_RUNTIME_DIR: this.home, LANGUAGE: lang, LC_ALL: `${lang}.UTF-8`, LANG: `${lang}.UTF-8`, LOCPATH: locales, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1',
    };
    delete this.env.WAYLAND_DISPLAY;
    await this.startDriver();
  }

  // A port found free may be taken by another process before the driver
  // binds it: the driver then ends at once, and another port is tried.
  async startDriver() {
    for (let attempt = 1; ; ++attempt) {
      const port = await FreePort();
      this.base = `http://127.0.0.1:${port}`;
      const driver = Started(this.settings.webkitDriver, [`--port=${port}`], this.env, this.log, true);
      this.driver = driver;
      const ended = () => driver.exitCode !== null || driver.signalCode !== null;
      await Until(async () => {
        if (ended()) return true;
        return (await FetchWithin(`${this.base}/status`, {}, 5)).ok;
      }, 15, 'WebKitWebDriver');
      if (!ended()) return;
      if (attempt === 5) throw new EngineError(`WebKitWebDriver ended as it started, on five ports in turn`);
    }
  }

  // A command gets an answer within SECONDS, or fails saying so.
  async command(method, url, body, seconds = 120) {
    let response;
    let reply;
    try {
      [response, reply] = await FetchWithin(this.base + url, {
        method, headers: { 'content-type': 'application/json; charset=utf-8' },
        body: body === undefined ? undefined : JSON.stringify(body),
      }, seconds, async (answer) => [answer, await answer.json()]);
    } catch (error) {
      const why = error.name === 'TimeoutError' ? `no answer in ${seconds} s`
        : `no answer (${error.cause?.message ?? error.message})`;
      throw new NoAnswer(`WebDriver ${method} ${url}: ${why}`);
    }
    if (!response.ok) {
      const v = reply.value || {};
      throw new Error(`WebDriver ${method} ${url}: ${v.error}: ${v.message}`);
    }
    return reply.value;
  }

  // Under load WebKitWebDriver has been seen to hang on a session's start
  // for good: past the deadline the driver and its browser are ended and a
  // new driver gets one more try.
  async newPage() {
    const start = () => this.command('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {
        binary: Executables.miniBrowser, args: ['--automation'] } } },
    }, this.settings.sessionSeconds);
    let session;
    try {
      session = await start();
    } catch (error) {
      if (!(error instanceof NoAnswer)) throw error;
      this.restarts += 1;
      process.stderr.write(`webkit: ${error.message}; WebKitWebDriver restarted\n`);
      await Stopped(this.driver);
      await this.startDriver();
      try {
        session = await start();
      } catch (again) {
        if (!(again instanceof NoAnswer)) throw again;
        const said = this.log.join('').trim().split('\n').slice(-3).join(' | ');
        throw new EngineError(`webkit: no page: WebKitWebDriver started no session, twice (${error.message}; then, ` +
                              `after a restart, ${again.message})${said ? ` (${said})` : ''}`);
      }
    }
    this.version ??= `WebKitGTK ${session.capabilities.browserVersion}`;
    const page = new WebKitPage(this, `/session/${session.sessionId}`);
    await page.setViewport(this.settings.width, this.settings.height);
    return page;
  }

  async close() {
    await Stopped(this.driver);
    rmSync(this.home, { recursive: true, force: true });
  }
}

class WebKitPage extends PageBase {
  constructor(owner, session) {
    super(owner);
    this.session = session;
    // Classic WebDriver reports neither the page's requests nor its
    // console: the tests show those checks as skipped here.
    this.canLogRequests = false;
    this.canLogErrors = false;
  }

  command(method, url, body) {
    return this.owner.command(method, this.session + url, body);
  }

  // The window's outer size for a viewport of WIDTH x HEIGHT: its tool bar
  // and frame are added, as the window shows them once it has the size
  // WIDTH x HEIGHT. The window takes a size after the command that asks for
  // it has returned (a busy machine's window manager takes a while), and a
  // viewport read before then is the last size's: each size is waited for
  // before the next is worked out from it. A window that cannot be made as
  // small as that (GTK keeps it as wide as its tool bar) stays as it is.
  async setViewport(width, height) {
    const sized = async (w, h) => {
      await this.command('POST', '/window/rect', { width: w, height: h });
      await Until(async () => {
        const rect = await this.command('GET', '/window/rect');
        return rect.width === w && rect.height === h;
      }, 10, `the window at ${w}x${h}`).catch(() => {});
    };
    await sized(width, height);
    const [w, h] = await this.evalSource('return [window.innerWidth, window.innerHeight];', []);
    if (w !== width || h !== height) await sized(width + (width - w), height + (height - h));
  }

  // Classic WebDriver has no way to run a script before the page's own: no
  // beforeEachDocument here.
  async goto(url) {
    await this.command('POST', '/url', { url });
  }

  async evalSource(body, args) {
    return this.command('POST', '/execute/sync', { script: body, args });
  }

  async actions(...sources) {
    await this.command('POST', '/actions', { actions: sources });
    await this.command('DELETE', '/actions');
  }

  async mouseClick(x, y) {
    await this.actions({ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 },
      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] });
  }

  async mouseDrag(x, y, dx, dy) {
    const steps = [];
    for (let n = 1; n <= 8; ++n)
      steps.push({ type: 'pointerMove', x: Math.round(x + (dx * n) / 8), y: Math.round(y + (dy * n) / 8),
                   origin: 'viewport', duration: 10 });
    await this.actions({ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 },
      { type: 'pointerDown', button: 0 }, ...steps, { type: 'pointerUp', button: 0 }] });
  }

  async mouseWheel(x, y, dy) {
    await this.actions({ type: 'wheel', id: 'wheel', actions: [
      { type: 'scroll', x: Math.round(x), y: Math.round(y), deltaX: 0, deltaY: Math.round(dy), origin: 'viewport', duration: 0 }] });
  }

  async touchTap(x, y) {
    await this.actions({ type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' }, actions: [
      { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 },
      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] });
  }

  async press(chord) {
    const { modifiers, key } = SplitChord(chord);
    const code = (k) => WebDriverKeys[k] ?? k;
    const down = [...modifiers, key].map((k) => ({ type: 'keyDown', value: code(k) }));
    const up = [key, ...modifiers.reverse()].map((k) => ({ type: 'keyUp', value: code(k) }));
    await this.actions({ type: 'key', id: 'keyboard', actions: [...down, ...up] });
    await this.settle();
  }

  async type(text) {
    const actions = [];
    for (const c of text) actions.push({ type: 'keyDown', value: c }, { type: 'keyUp', value: c });
    await this.actions({ type: 'key', id: 'keyboard', actions });
  }

  async screenshot(file) {
    writeFileSync(file, Buffer.from(await this.command('GET', '/screenshot'), 'base64'));
  }

  // WebKitWebDriver has no print command: no pdf here.

  async resize(width, height) {
    await this.setViewport(width, height);
  }

  async accessibilityTree() {
    return null;
  }

  async close() {
    await this.command('DELETE', '');
  }
}

// The page: the main window and the About box of the desktop program, on
// the engine in WebAssembly. Every handler runs to its end before the page
// takes further input, as on the desktop.
//
// The page's builder puts constants in front of this script: the digest of
// the module (ModuleDigest), and in the hosted edition its file
// (ModuleFile); the texts of a first press with "." (ExpectedTexts);
// everything the page shows (WindowsMarkup, PageTitle, Icon); the lines it
// may show in place of the windows (Texts); and copies of what must stand
// in the markup around the script (PagePolicy, less the script's own hash
// in the one file; Texts.notRun, NoScriptMarkup, PageShape, MarkupIcon).
// The browser runs this script only when it is the one built (the one
// file's Content-Security-Policy holds its hash; the hosted edition's page
// names it with its digest); the script shows its windows only when the
// markup, the style, the module and a first press are as built.
import { LoadCheckedEngine, DamagedError, Sha256Hex } from './engine.mjs';
import { AppendLines, EditsPlainText, MakePlainTextBox, TextOf } from './memo.mjs';

const $ = (id) => document.getElementById(id);
let Engine = null;

// The floor script (web/floor.js) sees that this script ran.
document.documentElement.setAttribute('data-started', '');

// The decimal separator: that of the browser's first preferred language,
// when it is one ASCII character; "." otherwise.
let DecimalSeparator = '.';
function LoadDecimalSeparator() {
  let separator = '.';
  try {
    const language = (navigator.languages && navigator.languages[0]) || navigator.language || undefined;
    const part = new Intl.NumberFormat(language).formatToParts(1.5).find((p) => p.type === 'decimal');
    if (part && part.value.length === 1 && part.value.charCodeAt(0) < 0x80) separator = part.value;
  } catch {
    // An unknown language tag: "." as for a locale that cannot be had.
  }
  DecimalSeparator = separator;
}

let ScrollPending = false; // the columns' scrolling waits for the next frame

// Start: the whole computation ends before the first line is appended. Each
// column then takes its 13 lines at once; the page shows nothing before the
// handler ends, so this is what appending row by row shows.
function Button1Click() {
  const texts = Engine.PressTexts(DecimalSeparator);
  const count = Engine.UnknownCount;
  const memos = [];
  for (let i = 1; i <= count; ++i) {
    memos.push($(`Memo${i}`));
    AppendLines(memos[i - 1], texts.filter((_, n) => n % count === i - 1));
  }
  // The newest lines into view at the next frame, which lays the columns
  // out once, however many presses came before it.
  if (!ScrollPending) {
    ScrollPending = true;
    requestAnimationFrame(() => {
      ScrollPending = false;
      for (const memo of memos) memo.scrollTop = memo.scrollHeight;
    });
  }
}

// Exit: a page cannot end its browser tab. Where the browser keeps the page
// open, the run ends as a page can: the windows go, and one line says so.
function Button2Click() {
  window.close();
  setTimeout(() => {
    if (window.closed) return;
    Engine = null;
    $('Form1').remove();
    $('AboutBox').remove();
    document.removeEventListener('keydown', OnKeyDown, true);
    document.removeEventListener('keyup', OnKeyUp, true);
    const ended = $('Ended');
    ended.hidden = false;
    ended.focus();
  }, 0);
}

// About: shows the box without blocking the window. Placed the first time,
// then where it was last; shown already, nothing changes. When it hides
// with the focus inside it, the focus goes back to the control that had it
// before, as on the desktop.
let AboutPlaced = false;
let AboutFocus = null;
let FocusBeforeAbout = null;
function N1Click() {
  const box = $('AboutBox');
  if (!box.hidden) return;
  const before = document.activeElement;
  FocusBeforeAbout = before && before !== document.body && !box.contains(before) ? before : null;
  box.hidden = false;
  if (!AboutPlaced) {
    PlaceAboutBox(box);
    AboutPlaced = true;
  } else {
    KeepBoxOnScreen(box);
  }
  (AboutFocus || $('Edit1')).focus();
}

function OKButtonClick() {
  const box = $('AboutBox');
  const hadFocus = box.contains(document.activeElement) || document.activeElement === document.body;
  box.hidden = true;
  if (!hadFocus) return;
  const back = FocusBeforeAbout && FocusBeforeAbout.isConnected ? FocusBeforeAbout : $('Button1');
  back.focus();
}

// The visible part of the page, in page coordinates.
function VisibleArea() {
  const root = document.documentElement;
  return { left: window.scrollX, top: window.scrollY, width: root.clientWidth, height: root.clientHeight };
}

function Overlaps(a, b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

function PageRect(element) {
  const r = element.getBoundingClientRect();
  return { left: r.left + window.scrollX, top: r.top + window.scrollY,
           right: r.right + window.scrollX, bottom: r.bottom + window.scrollY };
}

// The first place: centred in the visible part of the page, as the desktop
// box is centred on the screen. Where that covers 开始 or 退出, below or
// above them instead, if the box fits there in the visible part.
function PlaceAboutBox(box) {
  const view = VisibleArea();
  const width = box.offsetWidth;
  const height = box.offsetHeight;
  const left = Math.max(0, Math.trunc(view.left + (view.width - width) / 2));
  const centred = Math.max(0, Math.trunc(view.top + (view.height - height) / 2));
  const buttons = [PageRect($('Button1')), PageRect($('Button2'))];
  const below = Math.max(...buttons.map((b) => b.bottom)) + 8;
  const above = Math.min(...buttons.map((b) => b.top)) - 8 - height;
  const fits = (top) => top >= view.top && top + height <= view.top + view.height;
  const free = (top) => !buttons.some((b) => Overlaps(b, { left, top, right: left + width, bottom: top + height }));
  const top = [centred, below, above].find((t) => fits(t) && free(t)) ?? centred;
  MoveBox(box, left, top);
}

function MoveBox(box, left, top) {
  box.style.left = `${left}px`;
  box.style.top = `${top}px`;
}

// Where it was, moved as little as it takes to lie wholly in the visible
// part of the page (its top first, where it is taller): after the screen
// turns, or the window narrows, it would otherwise stand past the edge,
// and a phone's browser would zoom the whole page out to show it.
function KeepBoxOnScreen(box) {
  const view = VisibleArea();
  const left = Math.max(view.left, Math.min(box.offsetLeft, view.left + view.width - box.offsetWidth));
  const top = Math.max(view.top, Math.min(box.offsetTop, view.top + view.height - box.offsetHeight));
  if (left !== box.offsetLeft || top !== box.offsetTop) MoveBox(box, left, top);
}

// Each column that shows its newest lines (as after a press) shows them
// still when it is laid out at another size, the screen turned: its
// scrolling would otherwise stay where it was, with some of them below.
const AtEnd = new WeakMap();
function FollowColumnEnds(memos) {
  const atEnd = (memo) => memo.scrollTop + memo.clientHeight >= memo.scrollHeight - 2;
  const observer = new ResizeObserver((entries) => {
    for (const { target } of entries) if (AtEnd.get(target)) target.scrollTop = target.scrollHeight;
  });
  for (const memo of memos) {
    AtEnd.set(memo, true);
    memo.addEventListener('scroll', () => AtEnd.set(memo, atEnd(memo)), { passive: true });
    observer.observe(memo);
  }
}

const Handlers = { Button1Click, Button2Click, N1Click, OKButtonClick };

// The platform's dispatch: a failure in a handler is reported in an error
// box and the run goes on.
function Dispatch(handler) {
  try {
    handler();
  } catch (error) {
    window.alert(error && error.message ? error.message : String(error));
  }
}

// The About box moves with its caption, by mouse, pen or touch. It stays
// inside the page as the page is without it: the page never grows, and the
// caption can always be reached.
function MakeMovable(box) {
  const caption = box.querySelector('.caption');
  let from = null;
  caption.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || event.target.closest('button')) return;
    const root = document.documentElement;
    const form = PageRect($('Form1'));
    from = {
      x: event.pageX - box.offsetLeft, y: event.pageY - box.offsetTop,
      right: Math.max(root.clientWidth, form.right) - box.offsetWidth,
      bottom: Math.max(window.scrollY + root.clientHeight, form.bottom) - box.offsetHeight,
    };
    caption.setPointerCapture(event.pointerId);
    event.preventDefault();
  });
  caption.addEventListener('pointermove', (event) => {
    if (!from) return;
    const left = Math.min(Math.max(0, event.pageX - from.x), Math.max(0, from.right));
    const top = Math.min(Math.max(0, event.pageY - from.y), Math.max(0, from.bottom));
    MoveBox(box, left, top);
  });
  const stop = () => { from = null; };
  caption.addEventListener('pointerup', stop);
  caption.addEventListener('pointercancel', stop);
}

// Keyboard. F10 or a tap of Alt puts the focus on the menu bar, where Enter
// or Space chooses the item and Escape (or F10 or Alt again) gives the focus
// back. In the About box, Tab goes round its own controls, Enter in Edit1
// clicks the default button, and Escape does nothing. F6 moves between the
// window and the box.
let MenuReturn = null;
let AltAlone = false;
function EnterMenu() {
  MenuReturn = document.activeElement;
  $('N1').focus();
}
function LeaveMenu() {
  const back = MenuReturn;
  MenuReturn = null;
  if (back && back.isConnected && back !== document.body) back.focus();
  else $('Button1').focus();
}
function InMenu() {
  return document.activeElement && document.activeElement.closest('#MainMenu1') !== null;
}

function OnKeyDown(event) {
  AltAlone = event.key === 'Alt' && !event.repeat && !event.ctrlKey && !event.shiftKey && !event.metaKey;
  const box = $('AboutBox');
  const inBox = !box.hidden && box.contains(document.activeElement);
  if (event.key === 'F10' && !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey) {
    event.preventDefault();
    InMenu() ? LeaveMenu() : EnterMenu();
  } else if (InMenu() && event.key === 'Escape') {
    event.preventDefault();
    LeaveMenu();
  } else if (InMenu() && (event.key === 'Enter' || event.key === ' ')) {
    event.preventDefault();
    const item = document.activeElement;
    LeaveMenu();
    item.click();
  } else if (inBox && event.key === 'Tab') {
    const stops = [$('Edit1'), $('OKButton')];
    const at = stops.indexOf(document.activeElement);
    event.preventDefault();
    stops[(at + (event.shiftKey ? stops.length - 1 : 1)) % stops.length].focus();
  } else if (inBox && event.key === 'Enter' && document.activeElement.tagName !== 'BUTTON') {
    event.preventDefault();
    box.querySelector('button[data-default]').click();
  } else if (event.key === 'F6' && !box.hidden) {
    event.preventDefault();
    if (inBox) $('Button1').focus();
    else (AboutFocus || $('Edit1')).focus();
  }
}

function OnKeyUp(event) {
  if (event.key === 'Alt' && AltAlone) {
    event.preventDefault();
    InMenu() ? LeaveMenu() : EnterMenu();
  }
  AltAlone = false;
}

const NoWebAssembly = '此浏览器不支持 WebAssembly，无法运行本程序。 This browser does not support WebAssembly, which Quenlith needs.';
const CannotLoad = '计算模块无法载入，本程序无法运行。 The computing module could not be loaded; Quenlith cannot run.';
const CannotStart = '本程序无法在此浏览器中启动。 Quenlith could not start in this browser.';

// A line of Texts with its {name}s filled in.
function Text(name, fills = {}) {
  return Object.entries(fills).reduce((text, [key, value]) => text.replaceAll(`{${key}}`, String(value)), Texts[name]);
}

// One line in place of everything else on the page, made here: the markup's
// own line may be the damaged part.
function Fail(message) {
  const line = document.createElement('p');
  line.id = 'Failure';
  line.className = 'notice';
  line.setAttribute('role', 'alert');
  line.textContent = message;
  document.body.replaceChildren(line);
}

// Whether the markup around this script is as built: the policy that
// checks the scripts, the style and the module's loading; the line shown
// when the script did not run; the line shown without scripts; the title,
// the icon and the language; the doctype, without which the page runs in
// quirks mode. A flipped bit anywhere there shows as damage. The encoding
// is the one the page declares: a server may name another in its own
// header, which reads the page, all ASCII, the same.
function MarkupIsAsBuilt() {
  const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
  const content = policy ? policy.getAttribute('content') : '';
  const [before, after] = PagePolicy.split('@SCRIPT_HASH@');
  const policyAsBuilt = after === undefined ? content === before
    : content.startsWith(before) && content.endsWith(after) &&
      /^'sha256-[A-Za-z0-9+/]{43}='$/.test(content.slice(before.length, content.length - after.length));
  const failure = document.getElementById('Failure');
  const noscript = document.querySelector('noscript');
  const charset = document.querySelectorAll('meta[charset]');
  return policyAsBuilt && document.querySelectorAll('meta[http-equiv]').length === 1 &&
    !!failure && failure.textContent === Texts.notRun && failure.className === 'notice late' &&
    !!noscript && noscript.textContent === NoScriptMarkup &&
    document.title === PageTitle && document.documentElement.lang === 'zh-CN' &&
    charset.length === 1 && charset[0].getAttribute('charset') === 'utf-8' &&
    document.compatMode === 'CSS1Compat' &&
    document.querySelector('link[rel="icon"]')?.getAttribute('href') === MarkupIcon &&
    ShapeIsAsBuilt();
}

// The head and the body begin with the elements built, in order, and hold
// no text of their own (a tag that a flipped bit has broken shows as text);
// each named meta has its content. Elements after those built are let be:
// browser extensions, and sites, add their own there.
function ShapeIsAsBuilt() {
  const shape = (parent) => [...parent.childNodes]
    .filter((node) => node.nodeType !== Node.TEXT_NODE || node.textContent.trim() !== '')
    .map((node) => (node.nodeType === Node.ELEMENT_NODE ? node.tagName : '#text'));
  const begins = (a, b) => !a.includes('#text') && b.every((x, n) => a[n] === x);
  return document.documentElement.firstElementChild === document.head && document.head.nextElementSibling ===
    document.body && begins(shape(document.head), PageShape.head) && begins(shape(document.body), PageShape.body) &&
    Object.entries(PageShape.metas).every(([name, content]) => {
      const metas = document.querySelectorAll(`meta[name="${name}"]`);
      return metas.length === 1 && metas[0].getAttribute('content') === content;
    });
}

// Why the page cannot run, as a line.
class CannotRun extends Error {}

// The module's bytes: in the one file from its base64 text (a text that is
// no longer base64 throws, as damage); in the hosted edition from its file.
async function ModuleBytes() {
  if (!HostedEdition) {
    const text = document.getElementById('EngineModule').textContent.trim();
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  }
  let response;
  try {
    response = await fetch(ModuleFile);
  } catch {
    // The site's policy or the network: the module file was never had.
    throw new CannotRun(navigator.onLine === false ? CannotLoad : Texts.policy);
  }
  if (!response.ok) throw new CannotRun(Text('missing', { file: ModuleFile, status: response.status }));
  return new Uint8Array(await response.arrayBuffer());
}

// Why the hosted edition's style did not apply: its file is missing, of
// another type, not the one built, or intact and forbidden by the site's
// policy.
async function WhyNoStyle() {
  const link = document.querySelector('link[rel="stylesheet"]');
  if (!HostedEdition || !link) return Texts.damaged;
  const name = link.getAttribute('href');
  const response = await fetch(name, { cache: 'no-store' }).catch(() => null);
  if (!response) return Texts.damaged;
  if (!response.ok) return Text('missing', { file: name, status: response.status });
  const type = (response.headers.get('Content-Type') ?? '').split(';')[0].trim().toLowerCase();
  if (type !== 'text/css') return Text('type', { file: name, type: type || '?', ext: '.css', wanted: 'text/css' });
  // The digest the page names for it, against the file's.
  const named = Array.from(atob(link.integrity.replace(/^sha256-/, '')),
                           (c) => c.charCodeAt(0).toString(16).padStart(2, '0')).join('');
  return Sha256Hex(new Uint8Array(await response.arrayBuffer())) === named ? Texts.policy : Texts.damaged;
}

// Whether the browser lets this page compile WebAssembly at all: a site's
// Content-Security-Policy without 'wasm-unsafe-eval' forbids it, even for
// the smallest module there is.
function WebAssemblyAllowed() {
  try {
    new WebAssembly.Module(new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]));
    return true;
  } catch {
    return false;
  }
}

// The page as built, or one line saying why it cannot run: damage (the
// markup, the style, the floor script, the module or a first press not as
// built) is told apart from a browser too old for the page, from one that
// cannot run the module, from a site that lacks a file, serves one as
// another type or forbids what the page needs, and from a fault of the
// page's own start-up.
async function Start() {
  // Below the engines the page needs, the floor script (web/floor.js) has
  // said so; where it did not run, the policy turned it away as damaged.
  const floor = document.documentElement.getAttribute('data-floor');
  if (floor === 'below') return;
  let bytes;
  try {
    if (floor !== 'met' || !MarkupIsAsBuilt())
      throw new DamagedError('the markup or the floor script is not as built');
    // The style runs only when it is the one built, as the script does.
    const style = getComputedStyle(document.documentElement).getPropertyValue('--quenlith-style').trim();
    if (style !== 'built') throw new CannotRun(await WhyNoStyle());
    bytes = await ModuleBytes();
  } catch (error) {
    Fail(error instanceof CannotRun ? error.message : Texts.damaged);
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    Fail(NoWebAssembly);
    return;
  }
  try {
    Engine = await LoadCheckedEngine(bytes, ModuleDigest, ExpectedTexts);
  } catch (error) {
    Fail(error instanceof DamagedError ? Texts.damaged : WebAssemblyAllowed() ? CannotLoad : Texts.wasmPolicy);
    return;
  }
  try {
    ShowWindows();
  } catch (error) {
    Engine = null;
    Fail(CannotStart);
    throw error; // for the browser's console: a fault of the page, not of the copy
  }
  KeepForOffline();
}

// The windows, from the checked script, with their handlers; then the first
// window shows with 开始 focused.
function ShowWindows() {
  document.body.insertAdjacentHTML('beforeend', WindowsMarkup);
  document.querySelector('#Form1 .icon').src = Icon;
  // The markup's icon is empty, so that no browser asks for one elsewhere.
  document.querySelector('link[rel="icon"]').href = Icon;
  LoadDecimalSeparator();
  window.addEventListener('languagechange', LoadDecimalSeparator);

  for (const control of document.querySelectorAll('[data-click]')) {
    const handler = Handlers[control.dataset.click];
    control.addEventListener('click', () => { if (Engine) Dispatch(handler); });
  }
  // A menu item or the close box takes no focus from the control that has it.
  for (const control of document.querySelectorAll('#MainMenu1 > button, #AboutBoxClose'))
    control.addEventListener('mousedown', (event) => event.preventDefault());
  $('AboutBoxClose').addEventListener('click', () => Dispatch(OKButtonClick));
  // A column's text, read as a text area's value is; edited as plain text,
  // by the browser itself where it can.
  const plain = EditsPlainText();
  for (const memo of document.querySelectorAll('.memo')) {
    Object.defineProperty(memo, 'value', { get: () => TextOf(memo) });
    if (!plain) MakePlainTextBox(memo);
  }
  FollowColumnEnds(document.querySelectorAll('.memo'));
  const box = $('AboutBox');
  MakeMovable(box);
  window.addEventListener('resize', () => { if (!box.hidden) KeepBoxOnScreen(box); });
  box.addEventListener('focusin', (event) => { AboutFocus = event.target; });
  document.addEventListener('keydown', OnKeyDown, true);
  document.addEventListener('keyup', OnKeyUp, true);

  $('Failure').hidden = true;
  $('Form1').hidden = false;
  $('Button1').focus();
}

// The edition to install from a course page (HostedEdition) keeps itself
// for use with no network through its service worker (sw.js), which keeps
// a version only once it has every file the page names, each checked
// against its SHA-256, and answers for the page's own addresses alone: its
// folder's and index.html, or the name it was opened by. Where it cannot
// be kept, one line says why, and the page names no manifest, so that no
// browser offers to install an app that could not start with no network.
// The one file does nothing here.
const OfflineTexts = {
  insecure: '此网页不是经 https 提供的，无法保存以供离线使用。 This page is not served over https, so it cannot be kept for use with no network.',
  browser: '此浏览器无法保存此网页以供离线使用。 This browser cannot keep this page for use with no network.',
  missing: '网站上缺少 {file}（{status}），此网页无法保存以供离线使用：请把整个文件夹重新放到网站上。 The site has no {file} ({status}), so Quenlith cannot be kept for use with no network: put the whole folder on the site again.',
  type: '网站以 {type} 类型提供 {file}，浏览器不把它作为 JavaScript 运行，此网页无法保存以供离线使用。 The site serves {file} as {type}, not as JavaScript, so Quenlith cannot be kept for use with no network.',
  changed: '网站上的 {file} 不属于此版本，此网页无法保存以供离线使用：请把整个文件夹重新放到网站上。 The site\'s {file} is not this version\'s, so Quenlith cannot be kept for use with no network: put the whole folder on the site again.',
  other: '此网页无法保存以供离线使用：{message} Quenlith cannot be kept for use with no network: {message}',
  partial: '网站上的新版本不完整，这里是此前保存的完整版本。 The site holds only part of a new version of Quenlith; this is the whole version kept before.',
};

// The line about keeping the page, above the window.
function OfflineNote(name, fills = {}) {
  const text = Object.entries(fills).reduce((t, [key, value]) => t.replaceAll(`{${key}}`, String(value)),
                                            OfflineTexts[name]);
  let line = $('OfflineNote');
  if (!line) {
    line = document.createElement('p');
    line.id = 'OfflineNote';
    line.className = 'notice offline';
    line.setAttribute('role', 'status');
    $('Form1').before(line);
  }
  line.dataset.reason = name;
  line.textContent = text;
}

// The name the page was opened by: index.html where the folder's own
// address served it.
function PageFileName() {
  const last = location.pathname.slice(location.pathname.lastIndexOf('/') + 1);
  return last === '' ? 'index.html' : decodeURIComponent(last);
}

// Why the worker could not be registered: what the site gives for sw.js.
async function WhyNoWorker(url, error) {
  const response = await fetch(url, { cache: 'no-store' }).catch(() => null);
  if (response && !response.ok) return ['missing', { file: 'sw.js', status: response.status }];
  const type = response ? (response.headers.get('Content-Type') ?? '').split(';')[0].trim().toLowerCase() : '';
  if (response && !/^(text|application)\/(javascript|ecmascript|x-javascript)$/.test(type))
    return ['type', { file: 'sw.js', type: type || '?' }];
  return ['other', { message: error && error.message ? error.message : String(error) }];
}

// Once a version is kept: the manifest, through the worker, which gives it
// the page's own name to start at.
function OfferInstall() {
  if (document.querySelector('link[rel="manifest"]')) return;
  const link = document.createElement('link');
  link.rel = 'manifest';
  link.href = 'manifest.webmanifest';
  document.head.append(link);
}

async function KeepForOffline() {
  if (!HostedEdition) return;
  if (!window.isSecureContext) {
    OfflineNote('insecure');
    return;
  }
  if (!('serviceWorker' in navigator)) {
    OfflineNote('browser');
    return;
  }
  const container = navigator.serviceWorker;
  // The worker tells why it kept nothing, and, asked, what it did with
  // this visit.
  let refusedWith = null;
  let answered = null;
  const refused = new Promise((resolve) => { refusedWith = resolve; });
  const answer = new Promise((resolve) => { answered = resolve; });
  container.addEventListener('message', (event) => {
    const said = event.data || {};
    if (said.kind === 'not-kept') refusedWith(said);
    else if (said.kind === 'visit') answered(said);
  });
  container.startMessages();
  const name = PageFileName();
  const url = name === 'index.html' ? 'sw.js' : `sw.js?page=${encodeURIComponent(name)}`;
  let registration;
  try {
    registration = await container.register(url);
  } catch (error) {
    const [reason, fills] = await WhyNoWorker(url, error);
    OfflineNote(reason, fills);
    return;
  }
  if (!container.controller) {
    const worker = registration.installing || registration.waiting || registration.active;
    const state = await new Promise((resolve) => {
      const settled = () => ['activated', 'redundant'].includes(worker.state);
      if (settled()) resolve(worker.state);
      else worker.addEventListener('statechange', () => { if (settled()) resolve(worker.state); });
    });
    if (state === 'redundant' || !registration.active) {
      // The worker says why as it gives up; its word may come just after.
      const why = await Promise.race([refused, new Promise((resolve) => setTimeout(resolve, 2000))]) ??
        { reason: 'other', message: 'the service worker did not start' };
      OfflineNote(why.reason in OfflineTexts ? why.reason : 'other', why);
      return;
    }
    if (!container.controller)
      await new Promise((resolve) => container.addEventListener('controllerchange', resolve, { once: true }));
  }
  OfferInstall();
  container.controller.postMessage({ kind: 'visit' });
  const visit = await answer;
  if (visit.partial) OfflineNote('partial');
}

Start();

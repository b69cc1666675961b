// The page: the main window and the About box of the desktop program, on
// the engine in WebAssembly. Every handler runs to its end before the page
// takes further input, as on the desktop.
//
// The page's builder puts constants in front of this script: the digest of
// the module (ModuleDigest), and in the hosted edition its file
// (ModuleFile); the texts of a first press with "." (ExpectedTexts);
// everything the page shows (WindowsMarkup, PageTitle, Icon); the lines it
// may show in place of the windows (Texts) and above them (Notes), from
// web/lines.json; the hosted edition's names that its worker shares
// (Edition); and copies of what must stand in the markup around the script
// (PagePolicy, less the script's own hash in the one file; Texts.notRun,
// NoScriptMarkup, PageShape, MarkupIcon).
// The browser runs this script only when it is the one built (the one
// file's Content-Security-Policy holds its hash; the hosted edition's page
// names it with its digest); the script shows its windows only when the
// markup, the style, the module and a first press are as built.
import { LoadCheckedEngine, DamagedError, PressColumns, Sha256Hex } from './engine.mjs';
import { AppendLines, EditsPlainText, MakePlainTextBox, TextOf } from './memo.mjs';
import { KeepForOffline } from './offline.mjs';
import { FitToText } from './fit.mjs';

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
  const columns = PressColumns(Engine.PressTexts(DecimalSeparator), Engine.UnknownCount);
  const memos = columns.map((_, i) => $(`Memo${i + 1}`));
  columns.forEach((texts, i) => AppendLines(memos[i], texts));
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

// A line of TABLE (Texts or Notes) with its {name}s filled in.
function Filled(table, name, fills = {}) {
  return Object.entries(fills).reduce((text, [key, value]) => text.replaceAll(`{${key}}`, String(value)), table[name]);
}
const Text = (name, fills) => Filled(Texts, name, fills);

// The type a response names, without its parameters.
const TypeOf = (response) => (response.headers.get('Content-Type') ?? '').split(';')[0].trim().toLowerCase();

// The site's policy turned away a fetch of the page's: each is noted as it
// happens.
const Refused = new Set();
document.addEventListener('securitypolicyviolation', (event) => Refused.add(event.blockedURI));

// Why the hosted edition's file NAME could not be fetched at all: the
// site's Content-Security-Policy, or a site out of reach. The page's own
// address is asked for too; by the time that has an answer or none, the
// browser has reported any refusal of the first.
async function WhyNotFetched(name) {
  const reached = await fetch(location.href, { method: 'HEAD', cache: 'no-store' }).then(() => true, () => false);
  await new Promise((resolve) => setTimeout(resolve, 0));
  const url = new URL(name, location.href).href;
  if (Refused.has(url) || (reached && Refused.size > 0)) return Texts.policy;
  return reached ? Texts.cannotLoad : Text('unreachable', { file: name });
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
  // The noscript elements built (a site may add its own after them).
  const noscripts = [...document.querySelectorAll('noscript')].slice(0, NoScriptMarkup.length);
  const charset = document.querySelectorAll('meta[charset]');
  return policyAsBuilt && document.querySelectorAll('meta[http-equiv]').length === 1 &&
    !!failure && failure.textContent === Texts.notRun && failure.className === 'notice late' &&
    noscripts.length === NoScriptMarkup.length && noscripts.every((n, i) => n.textContent === NoScriptMarkup[i]) &&
    document.title === PageTitle && document.documentElement.lang === 'zh-CN' &&
    charset.length === 1 && charset[0].getAttribute('charset') === 'utf-8' &&
    document.compatMode === 'CSS1Compat' &&
    document.querySelector('link[rel="icon"]')?.getAttribute('href') === MarkupIcon &&
    ShapeIsAsBuilt();
}

// The head and the body begin with the elements built, in order, and hold
// no text of their own (a tag that a flipped bit has broken shows as text,
// and so does what is left of the comment after an element whose end tag
// it broke);
// each named meta has its content. Elements after those built are let be:
// browser extensions, and sites, add their own there.
function ShapeIsAsBuilt() {
  const shape = (parent) => [...parent.childNodes]
    .filter((node) => node.nodeType !== Node.COMMENT_NODE)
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
    throw new CannotRun(await WhyNotFetched(ModuleFile));
  }
  if (!response.ok) throw new CannotRun(Text('missing', { file: ModuleFile, status: response.status }));
  // A host that answers a missing file with its index page.
  if (TypeOf(response) === 'text/html') throw new CannotRun(Text('missingPage', { file: ModuleFile }));
  return new Uint8Array(await response.arrayBuffer());
}

// Why a file of the hosted edition, which ELEMENT names by its ATTRIBUTE,
// did not apply: it is missing (or a web page stands in its place), of
// another type than WANTED (EXT files are served as TYPE), not the one
// built, or intact and forbidden by the site's policy.
async function WhyNoFile(element, attribute, ext, wanted, type) {
  if (!HostedEdition || !element) return Texts.damaged;
  const name = element.getAttribute(attribute);
  const response = await fetch(name, { cache: 'no-store' }).catch(() => null);
  if (!response) return WhyNotFetched(name);
  if (!response.ok) return Text('missing', { file: name, status: response.status });
  const served = TypeOf(response);
  if (served === 'text/html') return Text('missingPage', { file: name });
  if (!wanted.test(served)) return Text('type', { file: name, type: served || '?', ext, wanted: type });
  // The digest the page names for it, against the file's.
  const named = Array.from(atob(element.integrity.replace(/^sha256-/, '')),
                           (c) => c.charCodeAt(0).toString(16).padStart(2, '0')).join('');
  return Sha256Hex(new Uint8Array(await response.arrayBuffer())) === named ? Texts.policy : Texts.damaged;
}

const WhyNoStyle = () => WhyNoFile(document.querySelector('link[rel="stylesheet"]'), 'href', '.css', /^text\/css$/,
                                   'text/css');
const WhyNoFloor = () => WhyNoFile(document.querySelector('script[src]:not([type="module"])'), 'src', '.js',
                                   /^(text|application)\/(javascript|ecmascript|x-javascript)$/, 'text/javascript');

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
  // said so; where it did not run, the policy turned it away: as damaged,
  // or, in the hosted edition, for what the site gives for its file.
  const floor = document.documentElement.getAttribute('data-floor');
  if (floor === 'below') return;
  let bytes;
  try {
    if (!MarkupIsAsBuilt()) throw new DamagedError('the markup is not as built');
    // The floor script did not run: damaged, or in the hosted edition its
    // file is not what the site must give.
    if (floor !== 'met') throw new CannotRun(await WhyNoFloor());
    // The style runs only when it is the one built, as the script does.
    const style = getComputedStyle(document.documentElement).getPropertyValue('--quenlith-style').trim();
    if (style !== 'built') throw new CannotRun(await WhyNoStyle());
    bytes = await ModuleBytes();
  } catch (error) {
    Fail(error instanceof CannotRun ? error.message : Texts.damaged);
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    Fail(Texts.noWebAssembly);
    return;
  }
  try {
    Engine = await LoadCheckedEngine(bytes, ModuleDigest, ExpectedTexts);
  } catch (error) {
    Fail(error instanceof DamagedError ? Texts.damaged : WebAssemblyAllowed() ? Texts.cannotLoad : Texts.wasmPolicy);
    return;
  }
  try {
    ShowWindows();
  } catch (error) {
    Engine = null;
    Fail(Texts.cannotStart);
    throw error; // for the browser's console: a fault of the page, not of the copy
  }
  if (HostedEdition) KeepForOffline(Notes, Edition, $('Form1'));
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
  FitToText(PressColumns(ExpectedTexts, Engine.UnknownCount));
  $('Button1').focus();
}

Start();

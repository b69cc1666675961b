// The page: the main window and the About box of the desktop program, on
// the engine in WebAssembly. Every handler runs to its end before the page
// takes further input, as on the desktop.
//
// The page's builder puts constants in front of this script: the digest of
// the module (ModuleDigest), the texts of a first press with "."
// (ExpectedTexts), everything the page shows (WindowsMarkup, PageTitle,
// Icon), and copies of what must stand in the markup around the script
// (PagePolicy less the script's own hash, DamagedText, NoScriptMarkup). The
// browser runs this script only when it is the one built (the
// Content-Security-Policy holds its hash); the script shows its windows only
// when the markup, the style, the module and a first press are as built.
import { LoadCheckedEngine, DamagedError } from './engine.mjs';
import { AppendLines, EditsPlainText, MakePlainTextBox, TextOf } from './memo.mjs';

const $ = (id) => document.getElementById(id);
let Engine = null;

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
// checks the script, the style and the module's loading; the line shown
// when this script cannot run; the line shown without scripts; the title,
// the empty icon and the language; the doctype, without which the page
// runs in quirks mode. A flipped bit anywhere there shows as damage.
function MarkupIsAsBuilt() {
  const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
  const [before, after] = PagePolicy.split('@SCRIPT_HASH@');
  const content = policy ? policy.getAttribute('content') : '';
  const hash = content.slice(before.length, content.length - after.length);
  const failure = document.getElementById('Failure');
  const noscript = document.querySelector('noscript');
  return content.startsWith(before) && content.endsWith(after) && /^'sha256-[A-Za-z0-9+/]{43}='$/.test(hash) &&
    document.querySelectorAll('meta[http-equiv]').length === 1 &&
    !!failure && failure.textContent === DamagedText && failure.className === 'notice late' &&
    !!noscript && noscript.textContent === NoScriptMarkup &&
    document.title === PageTitle && document.documentElement.lang === 'zh-CN' && document.characterSet === 'UTF-8' &&
    document.compatMode === 'CSS1Compat' &&
    document.querySelector('link[rel="icon"]')?.getAttribute('href') === 'data:,' &&
    ShapeIsAsBuilt();
}

// The head and the body begin with the elements built, in order, and hold
// no text of their own (a tag that a flipped bit has broken shows as text);
// each named meta has its content. Elements after those built are let be:
// browser extensions add their own there.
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

// The module's bytes from its base64 text; a text that is no longer base64
// throws, as damage.
function ModuleBytes() {
  const text = document.getElementById('EngineModule').textContent.trim();
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

// The page as built, or one line saying why it cannot run: damage (the
// markup, the style, the floor script, the module or a first press not as
// built) is told apart from a browser too old for the page, from one that
// cannot run the module and from a fault of the page's own start-up.
async function Start() {
  // Below the engines the page needs, the floor script (web/floor.js) has
  // said so; where it did not run, the policy turned it away as damaged.
  const floor = document.documentElement.getAttribute('data-floor');
  if (floor === 'below') return;
  let bytes;
  try {
    // The style runs only when it is the one built, as the script does.
    const style = getComputedStyle(document.documentElement).getPropertyValue('--quenlith-style').trim();
    if (floor !== 'met' || style !== 'built' || !MarkupIsAsBuilt())
      throw new DamagedError('the markup, the style or the floor script is not as built');
    bytes = ModuleBytes();
  } catch {
    Fail(DamagedText);
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    Fail(NoWebAssembly);
    return;
  }
  try {
    Engine = await LoadCheckedEngine(bytes, ModuleDigest, ExpectedTexts);
  } catch (error) {
    Fail(error instanceof DamagedError ? DamagedText : CannotLoad);
    return;
  }
  try {
    ShowWindows();
  } catch (error) {
    Engine = null;
    Fail(CannotStart);
    throw error; // for the browser's console: a fault of the page, not of the copy
  }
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
  const box = $('AboutBox');
  MakeMovable(box);
  box.addEventListener('focusin', (event) => { AboutFocus = event.target; });
  document.addEventListener('keydown', OnKeyDown, true);
  document.addEventListener('keyup', OnKeyUp, true);

  $('Failure').hidden = true;
  $('Form1').hidden = false;
  $('Button1').focus();
  KeepForOffline();
}

// The edition to install from a course page (HostedEdition) keeps itself
// for use with no network through its service worker (sw.js, built with
// the page's digest), which keeps and serves only the bytes that passed
// that check. The one file does nothing here.
function KeepForOffline() {
  if (!HostedEdition || !('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('sw.js').catch(() => {
    // Not kept: the page still runs, from the network.
  });
}

Start();

// The page: the main window and the About box of the desktop program, on
// the engine in WebAssembly. Every handler runs to its end before the page
// takes further input, as on the desktop.
import { LoadEngine, UnknownCount, SweepCount } from './engine.mjs';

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

// A column's line list: the next line goes on the empty last line when the
// text is empty or ends in a line break, else on a new line after it.
function AddLine(text, line) {
  return text === '' || text.endsWith('\n') ? text + line + '\n' : text + '\n' + line;
}

// The caret to the end of a column, which brings its newest line into view.
function ShowEnd(memo) {
  const end = memo.value.length;
  memo.setSelectionRange(end, end);
  memo.scrollTop = memo.scrollHeight;
}

// Start: the whole computation ends before the first line is appended; the
// lines go row by row, x1 to x6 of iterate 1, then of iterate 2, and so on.
function Button1Click() {
  const table = Engine.RunJacobiSweeps();
  const memos = [];
  for (let i = 1; i <= UnknownCount; ++i) memos.push($(`Memo${i}`));
  const texts = memos.map((memo) => memo.value);
  for (let k = 1; k <= SweepCount; ++k)
    for (let i = 1; i <= UnknownCount; ++i)
      texts[i - 1] = AddLine(texts[i - 1], Engine.IterateToText(table.At(i, k), DecimalSeparator));
  memos.forEach((memo, n) => {
    memo.value = texts[n];
    ShowEnd(memo);
  });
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

// About: shows the box without blocking the window. Centred in the page the
// first time, then where it was last; shown already, nothing changes.
let AboutPlaced = false;
let AboutFocus = null;
function N1Click() {
  const box = $('AboutBox');
  if (!box.hidden) return;
  box.hidden = false;
  if (!AboutPlaced) {
    const left = Math.trunc(window.scrollX + (document.documentElement.clientWidth - box.offsetWidth) / 2);
    const top = Math.trunc(window.scrollY + (document.documentElement.clientHeight - box.offsetHeight) / 2);
    MoveBox(box, Math.max(0, left), Math.max(0, top));
    AboutPlaced = true;
  }
  (AboutFocus || $('Edit1')).focus();
}

function OKButtonClick() {
  $('AboutBox').hidden = true;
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

// The About box moves with its caption, by mouse, pen or touch.
function MakeMovable(box) {
  const caption = box.querySelector('.caption');
  let from = null;
  caption.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || event.target.closest('button')) return;
    from = { x: event.pageX - box.offsetLeft, y: event.pageY - box.offsetTop };
    caption.setPointerCapture(event.pointerId);
    event.preventDefault();
  });
  caption.addEventListener('pointermove', (event) => {
    if (!from) return;
    // The caption stays within reach: never above or left of the page.
    MoveBox(box, Math.max(0, event.pageX - from.x), Math.max(0, event.pageY - from.y));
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

function Fail(message) {
  $('Form1').hidden = true;
  $('AboutBox').hidden = true;
  const line = $('Failure');
  line.textContent = message;
  line.hidden = false;
}

async function Start() {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    Fail('此浏览器不支持 WebAssembly，无法运行本程序。 This browser does not support WebAssembly, which Quenlith needs.');
    return;
  }
  try {
    const text = $('EngineModule').textContent.trim();
    const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    Engine = await LoadEngine(bytes);
  } catch (error) {
    Fail('计算模块无法载入，本程序无法运行。 The computing module could not be loaded; Quenlith cannot run.');
    return;
  }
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
  const box = $('AboutBox');
  MakeMovable(box);
  box.addEventListener('focusin', (event) => { AboutFocus = event.target; });
  document.addEventListener('keydown', OnKeyDown, true);
  document.addEventListener('keyup', OnKeyUp, true);

  $('Form1').hidden = false;
  $('Button1').focus();
}

Start();

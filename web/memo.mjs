// A column of the page: an editable plain-text box whose lines a press of
// 开始 appends at a cost that does not grow with what it holds.
//
// A text area lays out its whole text again on every change, so a press
// that adds 13 lines to 13,000 costs forty times one on an empty column. Here
// the column is an element in plain-text editing (contenteditable=
// "plaintext-only"), and each press adds one block of its own, which the
// browser lays out alone; whole volumes of a hundred are skipped while out
// of sight (content-visibility). The user types, selects and copies in it
// as in a text area. A browser without plain-text editing gets an editable
// box of the page's own that takes only plain text (MakePlainTextBox).
//
// Its text, as the desktop memo's, is read from the elements by the rules
// the browsers' editors write them with:
//   - a text node gives its characters, line feeds included (white-space:
//     pre-wrap shows them as line breaks);
//   - <br> gives a line feed;
//   - a block (<div>, <p>) starts on a line of its own and ends its line;
//   - a line feed that ends a run of text (a block's own text, or bare text
//     before a block) is not a line of its own (the browser shows none for
//     it): the editors put one there, "\n" or <br>, to hold an empty last
//     line open, as "x2\n\n" for "x2" and a line break.

const Blocks = new Set(['DIV', 'P', 'LI', 'PRE', 'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6']);

// The text of NODES, children of the block BLOCK that follow each other
// (all of its children when not given).
export function TextIn(block, nodes = block.childNodes) {
  // The text in parts, joined once at the end: a string grown by += is
  // flattened again by every look at its end.
  const parts = [];
  let endsInLineFeed = false;
  let started = false;  // something has given a line, empty or not
  let pending = false;  // a block boundary since the last characters
  let owner = null;     // the block whose own text gave the last characters
  const emit = (s, within) => {
    if (pending && started) parts.push('\n');
    pending = false;
    started = true;
    parts.push(s);
    endsInLineFeed = s.endsWith('\n');
    owner = within;
  };
  // A line feed that ends a block's own text holds its last line open.
  const close = (within) => {
    if (owner === within && endsInLineFeed) {
      const last = parts.pop().slice(0, -1);
      if (last !== '') parts.push(last);
      endsInLineFeed = (parts[parts.length - 1] ?? '').endsWith('\n');
    }
    owner = null;
  };
  const walk = (node, within) => {
    if (node.nodeType === Node.TEXT_NODE) {
      if (node.data !== '') emit(node.data, within);
    } else if (node.nodeName === 'BR') {
      emit('\n', within);
    } else if (node.nodeType === Node.ELEMENT_NODE) {
      if (!IsBlock(node)) {
        for (const child of node.childNodes) walk(child, within);
        return;
      }
      // The run of text before the block ends here, as a block's own does.
      close(within);
      if (started) pending = true;
      for (const child of node.childNodes) walk(child, node);
      close(node);
      if (started) pending = true;
    }
  };
  for (const node of nodes) walk(node, block);
  close(block);
  return parts.join('');
}

// The column's text, as a text area's value would be.
export function TextOf(memo) {
  return TextIn(memo);
}

function IsBlock(node) {
  return node.nodeType === Node.ELEMENT_NODE && Blocks.has(node.nodeName);
}

// Whether the browser edits an element as plain text when its
// contenteditable is "plaintext-only" (Firefox from 136, the others long
// before): where it does not, that value is no value at all, and the column
// would not be editable.
export function EditsPlainText() {
  const probe = document.createElement('div');
  probe.setAttribute('contenteditable', 'plaintext-only');
  return probe.contentEditable === 'plaintext-only';
}

// Makes MEMO an editable box whose input stays plain text, for a browser
// without plain-text editing: a paste or a drop gives the text of what it
// brings, and the formatting commands (Ctrl+B, Ctrl+I, Ctrl+U and the like)
// do nothing. Typing, Enter, selecting and copying are the box's own.
export function MakePlainTextBox(memo) {
  memo.setAttribute('contenteditable', 'true');
  const insert = (text) => {
    if (text) document.execCommand('insertText', false, text);
  };
  memo.addEventListener('paste', (event) => {
    event.preventDefault();
    insert(event.clipboardData ? event.clipboardData.getData('text/plain') : '');
  });
  memo.addEventListener('drop', (event) => {
    event.preventDefault();
    const text = event.dataTransfer ? event.dataTransfer.getData('text/plain') : '';
    // The caret where the text was dropped, then the text as if typed. Only
    // Firefox edits without plain text, and it has had caretPositionFromPoint
    // since version 20.
    const at = document.caretPositionFromPoint ? document.caretPositionFromPoint(event.clientX, event.clientY) : null;
    memo.focus();
    if (at && memo.contains(at.offsetNode)) window.getSelection().collapse(at.offsetNode, at.offset);
    insert(text);
  });
  memo.addEventListener('beforeinput', (event) => {
    if (event.inputType.startsWith('format')) event.preventDefault();
  });
  memo.addEventListener('keydown', (event) => {
    const key = event.key.toLowerCase();
    if ((event.ctrlKey || event.metaKey) && !event.altKey && ['b', 'i', 'u'].includes(key)) event.preventDefault();
  });
}

// The presses' blocks go in volumes of this many. The volume being filled is
// laid out as any block, where a new press's block is laid out alone; the
// whole volumes before it are skipped while out of sight, at the height of
// their lines. A press's layout so passes over a few hundred blocks at most,
// and the column's height is right when it scrolls to its end.
const VolumeSize = 100;

// Removes the line feed that ends the column's text (its last <br>, or the
// last character of its last text), and what that leaves empty at its end.
function RemoveLastLineFeed(memo) {
  const deepestLast = () => {
    let node = memo;
    while (node.lastChild) node = node.lastChild;
    return node;
  };
  const empty = (node) => (node.nodeType === Node.TEXT_NODE && node.data === '') ||
                          (node.nodeType === Node.ELEMENT_NODE && node.nodeName !== 'BR' && !node.firstChild);
  for (let node = deepestLast(); node !== memo; node = deepestLast()) {
    if (node.nodeName === 'BR') {
      node.remove();
      break;
    }
    if (node.nodeType === Node.TEXT_NODE && node.data.endsWith('\n')) {
      node.deleteData(node.length - 1, 1);
      break;
    }
    if (!empty(node)) return;
    node.remove();
  }
  for (let node = deepestLast(); node !== memo && empty(node); node = deepestLast()) node.remove();
}

// A whole volume that the browser has laid out keeps, out of sight, what
// that layout made of it (its lines' boxes, their shaped glyphs, what was
// painted): many times the memory of its text. A copy of it that has never
// been laid out holds its text alone, and the browser skips it out of sight
// at the height of its lines (its contain-intrinsic-size). So each whole
// volume before the last is replaced by such a copy, once: only the last two
// volumes, the ones in sight at the column's end, keep their layout.
function RestWholeVolumes(memo) {
  const busy = memo.querySelectorAll(':scope > .volume.whole:not(.rested)');
  for (let n = 0; n < busy.length - 1; ++n) {
    const volume = busy[n];
    // A volume of presses alone becomes one text of its lines, which the
    // browser holds in one node; one the user has edited is copied as it is.
    const pressesAlone = [...volume.childNodes].every((press) => press.nodeName === 'DIV' &&
      press.className === 'press' && press.childNodes.length === 1 && press.firstChild.nodeType === Node.TEXT_NODE);
    let copy;
    if (pressesAlone) {
      copy = document.createElement('div');
      copy.className = volume.className;
      copy.textContent = [...volume.childNodes].map((press) => press.firstChild.data).join('\n');
    } else {
      copy = volume.cloneNode(true);
    }
    copy.classList.add('rested');
    volume.replaceWith(copy);
  }
}

// Whether the column ends as the last press left it: its last child the
// volume being filled, whose last block is a press's, its lines alone. Its
// text then ends in that press's last line, and no line feed: the common
// case, told without reading the text.
function EndsWithOwnPress(memo) {
  const volume = memo.lastChild;
  const press = volume && volume.nodeName === 'DIV' && volume.className === 'volume' ? volume.lastChild : null;
  return !!press && press.nodeName === 'DIV' && press.className === 'press' && press.childNodes.length === 1 &&
    press.firstChild.nodeType === Node.TEXT_NODE && press.firstChild.data !== '' && !press.firstChild.data.endsWith('\n');
}

// Whether the column's text is empty or ends in a line feed: a new line
// then takes its empty last line. The text ends as that of its last
// children that hold characters does, from the start of their line: the
// rest need not be read.
function EndsOpen(memo) {
  let first = memo.lastChild;
  while (first && TextIn(memo, [first]) === '') first = first.previousSibling;
  while (first && first.previousSibling && !IsBlock(first) && !IsBlock(first.previousSibling))
    first = first.previousSibling;
  const tail = [];
  for (let node = first ?? memo.firstChild; node; node = node.nextSibling) tail.push(node);
  const tailText = TextIn(memo, tail);
  return tailText === '' || tailText.endsWith('\n');
}

// Appends LINES (strings without line feeds) to the column, each on a line
// of its own: after its last line, or on its empty last line when its text
// is empty or ends in a line break, and then followed by a line break.
export function AppendLines(memo, lines) {
  const open = !EndsWithOwnPress(memo) && EndsOpen(memo);
  // The press's first line takes the empty last line.
  if (open) RemoveLastLineFeed(memo);

  const press = document.createElement('div');
  press.className = 'press';
  press.textContent = lines.join('\n');
  let volume = memo.lastChild;
  if (!volume || volume.nodeName !== 'DIV' || volume.className !== 'volume' || volume.childNodes.length >= VolumeSize) {
    // The volumes before are whole: the browser may skip them out of sight.
    for (const whole of memo.querySelectorAll(':scope > .volume:not(.whole)')) whole.classList.add('whole');
    RestWholeVolumes(memo);
    volume = document.createElement('div');
    volume.className = 'volume';
    memo.append(volume);
  }
  volume.append(press);
  if (open) {
    const empty = document.createElement('div');
    empty.append(document.createElement('br'));
    memo.append(empty);
  }
}

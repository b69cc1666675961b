// A column of the page: an editable plain-text box whose lines a press of
// 开始 appends at a cost that does not grow with what it holds.
//
// A text area lays out its whole text again on every change, so a press
// that adds 13 lines to 13,000 costs forty times one on an empty column. Here
// the column is an element in plain-text editing (contenteditable=
// "plaintext-only"), and each press adds one block of its own, which the
// browser lays out alone and skips while it is out of sight
// (content-visibility). The user types, selects and copies in it as in a
// text area.
//
// Its text, as the desktop memo's, is read from the elements by the rules
// the browsers' editors write them with:
//   - a text node gives its characters, line feeds included (white-space:
//     pre-wrap shows them as line breaks);
//   - <br> gives a line feed;
//   - a block (<div>, <p>) starts on a line of its own and ends its line;
//   - a line feed that ends a block's own text is not a line of its own (the
//     browser shows none for it): the editors put one there, "\n" or <br>, to
//     hold an empty last line open, as "x2\n\n" for "x2" and a line break.

const Blocks = new Set(['DIV', 'P', 'LI', 'PRE', 'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6']);

// The text of NODES, children of the block BLOCK that follow each other
// (all of its children when not given).
export function TextIn(block, nodes = block.childNodes) {
  let text = '';
  let started = false;  // something has given a line, empty or not
  let pending = false;  // a block boundary since the last characters
  let owner = null;     // the block whose own text gave the last characters
  const emit = (s, within) => {
    if (pending && started) text += '\n';
    pending = false;
    started = true;
    text += s;
    owner = within;
  };
  // A line feed that ends a block's own text holds its last line open.
  const close = (within) => {
    if (owner === within && text.endsWith('\n')) text = text.slice(0, -1);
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
      if (started) pending = true;
      for (const child of node.childNodes) walk(child, node);
      close(node);
      if (started) pending = true;
    }
  };
  for (const node of nodes) walk(node, block);
  close(block);
  return text;
}

// The column's text, as a text area's value would be.
export function TextOf(memo) {
  return TextIn(memo);
}

function IsBlock(node) {
  return node.nodeType === Node.ELEMENT_NODE && Blocks.has(node.nodeName);
}

function Line(text) {
  const line = document.createElement('div');
  if (text === '') line.append(document.createElement('br'));
  else line.textContent = text;
  return line;
}

// Appends LINES (strings without line feeds) to the column, each on a line
// of its own: after its last line, or on its empty last line when its text
// is empty or ends in a line break, and then followed by a line break.
export function AppendLines(memo, lines) {
  // The last lines that hold characters, from the start of their line: the
  // rest of the column does not change.
  const children = Array.from(memo.childNodes);
  let start = children.length;
  while (start > 0 && TextIn(memo, [children[start - 1]]) === '') --start;
  if (start > 0) --start;
  while (start > 0 && !IsBlock(children[start]) && !IsBlock(children[start - 1])) --start;
  const tail = children.slice(start);
  const tailText = TextIn(memo, tail);
  const open = tailText === '' || tailText.endsWith('\n');

  const press = document.createElement('div');
  press.className = 'press';
  press.textContent = lines.join('\n');
  if (!open) {
    memo.append(press);
    return;
  }
  // The tail written again as one line a block, without its empty last line,
  // which the press's first line takes.
  const kept = tailText === '' ? [] : tailText.slice(0, -1).split('\n');
  for (const node of tail) node.remove();
  memo.append(...kept.map(Line), press, Line(''));
}

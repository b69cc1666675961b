// The windows' sizes follow their text. The forms give every place and size
// in pixels, for text of 8 points; a person's own settings may make the text
// larger (the browser's zoom of the text alone, a minimum font size, a
// larger default font size) or wider and taller (a style sheet of their own
// with more space between letters, words and lines), and no CSS unit
// follows all of them in every engine (a minimum font size leaves em as it
// was). So the page lays each control's text out as the control shows it,
// in the windows' font and with the person's own spacing, with no box around
// it, and scales every length of the windows (--fit) by the largest ratio of
// what a text needs to the box the form gives it: never below 1, so that at
// the default settings the windows are the forms' own size. It measures
// again whenever a text's laid out size changes: a zoom of the text, a style
// sheet added, a font come late.
//
// The narrow layout (a phone, a tablet) lays the windows out in the flow at
// the screen's width: there --fit is 1, and the columns go fewer to a row
// than the layout has them where their texts would not fit (a very narrow
// screen, a large font): data-columns on the window's client area.

// The texts each control must show whole: its own, or for a column its
// name and the texts of a press.
function ShownTexts(control, columns) {
  if (control.classList.contains('memo')) {
    const column = Number(control.id.replace('Memo', '')) - 1;
    return [control.firstElementChild?.textContent ?? '', ...columns[column]];
  }
  const text = control.tagName === 'INPUT' ? control.value : control.textContent;
  // A last line of blanks alone is nothing to see.
  return text.split('\n').filter((line, n, all) => n < all.length - 1 || line.trim() !== '');
}

// How the control spaces its lines, as the style does: a column and a
// label in their own ratio to the font, the rest as the font does.
function LineHeight(control) {
  if (control.classList.contains('memo')) return '1.25';
  if (control.classList.contains('label')) return '1.21875';
  return 'normal';
}

// A probe of LINES, each whole, in the windows' font, in CONTAINER, which
// takes no room.
function Probe(container, lines, lineHeight) {
  const probe = document.createElement('div');
  probe.className = 'probe';
  probe.style.lineHeight = lineHeight;
  for (const line of lines) {
    const block = document.createElement('div');
    block.textContent = line || ' ';
    probe.append(block);
  }
  container.append(probe);
  return probe;
}

// How much room a box leaves around its text: its padding and border.
function Around(style, a, b) {
  const px = (name) => Number.parseFloat(style[name]) || 0;
  return px(`padding${a}`) + px(`padding${b}`) + px(`border${a}Width`) + px(`border${b}Width`);
}

// Fits the windows to their text; COLUMNS: the texts of a press, column by
// column.
export function FitToText(columns) {
  const root = document.documentElement;
  const container = document.createElement('div');
  container.id = 'Measure';
  container.setAttribute('aria-hidden', 'true');
  document.body.append(container);
  const controls = [...document.querySelectorAll('.form .memo, .form button, .form .label, .form input, ' +
                                                 '.caption > h1, .caption > span, .menubar > button')]
    .map((control) => ({ control, probe: Probe(container, ShownTexts(control, columns), LineHeight(control)) }));

  const client = document.getElementById('Form1Client');
  const memos = controls.filter(({ control }) => control.classList.contains('memo'));

  // The columns to a row in the narrow layout: as many as it has (its
  // --columns), or fewer, as many as have room for their widest text in
  // the columns' own font.
  function FitColumns() {
    delete client.dataset.columns;
    const style = getComputedStyle(client);
    const columns = Number(style.getPropertyValue('--columns')) || 1;
    const memo = getComputedStyle(memos[0].control);
    const scale = Number.parseFloat(memo.fontSize) / Number.parseFloat(getComputedStyle(document.body).fontSize);
    const need = Math.max(...memos.map(({ probe }) => probe.getBoundingClientRect().width)) * scale + Around(memo, 'Left', 'Right');
    const room = client.clientWidth - Number.parseFloat(style.paddingLeft) - Number.parseFloat(style.paddingRight);
    const gap = Number.parseFloat(style.columnGap) || 0;
    let count = columns;
    while (count > 1 && (room - (count - 1) * gap) / count < need) count = count === 6 ? 3 : count - 1;
    if (count < columns) client.dataset.columns = String(count);
  }

  function Fit() {
    const narrow = getComputedStyle(root).getPropertyValue('--layout').trim() === 'narrow';
    const fit = Number(root.style.getPropertyValue('--fit') || 1);
    if (narrow) FitColumns();
    else delete client.dataset.columns;
    let wanted = 1;
    for (const { control, probe } of narrow ? [] : controls) {
      if (!control.isConnected) continue;
      const style = getComputedStyle(control);
      const text = probe.getBoundingClientRect();
      // The box the form gives the control: its size as its style gives it
      // (shown or not: the About box is fitted while hidden, so that it
      // opens at its size), at the scale it has now. Of a caption and of
      // the menu only the height counts: their width is the window's.
      const whole = control.matches('.caption > *, .menubar > button');
      const box = getComputedStyle(whole ? control.parentElement : control);
      if (!whole) wanted = Math.max(wanted, (text.width + Around(style, 'Left', 'Right')) / (Number.parseFloat(box.width) / fit));
      wanted = Math.max(wanted, (text.height + Around(style, 'Top', 'Bottom')) / (Number.parseFloat(box.height) / fit));
    }
    if (wanted !== fit) root.style.setProperty('--fit', String(wanted));
  }

  Fit();
  const observer = new ResizeObserver(Fit);
  for (const probe of container.children) observer.observe(probe);
  // The layout itself may change (a window narrowed to a phone's width).
  window.addEventListener('resize', Fit);
  return Fit;
}

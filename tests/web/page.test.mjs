// The browser edition as a person uses it, in one browser engine: the page
// opened from file://, driven by real mouse clicks, taps and key presses.
// The same tests run on each engine (tools/web-driver/browsers.mjs).
//
// Environment (set by ctest): tests/web/edition.mjs.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { PNG } from 'pngjs';
import { OpenBrowser } from '../../tools/web-driver/browsers.mjs';
import { PageParts } from './page_parts.mjs';
import { Column } from './known_texts.mjs';
import { ExpectedWindow } from './expected_windows.mjs';
import { Outcome } from './outcome.mjs';
import { ARTIFACTS, CAPTION, ENGINE, PAGE, PAGE_URL, PROBE } from './edition.mjs';

// The windows as the tests' table has them.
const MAIN = ExpectedWindow('Form1');
const ABOUT = ExpectedWindow('AboutBox');
// The line that stands in the windows' place once the run has ended, as the
// page carries it from its table of lines.
const Ended = () => PageParts(readFileSync(PAGE)).texts.ended;

// The system the engine solves, row by row (iterate-probe matrix).
const Matrix = () => execFileSync(PROBE, ['matrix'], { encoding: 'utf8' }).trim().split('\n')
  .map((l) => l.trim().split(/\s+/).map(Number));

// One browser for a group of tests, a fresh page for each test.
function WithBrowser(options = {}) {
  const state = { browser: null, page: null };
  before(async () => {
    state.browser = await OpenBrowser(ENGINE, options);
  });
  after(async () => {
    await state.browser?.close();
  });
  // A new page in place of the last (WebKitGTK's driver holds one at a
  // time).
  state.fresh = async () => {
    if (state.page) await state.page.close().catch(() => {});
    state.page = null;
    state.page = await state.browser.newPage();
    return state.page;
  };
  state.open = async (url = PAGE_URL) => {
    const page = await state.fresh();
    await page.goto(url);
    return page;
  };
  // The page with SOURCE run before its own scripts in every document; null
  // where the engine's driver cannot do that.
  state.openAfter = async (source) => {
    const page = await state.fresh();
    if (!page.beforeEachDocument) return null;
    await page.beforeEachDocument(source);
    await page.goto(PAGE_URL);
    return page;
  };
  // BEFORE: a script run before the page's own (openAfter).
  state.openWindow = async (before = null) => {
    const page = before ? await state.openAfter(before) : await state.open();
    await page.waitFor(() => document.getElementById('Form1')?.hidden === false, 'the window to show');
    return page;
  };
  return state;
}

// Why a test that runs a script before the page's cannot run in this engine.
const NoScriptFirst = `${ENGINE}'s driver cannot run a script before the page's own`;

// Why a check of what the driver logs cannot run in this engine, or false.
const NoLog = (page, can, what) => (page[can] ? false : `${ENGINE}'s driver does not report the page's ${what}`);

const Memo = (page, i) => page.eval((i) => document.getElementById(`Memo${i}`).value, i);
const Active = (page) => page.eval(() => document.activeElement && document.activeElement.id);
const BoxShown = (page) => page.eval(() => {
  const b = document.getElementById('AboutBox');
  return !b.hidden && getComputedStyle(b).display !== 'none';
});
const BoxPlace = (page) => page.eval(() => {
  const b = document.getElementById('AboutBox');
  return [b.offsetLeft, b.offsetTop];
});
const Rect = (page, id) => page.eval((id) => {
  const r = document.getElementById(id).getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
}, id);
const Overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The contrast of two colours ([r, g, b], from 0 to 255), as WCAG 2 gives it.
function Contrast(a, b) {
  const luminance = (rgb) => rgb.slice(0, 3).map((c) => {
    const v = c / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  }).reduce((sum, v, n) => sum + v * [0.2126, 0.7152, 0.0722][n], 0);
  const [l1, l2] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (l1 + 0.05) / (l2 + 0.05);
}

describe(`the page in ${ENGINE}`, () => {
  before(() => {
    readFileSync(PAGE); // a missing page fails here, naming it
  });

  describe('the main window', () => {
    const b = WithBrowser();

    it('shows its caption, the column headers and the focus on 开始', async (t) => {
      const page = await b.openWindow();
      console.log(`# ${ENGINE}: ${b.browser.version}`);
      assert.equal(await page.eval(() => document.title), CAPTION);
      for (let i = 1; i <= 6; ++i) {
        assert.equal(await Memo(page, i), `x${i}`);
        assert.equal(await page.eval((i) => document.getElementById(`Memo${i}`).getAttribute('aria-label'), i),
                     `x${i}`);
      }
      const texts = await page.eval(() => ['Button1', 'Button2', 'N1'].map((id) => document.getElementById(id).textContent));
      assert.deepEqual(texts, [MAIN.controls.Button1.text, MAIN.controls.Button2.text, MAIN.menu.N1]);
      assert.equal(await Active(page), 'Button1');
      // The page's main content named by its caption, as the desktop window
      // is a frame, and the caption the page's heading.
      assert.deepEqual(await page.eval(() => {
        const f = document.getElementById('Form1');
        const caption = document.getElementById(f.getAttribute('aria-labelledby'));
        return [f.getAttribute('role'), caption.textContent, caption.tagName];
      }), ['main', CAPTION, 'H1']);
      await t.test('no error reported by the page', { skip: NoLog(page, 'canLogErrors', 'console') },
                   () => assert.deepEqual(page.errors, []));
    });

    it('holds every control at its place, with its text as laid out', async () => {
      const page = await b.openWindow();
      const client = await Rect(page, 'Form1Client');
      const expected = ExpectedWindow('Form1');
      for (const [name, { place, text }] of Object.entries(expected.controls)) {
        const r = await Rect(page, name);
        assert.deepEqual([r.left - client.left, r.top - client.top, r.width, r.height].map(Math.round), place, name);
        assert.equal(await page.eval((id) => document.getElementById(id).innerText.replace(/\n$/, ''), name), text, name);
      }
      for (const [id, text] of Object.entries(expected.menu))
        assert.equal(await page.eval((id) => document.getElementById(id).innerText, id), text, id);
    });

    it('appends the engine\'s texts on a press of 开始, and again on a second', async () => {
      const page = await b.openWindow();
      await page.click('Button1');
      for (let i = 1; i <= 6; ++i)
        assert.deepEqual((await Memo(page, i)).split('\n'), [`x${i}`, ...Column(i)], `x${i}`);
      await page.click('Button1');
      for (let i = 1; i <= 6; ++i) {
        const lines = (await Memo(page, i)).split('\n');
        assert.equal(lines.length, 27);
        assert.deepEqual(lines.slice(14), lines.slice(1, 14));
      }
      // Past a hundred presses (the columns keep them in volumes of a
      // hundred), every block the same.
      await page.eval(() => { for (let n = 0; n < 101; ++n) document.getElementById('Button1').click(); });
      for (let i = 1; i <= 6; ++i) {
        const lines = (await Memo(page, i)).split('\n');
        assert.equal(lines.length, 1 + 13 * 103);
        for (let press = 1; press < 103; ++press)
          assert.deepEqual(lines.slice(1 + 13 * press, 14 + 13 * press), Column(i), `x${i}, press ${press + 1}`);
      }
      // The newest line comes into view.
      await page.waitFor(() => [1, 2, 3, 4, 5, 6].every((i) => {
        const m = document.getElementById(`Memo${i}`);
        return m.scrollTop > 0 && m.scrollTop + m.clientHeight >= m.scrollHeight - 2;
      }), 'every column scrolled to its end', 30);
    });

    it('shows every column\'s newest line after each press', async () => {
      const page = await b.openWindow();
      for (let press = 1; press <= 4; ++press) {
        await page.click('Button1');
        // From the second press on, each column holds more than it shows.
        await page.waitFor((press) => [1, 2, 3, 4, 5, 6].every((i) => {
          const m = document.getElementById(`Memo${i}`);
          return (press === 1 || m.scrollHeight > m.clientHeight) && m.scrollTop + m.clientHeight >= m.scrollHeight - 2;
        }), `every column scrolled to its end after press ${press}`, 10, press);
      }
    });

    it('keeps typed text and puts each value on a line of its own', async () => {
      const page = await b.openWindow();
      await page.click('Memo1');
      await page.press('Control+End');
      await page.type(' typed');          // text that does not end in a line break
      await page.click('Memo2');
      await page.press('Control+End');
      await page.press('Enter');          // text that ends in one
      await page.click('Memo3');
      await page.press('Control+a');
      await page.press('Delete');         // emptied
      assert.equal(await Memo(page, 3), '');
      await page.click('Button1');
      assert.equal(await Memo(page, 1), ['x1 typed', ...Column(1)].join('\n'));
      assert.equal(await Memo(page, 2), `x2\n${Column(2).join('\n')}\n`);
      assert.equal(await Memo(page, 3), `${Column(3).join('\n')}\n`);
    });

    it('lets the lines be selected whole and copied, and edited between presses', async () => {
      const page = await b.openWindow();
      for (let n = 0; n < 3; ++n) await page.click('Button1');
      const lines = [`x1`, ...Column(1), ...Column(1), ...Column(1)];
      assert.equal(await Memo(page, 1), lines.join('\n'));
      // Ctrl+A in a column selects its text alone, and Ctrl+C copies it.
      await page.click('Memo1');
      await page.press('Control+a');
      await page.eval(() => {
        window.copied = null;
        document.addEventListener('copy', () => { window.copied = getSelection().toString(); }, { once: true });
      });
      await page.press('Control+c');
      const copied = await page.eval(() => window.copied);
      assert.ok(copied !== null, 'Ctrl+C copied');
      assert.deepEqual(copied.replace(/\n$/, '').split('\n'), lines);
      // A line typed in the middle stays there; the next press comes after
      // the last line.
      await page.press('Control+Home');
      await page.press('End');
      await page.press('Enter');
      await page.type('typed');
      await page.click('Button1');
      assert.equal(await Memo(page, 1), ['x1', 'typed', ...lines.slice(1), ...Column(1)].join('\n'));
      // Emptied and filled again: the first value on the first line.
      await page.click('Memo1');
      await page.press('Control+a');
      await page.press('Delete');
      assert.equal(await Memo(page, 1), '');
      await page.click('Button1');
      assert.equal(await Memo(page, 1), `${Column(1).join('\n')}\n`);
      await page.click('Button1');
      assert.equal(await Memo(page, 1), `${Column(1).join('\n')}\n${Column(1).join('\n')}\n`);
    });

    // A column as the user sees and gets it, read without the page's own
    // reading of it: the browser's text of the selection after Ctrl+A and
    // Ctrl+C, and the lines as the browser lays them out. An empty last line
    // is a final line feed in either.
    const Seen = async (page, i) => {
      await page.click(`Memo${i}`);
      await page.press('Control+a');
      await page.eval(() => {
        window.copied = null;
        document.addEventListener('copy', () => { window.copied = getSelection().toString(); }, { once: true });
      });
      await page.press('Control+c');
      return page.eval((i) => {
        // The lines as laid out: the characters grouped by the height they
        // stand at, an empty line wherever the gap between two is a line
        // or more.
        const memo = document.getElementById(`Memo${i}`);
        const lineHeight = Number.parseFloat(getComputedStyle(memo).lineHeight);
        const rows = new Map();
        const range = document.createRange();
        const walker = document.createTreeWalker(memo, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (let n = 0; n < node.data.length; ++n) {
            if (node.data[n] === '\n') continue;
            range.setStart(node, n);
            range.setEnd(node, n + 1);
            // WebKit gives a character after a line feed an empty box at
            // the end of the line before too: the widest box is the glyph.
            const rect = [...range.getClientRects()].reduce((a, b) => (b.width > a.width ? b : a),
                                                            { width: -1, top: 0 });
            if (rect.width < 0) continue;
            const top = Math.round(rect.top);
            rows.set(top, (rows.get(top) ?? '') + node.data[n]);
          }
        }
        const tops = [...rows.keys()].sort((a, b) => a - b);
        const laidOut = [];
        tops.forEach((top, n) => {
          if (n > 0) for (let k = 1; k < Math.round((top - tops[n - 1]) / lineHeight); ++k) laidOut.push('');
          laidOut.push(rows.get(top));
        });
        return { value: memo.value, copied: window.copied, laidOut: laidOut.join('\n') };
      }, i);
    };
    const AssertSeen = (seen, what, laidOut = true) => {
      assert.ok(seen.copied !== null, `${what}: Ctrl+C copied nothing`);
      const lines = (text) => text.replace(/\n$/, '').split('\n');
      assert.deepEqual(lines(seen.value), lines(seen.copied), `${what}: the value against the copied selection`);
      if (laidOut)
        assert.deepEqual(lines(seen.value), lines(seen.laidOut), `${what}: the value against the lines laid out`);
    };
    // Each case: what the user does before a press of 开始, and the lines
    // the column must then hold (the press's 13 values are ... below).
    const COLUMN_CASES = [
      ['typing after emptying', async (page) => {
        await page.click('Memo1');
        await page.press('Control+a');
        await page.press('Delete');
        await page.type('typed');
      }, ['typed', '...']],
      ['Enter and then typing', async (page) => {
        await page.click('Memo1');
        await page.press('Control+End');
        await page.press('Enter');
        await page.type('typed');
      }, ['x1', 'typed', '...']],
      ['a paste of several lines', async (page) => {
        await page.click('Memo1');
        await page.press('Control+End');
        await page.eval(() => {
          const data = new DataTransfer();
          data.setData('text/plain', '\na\nb\nc');
          document.getElementById('Memo1').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data,
                                                                                       bubbles: true, cancelable: true }));
        });
      }, null],
      ['bare text ending in a line feed before a block', async (page) => {
        await page.eval(() => document.getElementById('Memo1').replaceChildren('m\ntyped\n'));
      }, ['m', 'typed', '...']],
      ['a <br> ending bare text before a block', async (page) => {
        await page.eval(() => document.getElementById('Memo1').replaceChildren('m', document.createElement('br'), 'typed',
                                                                                  document.createElement('br')));
      }, ['m', 'typed', '...']],
    ];

    // The columns as a browser without plain-text editing has them (Firefox
    // before 136): the page's probe of contenteditable="plaintext-only" is
    // made to fail, so that the page falls back to its own plain-text box.
    const NoPlainTextEditing = `{
      const own = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'contentEditable');
      Object.defineProperty(HTMLElement.prototype, 'contentEditable', { ...own,
        get() { const v = own.get.call(this); return v === 'plaintext-only' ? 'inherit' : v; } });
    }`;
    const EDITING = [['plain-text editing', null], ['the fallback box', NoPlainTextEditing]];

    for (const [editing, before] of EDITING) {
      it(`reads each column as the user sees and copies it, in ${editing}`, async (t) => {
        if (before && !(await b.fresh()).beforeEachDocument) return t.skip(NoScriptFirst);
        const mode = before ? 'true' : 'plaintext-only';
        for (const [name, act, expected] of COLUMN_CASES) {
          await t.test(name, async () => {
            const page = await b.openWindow(before);
            assert.equal(await page.eval(() => document.getElementById('Memo1').getAttribute('contenteditable')), mode);
            await act(page);
            AssertSeen(await Seen(page, 1), `${name}, before the press`);
            await page.click('Button1');
            const seen = await Seen(page, 1);
            AssertSeen(seen, `${name}, after the press`);
            if (expected) {
              const lines = seen.value.replace(/\n$/, '').split('\n');
              assert.deepEqual(lines, expected.flatMap((l) => (l === '...' ? Column(1) : [l])), name);
            }
          });
        }
        // Across whole volumes that the browser skips out of sight.
        await t.test('Ctrl+A and Ctrl+C across volumes skipped out of sight', async () => {
          const page = await b.openWindow(before);
          await page.eval(() => { for (let n = 0; n < 201; ++n) document.getElementById('Button1').click(); });
          const seen = await Seen(page, 1);
          // Out of sight the volumes are not laid out: the copy alone.
          AssertSeen(seen, '201 presses', false);
          assert.equal(seen.value.split('\n').length, 1 + 13 * 201);
        });
        // Ctrl+Z is the browser's own: whatever it takes back, no value of a
        // press goes and the column reads as it shows.
        await t.test('Ctrl+Z after a press takes no value out', async () => {
          const page = await b.openWindow(before);
          await page.click('Memo1');
          await page.press('Control+End');
          await page.type(' typed');
          await page.click('Button1');
          await page.click('Memo1');
          for (let n = 0; n < 3; ++n) await page.press('Control+z');
          const seen = await Seen(page, 1);
          AssertSeen(seen, 'Ctrl+Z');
          const lines = seen.value.replace(/\n$/, '').split('\n');
          assert.deepEqual(lines.slice(-13), Column(1), 'the values of the press');
        });
        // What comes in stays plain text: formatted text copied elsewhere in
        // the page and pasted with Ctrl+V, and the formatting keys.
        await t.test('a paste of formatted text, and Ctrl+B, give plain text', async () => {
          const page = await b.openWindow(before);
          await page.eval(() => {
            const source = document.createElement('div');
            source.id = 'FormattedSource';
            source.contentEditable = 'true';
            source.innerHTML = '<b>bold</b><div><i>next</i></div>';
            document.body.append(source);
          });
          await page.click('FormattedSource');
          await page.press('Control+a');
          await page.press('Control+c');
          await page.click('Memo1');
          await page.press('Control+End');
          await page.press('Control+v');
          await page.press('Control+b');
          await page.type('typed');
          await page.click('Button1');
          const seen = await Seen(page, 1);
          AssertSeen(seen, 'formatted paste');
          const tags = await page.eval(() => [...document.getElementById('Memo1').querySelectorAll('*')]
            .map((e) => e.tagName).filter((tag) => !['DIV', 'BR'].includes(tag)));
          assert.deepEqual(tags, [], 'only blocks and line breaks in the column');
          const lines = seen.value.replace(/\n$/, '').split('\n');
          assert.deepEqual(lines, ['x1bold', 'nexttyped', ...Column(1)]);
        });
      });
    }

    it('follows the form\'s tab order, and Space, Enter and the keypad\'s Enter press 开始', async () => {
      const page = await b.openWindow();
      // Tab from control to control, not past the last (out of the page).
      const order = [await Active(page)];
      for (let n = 1; n < 8; ++n) {
        await page.press('Tab');
        order.push(await Active(page));
      }
      assert.deepEqual(order, ['Button1', 'Button2', 'Memo1', 'Memo2', 'Memo3', 'Memo4', 'Memo5', 'Memo6']);
      await page.click('Button1');
      assert.equal(await Active(page), 'Button1');
      // A button clicks on Space's release, which Firefox handles after the
      // key's own events: the lines are waited for.
      const Lines = (n) => page.waitFor((n) => document.getElementById('Memo6').value.split('\n').length === n,
                                        `${n} lines`, 10, n);
      await page.press(' ');
      await Lines(27);
      await page.press('Enter');
      await Lines(40);
      await page.press('NumpadEnter');
      await Lines(53);
    });

    it('reaches the menu by F10 and by a tap of Alt', async () => {
      const page = await b.openWindow();
      await page.press('F10');
      assert.equal(await Active(page), 'N1');
      await page.press('Escape');
      assert.equal(await Active(page), 'Button1');
      await page.press('Alt');
      assert.equal(await Active(page), 'N1');
      await page.press('Enter');
      assert.ok(await BoxShown(page));
      assert.equal(await Active(page), 'Edit1');
      assert.equal(await Memo(page, 1), 'x1'); // Enter went to the menu item, not to 开始
    });

    it('ends the run on 退出, in both languages', async () => {
      // Opened from another page, as a browser keeps a tab open that has a
      // history (a tab opened for the file alone may close on 退出).
      const page = await b.open('about:blank');
      await page.goto(PAGE_URL);
      await page.waitFor(() => document.getElementById('Form1')?.hidden === false, 'the window to show');
      await page.click('Button1');
      await page.click('N1');
      await page.click('Button2');
      await page.waitFor(() => document.getElementById('Ended')?.hidden === false, 'the end line');
      assert.deepEqual(await page.eval(() => [!!document.getElementById('Form1'), !!document.getElementById('AboutBox'),
                                                document.body.innerText.trim(), document.activeElement.id]),
                       [false, false, Ended(), 'Ended']);
      await page.press('F10'); // the window's keys do nothing now
      assert.equal(await Active(page), 'Ended');
      await page.goto(PAGE_URL); // a reload starts a new run
      await page.waitFor(() => document.getElementById('Form1')?.hidden === false, 'a new run');
      assert.equal(await Memo(page, 1), 'x1');
    });
  });

  describe('the About box', () => {
    const b = WithBrowser();

    it('shows its texts, its picture and the coefficients as they stand, each control at its place', async () => {
      const page = await b.openWindow();
      await page.click('N1');
      assert.ok(await BoxShown(page));
      const expected = ExpectedWindow('AboutBox');
      assert.deepEqual(await page.eval(() => {
        const box = document.getElementById('AboutBox');
        return [box.getAttribute('role'), document.getElementById(box.getAttribute('aria-labelledby')).textContent];
      }), ['dialog', expected.title]);
      // Each text as a person reads it (laid out: innerText), each control at
      // its place in its parent.
      for (const [name, { text, place, parent }] of Object.entries(expected.controls)) {
        if (text !== undefined) {
          const shown = await page.eval((id) => {
            const e = document.getElementById(id);
            return e.tagName === 'INPUT' ? e.value : e.innerText;
          }, name);
          assert.equal(shown, text, name);
        }
        const [r, p] = [await Rect(page, name), await Rect(page, parent ?? 'AboutBoxClient')];
        assert.deepEqual([r.left - p.left, r.top - p.top, r.width, r.height].map(Math.round), place, `${name}'s place`);
      }
      assert.equal(await page.eval(() => document.getElementById('Edit1').readOnly), true);
      const comments = (await page.eval(() => document.getElementById('Comments').textContent)).split('\n');
      assert.equal(comments.length, 8);
      assert.equal(comments[7], '   ');
      // The six rows under the heading are the system the engine solves:
      // row i holds a_ij from its first entry that is not 0 to its last.
      Matrix().forEach((row, i) => {
        const nonzero = row.flatMap((a, j) => (a !== 0 ? [j] : []));
        assert.deepEqual(comments[i + 1].trim().split(/\s+/).map(Number), row.slice(nonzero[0], nonzero.at(-1) + 1),
                         `row ${i + 1}: ${comments[i + 1]}`);
      });
      assert.equal(await page.eval(() => getComputedStyle(document.getElementById('Comments')).whiteSpace), 'pre-wrap');
      assert.deepEqual(await page.eval(() => {
        const p = document.getElementById('ProgramIcon');
        return [p.complete, p.naturalWidth, p.naturalHeight, p.width, p.height];
      }), [true, 50, 50, 65, 57]);
    });

    it('opens clear of 开始 and 退出, stays usable beside the window, and comes back where it was', async () => {
      const page = await b.openWindow();
      await page.click('N1');
      assert.equal(await Active(page), 'Edit1');
      const box = await Rect(page, 'AboutBox');
      const view = await page.eval(() => [document.documentElement.clientWidth, document.documentElement.clientHeight]);
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= view[0] && box.bottom <= view[1],
                `the box ${JSON.stringify(box)} within the view ${view}`);
      for (const id of ['Button1', 'Button2'])
        assert.ok(!Overlap(box, await Rect(page, id)), `the box leaves ${id} free`);
      // Centred across the page, as the desktop box is on the screen.
      assert.ok(Math.abs(box.left + box.width / 2 - view[0] / 2) <= 1, `centred: ${box.left}`);
      const placed = await BoxPlace(page);
      // Moved by its caption.
      const caption = await page.eval(() => {
        const r = document.querySelector('#AboutBox .caption').getBoundingClientRect();
        return [r.left + 40, r.top + r.height / 2];
      });
      await page.drag(null, -120, 40, caption);
      const moved = await BoxPlace(page);
      assert.deepEqual(moved, [placed[0] - 120, placed[1] + 40]);
      // The window stays usable.
      await page.click('Button1');
      assert.equal((await Memo(page, 1)).split('\n').length, 14);
      assert.ok(await BoxShown(page));
      // About while it is shown changes nothing.
      await page.click('Memo2');
      await page.click('N1');
      assert.deepEqual(await BoxPlace(page), moved);
      assert.equal(await Active(page), 'Memo2');
      await page.click('OKButton');
      assert.ok(!(await BoxShown(page)));
      await page.click('N1');
      assert.deepEqual(await BoxPlace(page), moved);
      await page.click('AboutBoxClose');
      assert.ok(!(await BoxShown(page)));
    });

    it('keeps its caption within reach and the page its size, wherever it is dragged', async () => {
      const page = await b.openWindow();
      await page.click('N1');
      const size = () => page.eval(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]);
      const before = await size();
      for (const [dx, dy] of [[3000, 3000], [-3000, -3000], [3000, -3000], [-3000, 3000]]) {
        const caption = await page.eval(() => {
          const r = document.querySelector('#AboutBox .caption').getBoundingClientRect();
          return [r.left + 40, r.top + r.height / 2];
        });
        await page.drag(null, dx, dy, caption);
        const c = await page.eval(() => {
          const r = document.querySelector('#AboutBox .caption').getBoundingClientRect();
          return [r.left + window.scrollX, r.top + window.scrollY, r.right + window.scrollX, r.bottom + window.scrollY];
        });
        assert.ok(c[0] >= 0 && c[1] >= 0, `caption at ${c} after a drag by ${dx}, ${dy}`);
        assert.ok(c[2] <= before[0] && c[3] <= before[1], `caption at ${c} inside the page ${before}`);
        assert.deepEqual(await size(), before, `the page's size after a drag by ${dx}, ${dy}`);
      }
    });

    it('answers Tab, Enter, Space and Escape as the desktop box does', async () => {
      const page = await b.openWindow();
      await page.click('N1');
      assert.equal(await Active(page), 'Edit1');
      await page.press('Escape');
      assert.ok(await BoxShown(page));
      await page.press('Tab');
      assert.equal(await Active(page), 'OKButton');
      await page.press('Tab');
      assert.equal(await Active(page), 'Edit1');
      await page.press('Enter'); // Enter in Edit1 clicks OK
      assert.ok(!(await BoxShown(page)));
      await page.click('N1');
      await page.press('Tab');
      await page.press('Enter'); // Enter on OK
      assert.ok(!(await BoxShown(page)));
      await page.click('N1'); // the focus comes back where it was last
      assert.equal(await Active(page), 'OKButton');
      await page.press(' '); // Space on OK
      assert.ok(!(await BoxShown(page)));
      assert.equal(await Memo(page, 1), 'x1');
    });

    // From every place the focus can be before 关于 (a control, the menu by
    // the keyboard, nowhere: the body), and every way of closing the box
    // (with the focus in it, or on its body after a click on its text), the
    // focus goes back where it was; from nowhere, to 开始.
    const FOCUS_STARTS = [['Button1', 'Button1'], ['Button2', 'Button2'], ['Memo4', 'Memo4'],
                          ['the menu by F10 from 退出', 'Button2'], ['the body', 'Button1']];
    const FOCUS_CLOSES = ['OK clicked', 'Enter in the address', 'keypad Enter in the address', 'Space on OK',
                          'the close box', 'the close box after a click on its text'];
    for (const close of FOCUS_CLOSES) {
      it(`gives the focus back to where it was before 关于, closed by ${close}`, async () => {
        const page = await b.openWindow();
        for (const [start, back] of FOCUS_STARTS) {
          if (start === 'the body') await page.eval(() => document.activeElement.blur());
          else if (start.startsWith('the menu')) await page.eval(() => document.getElementById('Button2').focus());
          else await page.eval((id) => document.getElementById(id).focus(), start);
          if (start.startsWith('the menu')) {
            await page.press('F10');
            await page.press('Enter');
          } else {
            await page.click('N1');
          }
          assert.ok(await BoxShown(page), `the box, from ${start}`);
          if (close === 'OK clicked') await page.click('OKButton');
          else if (close === 'Enter in the address') await page.press('Enter');
          else if (close === 'keypad Enter in the address') await page.press('NumpadEnter');
          else if (close === 'Space on OK') {
            // The box gives the focus back to its control that had it last.
            await page.eval(() => document.getElementById('OKButton').focus());
            await page.press(' ');
          } else {
            if (close === 'the close box after a click on its text') {
              await page.click('Comments');
              assert.equal(await Active(page), '', 'the focus on the body after a click on the box\'s text');
            }
            await page.click('AboutBoxClose');
          }
          assert.ok(!(await BoxShown(page)), `the box hidden, from ${start}`);
          assert.equal(await Active(page), back, `the focus from ${start}, after ${close}`);
        }
        // The next Space goes to 开始 again.
        await page.press(' ');
        assert.equal((await Memo(page, 1)).split('\n').length, 14);
      });
    }

    it('shows where the focus is on every control, at 3:1 or more', async () => {
      const page = await b.openWindow();
      const seen = [];
      const check = async (id) => {
        const f = await page.eval((id) => {
          const e = document.getElementById(id);
          if (document.activeElement !== e) return { id, focused: false };
          const s = getComputedStyle(e);
          const rgb = (c) => (c.match(/[\d.]+/g) || []).map(Number);
          // What the outline is drawn on: the control itself when inset,
          // else the nearest ground behind it.
          let ground = Number.parseFloat(s.outlineOffset) < 0 ? e : e.parentElement;
          while (ground && rgb(getComputedStyle(ground).backgroundColor)[3] === 0) ground = ground.parentElement;
          return { id, focused: true, style: s.outlineStyle, width: Number.parseFloat(s.outlineWidth),
                   colour: rgb(s.outlineColor), ground: rgb(getComputedStyle(ground || document.body).backgroundColor) };
        }, id);
        assert.ok(f.focused, `${id} has the focus`);
        const contrast = Contrast(f.colour, f.ground);
        assert.notEqual(f.style, 'none', `${id} shows an outline`);
        assert.ok(f.width >= 2, `${id}: an outline of ${f.width} px`);
        assert.ok(contrast >= 3, `${id}: outline ${f.colour} on ${f.ground}, contrast ${contrast.toFixed(2)}`);
        seen.push(id);
      };
      // By the keyboard, as focus is shown for it.
      await check('Button1');
      await page.press('Tab');
      await check('Button2');
      await page.press('Tab');
      await check('Memo1');
      await page.press('F10');
      await check('N1');
      await page.press('Enter');
      await check('Edit1');
      await page.press('Tab');
      await check('OKButton');
      assert.equal(seen.length, 6);
    });
  });

  describe('the decimal separator', () => {
    for (const [lang, separator] of [['de-DE', ','], ['en-US', '.'], ['ar-EG', '.']]) {
      describe(lang, () => {
        const b = WithBrowser({ lang });
        it(`is "${separator}", and a change of language reaches the next press`, async () => {
          const page = await b.openWindow();
          const [language, own] = await page.eval(() => [navigator.languages[0],
            new Intl.NumberFormat(navigator.languages[0]).formatToParts(1.5).find((p) => p.type === 'decimal').value]);
          assert.equal(language.toLowerCase().replace('_', '-'), lang.toLowerCase());
          if (lang === 'ar-EG') // the language's own separator is not ASCII: the fallback is what runs
            assert.ok(own.charCodeAt(0) >= 0x80, `${lang} gives ${JSON.stringify(own)} in ${ENGINE}`);
          await page.click('Button1');
          const lines = (await Memo(page, 1)).split('\n');
          assert.deepEqual(lines, ['x1', ...Column(1).map((t) => t.replace('.', separator))]);
          await page.eval(() => {
            Object.defineProperty(navigator, 'languages', { get: () => ['de-DE'], configurable: true });
            window.dispatchEvent(new Event('languagechange'));
          });
          await page.click('Button1');
          const after = (await Memo(page, 1)).split('\n');
          assert.deepEqual(after.slice(0, 14), lines); // lines shown keep their separator
          assert.deepEqual(after.slice(14), Column(1).map((t) => t.replace('.', ',')));
        });
      });
    }
  });

  describe('a damaged or unable browser', () => {
    const b = WithBrowser();
    const work = mkdtempSync(path.join(tmpdir(), 'quenlith-damaged-'));
    after(() => rmSync(work, { recursive: true, force: true }));

    it('says a browser without WebAssembly cannot run it', async (t) => {
      const page = await b.openAfter('delete globalThis.WebAssembly;');
      if (!page) return t.skip(NoScriptFirst);
      const o = await Outcome(page);
      assert.equal(o.window, false);
      assert.match(o.failure, /此浏览器不支持.*WebAssembly/);
      assert.equal(o.body, o.failure);
    });

    // A browser below the engines of web/.browserslistrc, made by taking
    // away one thing each of them has: told it is too old, never that the
    // copy is damaged, and shown nothing else.
    for (const [missing, removal] of [
      ['Promise.any (ES2021)', 'delete Promise.any;'],
      ['String.prototype.replaceAll (ES2021)', 'delete String.prototype.replaceAll;'],
      ['Element.prototype.replaceChildren', 'delete Element.prototype.replaceChildren;'],
    ]) {
      it(`says a browser without ${missing} is too old`, async (t) => {
        const page = await b.openAfter(removal);
        if (!page) return t.skip(NoScriptFirst);
        const o = await Outcome(page);
        assert.equal(o.window, false);
        assert.match(o.failure ?? '', /^此浏览器版本过旧.*This browser is too old/);
        assert.equal(o.body, o.failure, 'nothing but the line');
        assert.equal(await page.eval(() => document.documentElement.dataset.floor), 'below');
      });
    }

    // Everything the page shows after one press with the About box open:
    // its text, as a person reads it, and its pictures.
    const Shown = async (page) => {
      await page.click('Button1');
      await page.click('N1');
      await page.waitFor(() => {
        const b = document.getElementById('AboutBox');
        return !b.hidden && document.getElementById('Memo1').value.split('\n').length === 14;
      }, 'the columns filled and the About box shown', 15);
      return page.eval(() => ({ text: document.body.innerText,
                                pictures: [...document.images].map((i) => [i.id, i.src.length, i.naturalWidth]),
                                title: document.title }));
    };

    // What each region of the file must do with a bit flipped in it: the
    // damaged-copy line; in the policy, that line or the markup's own line
    // for a copy whose script did not run (a policy that lets neither
    // script run, as a site's may); in the rest of the markup, whose tags a
    // browser may read past, either line or a page whose every shown text is
    // exact.
    const REGIONS = [
      ['module', 6, ['damaged']], ['script', 6, ['damaged']], ['floor', 3, ['damaged']], ['style', 5, ['damaged']],
      ['policy', 4, ['damaged', 'notRun']], ['title', 2, ['damaged']], ['bodyText', 4, ['damaged']],
      ['markup', 8, ['damaged', 'notRun', 'exact']],
    ];

    it('shows the damaged-copy line, never a wrong digit, for a flipped bit in each region', async (t) => {
      const file = readFileSync(PAGE);
      const parts = PageParts(file);
      const exact = await Shown(await b.openWindow());
      assert.match(exact.text, new RegExp(Column(1)[12].replace('.', '\\.')));
      // Seeded offsets in each region, and the flips named in reviews: the
      // first "3" of the coefficients made a "2", 'wasm-unsafe-eval', the
      // encoding's name and its element, and the end tags of the elements
      // whose text runs to their end tag (a broken one would swallow the
      // rest of the file).
      let state = 1215;
      const random = () => (state = (Math.imul(state, 1664525) + 1013904223) >>> 0) / 2 ** 32;
      const inRegion = (region) => {
        for (;;) {
          const offset = Math.floor(random() * file.length);
          if (parts.RegionOf(offset) === region) return offset;
        }
      };
      const latin1 = file.toString('latin1');
      // The script is ASCII: the heading stands there as \u escapes.
      const heading = latin1.indexOf([...ABOUT.controls.Comments.text.split('\n')[0]]
        .map((c) => `\\u${c.charCodeAt(0).toString(16)}`).join(''));
      assert.ok(heading > 0, 'the coefficients\' heading in the page\'s script');
      const matrix = latin1.indexOf(' 3 ', heading) + 1;
      const flips = [[matrix, 0, 'script'], [latin1.indexOf('wasm-unsafe-eval'), 0, 'policy'],
                     [latin1.indexOf('utf-8'), 0, 'markup'], [parts.title.end, 7, 'markup'],
                     [parts.style.end, 7, 'markup'], ...parts.noscripts.map((n) => [n.end, 7, 'markup']),
                     [parts.module.end, 7, 'markup'],
                     // <meta charset> made <meti charset>: WebKit then reads the file as
                     // windows-1252, and runs the script still where it is ASCII.
                     [latin1.indexOf('<meta charset') + 4, 3, 'markup']];
      for (const [region, count] of REGIONS)
        for (let n = 0; n < count; ++n) flips.push([inRegion(region), Math.floor(random() * 8), region]);
      const counts = {};
      for (const [offset, bit, region] of flips) {
        assert.equal(parts.RegionOf(offset), region, `byte ${offset}`);
        const rule = REGIONS.find(([name]) => name === region)[2];
        const copy = Buffer.from(file);
        copy[offset] ^= 1 << bit;
        const where = path.join(work, `flip-${offset}-${bit}.html`);
        writeFileSync(where, copy);
        const page = await b.open(pathToFileURL(where).href);
        const what = `byte ${offset} bit ${bit} (${region})`;
        const o = await Outcome(page).catch((error) => assert.fail(`${what}: ${error.message}`));
        let outcome;
        if (o.window) {
          assert.ok(rule.includes('exact'), `${what}: the window showed`);
          assert.deepEqual(await Shown(page), exact, `${what}: the page's text or pictures differ`);
          outcome = 'exact';
        } else {
          outcome = Object.keys(parts.texts).find((name) => parts.texts[name] === o.failure) ?? o.failure;
          assert.ok(rule.includes(outcome), `${what}: the line ${JSON.stringify(outcome)}, not one of ${rule}`);
          assert.equal(o.body, o.failure, `${what}: nothing but the line`);
        }
        counts[region] ??= {};
        counts[region][outcome] = (counts[region][outcome] ?? 0) + 1;
      }
      t.diagnostic(`${ENGINE}: ${flips.length} damaged copies by region: ${JSON.stringify(counts)}`);
    });

    // Most flips of the doctype leave a page that parses, in quirks mode,
    // which lays the window out by other rules: each flip gives the
    // damaged-copy line, or the window in standards mode. Chromium tries all
    // 120 bits; the slower drivers one bit of each byte.
    it('shows the damaged-copy line for a doctype that puts the page in quirks mode', async (t) => {
      const file = readFileSync(PAGE);
      const doctype = '<!DOCTYPE html>';
      assert.equal(file.toString('latin1', 0, doctype.length), doctype);
      const { damagedText, notRunText } = PageParts(file);
      const counts = { line: 0, standards: 0 };
      for (let offset = 0; offset < doctype.length; ++offset)
        for (const bit of ENGINE === 'chromium' ? [0, 1, 2, 3, 4, 5, 6, 7] : [offset % 8]) {
          const copy = Buffer.from(file);
          copy[offset] ^= 1 << bit;
          const where = path.join(work, `doctype-${offset}-${bit}.html`);
          writeFileSync(where, copy);
          const page = await b.open(pathToFileURL(where).href);
          const what = `byte ${offset} bit ${bit} of the doctype`;
          const o = await Outcome(page).catch((error) => assert.fail(`${what}: ${error.message}`));
          if (o.window) {
            assert.equal(await page.eval(() => document.compatMode), 'CSS1Compat', `${what}: the window in quirks mode`);
            counts.standards += 1;
          } else {
            assert.ok([damagedText, notRunText].includes(o.body), `${what}: the page shows ${JSON.stringify(o.body)}`);
            counts.line += 1;
          }
        }
      t.diagnostic(`${ENGINE}: ${counts.line + counts.standards} flips of the doctype: ${JSON.stringify(counts)}`);
      assert.ok(counts.line > 0, 'no flip of the doctype showed the line');
    });
  });

  // A browser with scripts turned off (as a user or a school may turn them
  // off) shows the line that says so, and nothing else: the line for a
  // damaged copy, which the page's script hides once it has checked the
  // copy, never comes, however long one waits (it is not displayed at all).
  describe('without scripts', () => {
    const b = ENGINE === 'webkit' ? null : WithBrowser({ scripts: false });
    it('says it needs JavaScript, and only that', async (t) => {
      if (!b) return t.skip(`${ENGINE}'s driver cannot turn a page's scripts off`);
      const page = await b.open();
      await page.waitFor(() => document.body.innerText.includes('JavaScript'), 'the line for a browser without scripts');
      const seen = await page.eval(() => ({
        text: document.body.innerText.trim(),
        failure: getComputedStyle(document.getElementById('Failure')).display,
        ran: document.documentElement.dataset.floor ?? null,
      }));
      assert.deepEqual(seen, { text: '本程序需要 JavaScript。 Quenlith needs JavaScript, which is turned off in this browser.',
                               failure: 'none', ran: null });
    });
  });

  describe('the network', () => {
    const b = WithBrowser();

    it('is asked nothing, from the disk or from a web server', async (t) => {
      const folder = path.dirname(PAGE);
      const served = [];
      const server = createServer((request, response) => {
        served.push(request.url);
        const file = path.join(folder, decodeURIComponent(request.url.split('?')[0]));
        if (path.dirname(file) !== folder) {
          response.writeHead(404).end();
          return;
        }
        try {
          response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(readFileSync(file));
        } catch {
          response.writeHead(404).end();
        }
      });
      await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
      try {
        const url = `http://127.0.0.1:${server.address().port}/${path.basename(PAGE)}`;
        for (const where of [PAGE_URL, url]) {
          const page = await b.open(where);
          await page.waitFor(() => document.getElementById('Form1')?.hidden === false, 'the window');
          await page.click('Button1');
          await page.click('N1');
          await page.click('OKButton');
          // A request that never comes cannot be waited for: the page has a
          // moment after its last click in which one would have started.
          await new Promise((r) => setTimeout(r, 300));
          assert.deepEqual(await page.eval(() => performance.getEntriesByType('resource').map((e) => e.name)), [], where);
          await t.test(`no request the driver saw, from ${where.split(':')[0]}`,
                       { skip: NoLog(page, 'canLogRequests', 'requests') },
                       () => assert.deepEqual(page.requests.filter((u) => !u.startsWith('data:') && u !== where), []));
          await t.test(`no error reported by the page, from ${where.split(':')[0]}`,
                       { skip: NoLog(page, 'canLogErrors', 'console') }, () => assert.deepEqual(page.errors, []));
        }
        assert.deepEqual(served, [`/${path.basename(PAGE)}`]);
      } finally {
        server.close();
      }
    });
  });

  describe('screens', () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    const FontSize = (page, id) => page.eval((id) => Number.parseFloat(getComputedStyle(document.getElementById(id)).fontSize), id);

    // Of a phone, only Chromium's driver emulates a touch screen here;
    // Firefox's and WebKitGTK's give the size alone.
    const EMULATES_TOUCH = { chromium: true, firefox: false, webkit: false };
    // The layout expected at each size, on a touch screen and with a mouse:
    // the columns to a row and their text size, least and most (between
    // them it is what fits a press in the screen's height); null where the
    // window is shown as the form has it (a mouse, and room for the whole
    // window).
    const LAYOUTS = {
      '360x800': { touch: [2, [12, 12.5]], mouse: [2, [12, 12.5]] },
      '390x844': { touch: [2, [12.5, 13.5]], mouse: [2, [12.5, 13.5]] },
      '844x390': { touch: [6, [12, 12]], mouse: null },
      '820x1180': { touch: [3, [14, 14]], mouse: [3, [14, 14]] },
    };
    // What lies where in the layout for a phone or a tablet, as a person
    // sees it: [one, where, other] (below: wholly under it; left of: wholly
    // before it, on the same line). With the About box open.
    const PHONE_PLACES = [
      ...[1, 2, 3, 4, 5, 6].flatMap((i) => [['Button1', 'below', `Memo${i}`], ['Button2', 'below', `Memo${i}`]]),
      ['Button1', 'left of', 'Button2'],
      ['ProgramIcon', 'left of', 'ProductName'], ['Version', 'below', 'ProductName'], ['Copyright', 'below', 'Version'],
      ['Comments', 'below', 'ProgramIcon'], ['Comments', 'below', 'Copyright'], ['Label2', 'below', 'Comments'],
      ['Edit1', 'below', 'Label2'], ['OKButton', 'below', 'Edit1'],
    ];
    // The box scrolled to its end where it scrolls within itself, so that its
    // OK, which stays in sight at its foot, stands at its own place.
    const Misplaced = async (page) => {
      await page.eval(() => { document.getElementById('AboutBox').scrollTop = 1e6; });
      const out = [];
      for (const [one, where, other] of PHONE_PLACES) {
        const [a, b] = [await Rect(page, one), await Rect(page, other)];
        const fine = where === 'below' ? a.top >= b.bottom - 0.5
          : a.right <= b.left + 0.5 && a.top < b.bottom && b.top < a.bottom;
        if (!fine) out.push(`${one} is not ${where} ${other}: ${JSON.stringify(a)} against ${JSON.stringify(b)}`);
      }
      return out;
    };
    // Where the coefficients' columns fall short of lining up: each number
    // of each row must start where the text before it ends, blanks and
    // all, as the font measures that text (the box draws its blanks one for
    // one, so the columns line up as on the desktop).
    const CoefficientsOutOfLine = (page) => page.eval(() => {
      const comments = document.getElementById('Comments');
      const text = [...comments.childNodes].find((n) => n.nodeType === Node.TEXT_NODE);
      const style = getComputedStyle(comments);
      const context = document.createElement('canvas').getContext('2d');
      context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const out = [];
      const range = document.createRange();
      const left = (offset) => {
        range.setStart(text, offset);
        range.setEnd(text, offset + 1);
        return range.getBoundingClientRect().left;
      };
      let at = 0;
      text.data.split('\n').forEach((line, n) => {
        if (n >= 1 && n <= 6) {
          const start = left(at);
          for (const token of line.matchAll(/\S+/g)) {
            const seen = left(at + token.index) - start;
            const wanted = context.measureText(line.slice(0, token.index)).width;
            if (Math.abs(seen - wanted) > 1.5) out.push(`row ${n}: "${token[0]}" at ${seen.toFixed(1)} px, not ${wanted.toFixed(1)}`);
          }
        }
        at += line.length + 1;
      });
      return out;
    });

    // Every shown text's size, and the controls' size, where each is less
    // than wanted.
    const SmallTexts = (page) => page.eval(() => {
      const small = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        const style = getComputedStyle(element);
        if (!node.textContent.trim() || style.visibility !== 'visible' || !element.getClientRects().length) continue;
        const size = Number.parseFloat(style.fontSize);
        if (size < 12) small.push(`${element.id || element.className || element.tagName}: ${size}px`);
      }
      for (const input of document.querySelectorAll('input')) {
        const size = Number.parseFloat(getComputedStyle(input).fontSize);
        if (input.getClientRects().length && size < 12) small.push(`${input.id}: ${size}px`);
      }
      return [...new Set(small)];
    });

    // Where each column's name and the lines of its last press fall short
    // of being in sight: inside the screen, inside the column's box, not
    // under its name; and whether the page itself had to scroll.
    const OutOfSight = (page) => page.eval(() => {
      const out = [];
      if (window.scrollY !== 0 || document.documentElement.scrollHeight > window.innerHeight + 1)
        out.push(`the page scrolls: ${document.documentElement.scrollHeight} px high in ${window.innerHeight}`);
      for (let i = 1; i <= 6; ++i) {
        const memo = document.getElementById(`Memo${i}`);
        const box = memo.getBoundingClientRect();
        const inner = { top: box.top + memo.clientTop, bottom: box.top + memo.clientTop + memo.clientHeight };
        const within = (r) => r.top >= Math.max(0, inner.top) - 0.5 && r.bottom <= Math.min(window.innerHeight, inner.bottom) + 0.5;
        const name = memo.firstElementChild;
        const nameRect = name.getBoundingClientRect();
        if (name.textContent !== `x${i}` || !within(nameRect)) out.push(`x${i}: its name from ${nameRect.top} to ${nameRect.bottom}, the box ${inner.top} to ${inner.bottom}`);
        const presses = memo.querySelectorAll('.press');
        const text = presses[presses.length - 1].firstChild;
        // A line's box: its line height about the middle of its glyphs
        // (whose own box may be a little taller than the line).
        const lineHeight = Number.parseFloat(getComputedStyle(memo).lineHeight);
        let at = 0;
        text.data.split('\n').forEach((line, n) => {
          const range = document.createRange();
          range.setStart(text, at);
          range.setEnd(text, at + line.length);
          const glyphs = range.getBoundingClientRect();
          const middle = (glyphs.top + glyphs.bottom) / 2;
          const r = { top: middle - lineHeight / 2, bottom: middle + lineHeight / 2 };
          if (!within(r) || r.top < nameRect.bottom - 0.5) out.push(`x${i}: line ${n + 1} of the press from ${r.top} to ${r.bottom}`);
          at += line.length + 1;
        });
      }
      return out;
    });

    for (const [width, height] of [[360, 800], [390, 844], [844, 390], [820, 1180]]) {
      describe(`a phone or tablet at ${width}x${height}`, () => {
        const b = WithBrowser({ width, height, phone: true });
        const touch = EMULATES_TOUCH[ENGINE];
        const layout = LAYOUTS[`${width}x${height}`][touch ? 'touch' : 'mouse'];
        const noTouch = `${ENGINE}'s driver cannot emulate a touch screen`;
        it('lays the window out for the screen: readable text, large targets, nothing past the edge', async (t) => {
          const page = await b.openWindow();
          const view = await page.eval(() => [document.documentElement.clientWidth, window.innerWidth,
                                              matchMedia('(hover: none) and (pointer: coarse)').matches]);
          const [clientWidth, innerWidth, isTouch] = view;
          assert.ok(Math.abs(innerWidth - width) <= 1, `the viewport is ${innerWidth} wide, the screen ${width}`);
          assert.equal(isTouch, touch, `a touch screen in ${ENGINE}`);
          const relaid = await page.eval(() => getComputedStyle(document.getElementById('Form1Client')).display === 'grid');
          assert.equal(relaid, layout !== null, `laid out again at ${width}x${height}`);
          await page.click('Button1');
          await page.tap('N1');
          assert.ok(await BoxShown(page));
          await page.screenshot(path.join(ARTIFACTS, `web-${ENGINE}-${width}x${height}.png`));
          const ids = ['Button1', 'Button2', 'N1', 'OKButton', 'AboutBox', 'Edit1',
                       ...[1, 2, 3, 4, 5, 6].map((i) => `Memo${i}`)];
          for (const id of ids) {
            const r = await Rect(page, id);
            assert.ok(r.left >= 0 && r.right <= clientWidth + 0.5, `${id} from ${r.left} to ${r.right} of ${clientWidth}`);
          }
          // The box fits the screen.
          const box = await Rect(page, 'AboutBox');
          assert.ok(box.width <= clientWidth && box.left >= 0, `the box ${box.left} to ${box.right}`);
          const why = layout === null ? `${noTouch}, and a screen with a mouse this wide shows the form as it is` : false;

          await t.test('the columns as the layout has them, no value broken over two lines', { skip: why }, async () => {
            const [perRow, textSize] = layout;
            const rows = new Set();
            for (let i = 1; i <= 6; ++i) rows.add(Math.round((await Rect(page, `Memo${i}`)).top));
            assert.equal(rows.size, 6 / perRow, `${perRow} columns to a row`);
            for (let i = 1; i <= 6; ++i) {
              const size = await FontSize(page, `Memo${i}`);
              assert.ok(size >= textSize[0] && size <= textSize[1], `Memo${i}'s text is ${size} px, not ${textSize}`);
            }
            // The height of each column's text, the column squeezed to none,
            // against its lines' count.
            const wrapped = await page.eval(() => [1, 2, 3, 4, 5, 6].filter((i) => {
              const m = document.getElementById(`Memo${i}`);
              const lines = m.value.split('\n').length;
              const lineHeight = Number.parseFloat(getComputedStyle(m).lineHeight);
              const height = m.style.height;
              m.style.height = '0px';
              const text = m.scrollHeight - 8;
              m.style.height = height;
              return text > lines * lineHeight + lineHeight / 2;
            }));
            assert.deepEqual(wrapped, [], 'no value breaks over two lines');
          });
          await t.test('every shown text at least 12 pixels, the About box\'s included', { skip: why }, async () => {
            assert.deepEqual(await SmallTexts(page), []);
          });
          await t.test('what lies where: the buttons below the columns, the box\'s lines in order', { skip: why }, async () => {
            assert.deepEqual(await Misplaced(page), []);
          });
          await t.test('the coefficients\' columns lined up, their blanks kept', async () => {
            assert.deepEqual(await CoefficientsOutOfLine(page), []);
          });
          await t.test('targets of at least 44 x 44 pixels', { skip: why }, async () => {
            for (const id of ['Button1', 'Button2', 'N1', 'OKButton']) {
              const r = await Rect(page, id);
              assert.ok(r.width >= 44 && r.height >= 44, `${id} is ${r.width} x ${r.height}`);
            }
          });
          await t.test('OK in sight with the About box open', async () => {
            const ok = await Rect(page, 'OKButton');
            const view = await page.eval(() => window.innerHeight);
            assert.ok(ok.top >= 0 && ok.bottom <= view + 0.5, `OK from ${ok.top} to ${ok.bottom} of ${view}`);
          });
          await t.test('nothing stays lit after a tap', { skip: touch ? false : noTouch }, async () => {
            await page.tap('OKButton');
            await page.tap('Button1');
            const lit = await page.eval(() => ['N1', 'Button1'].map((id) => getComputedStyle(document.getElementById(id)).backgroundColor));
            const rest = await page.eval(() => {
              const b = document.createElement('button');
              document.body.append(b);
              const menu = document.createElement('button');
              document.getElementById('MainMenu1').append(menu);
              const colours = [getComputedStyle(menu).backgroundColor, getComputedStyle(b).backgroundColor];
              b.remove();
              menu.remove();
              return colours;
            });
            assert.deepEqual(lit, rest, 'the tapped controls look as at rest');
          });
        });

        // The columns use the screen's height: a press shows whole, with the
        // columns' names, and a column that holds more scrolls within itself
        // with its name at its top.
        it('shows each column\'s name and the 13 values of a press at once, with no scrolling', async (t) => {
          if (layout === null) return t.skip(`${noTouch}, and a screen with a mouse this wide shows the form as it is`);
          const page = await b.openWindow();
          await page.click('Button1');
          await page.eval(() => window.scrollTo(0, 0));
          assert.deepEqual(await OutOfSight(page), [], 'after the first press');
          await page.click('Button1');
          await page.waitFor(() => [1, 2, 3, 4, 5, 6].every((i) => {
            const m = document.getElementById(`Memo${i}`);
            return m.scrollTop + m.clientHeight >= m.scrollHeight - 1;
          }), 'the columns scrolled to their ends after the second press');
          await page.eval(() => window.scrollTo(0, 0));
          assert.deepEqual(await OutOfSight(page), [], 'after the second, the column scrolled to its end');
          // Presses until the columns hold more than they show (a tablet's
          // show two presses whole).
          for (let n = 2; n < 6 && await page.eval(() => {
            const m = document.getElementById('Memo1');
            return m.scrollHeight <= m.clientHeight;
          }); ++n) await page.click('Button1');
          const scrolled = await page.eval(() => [1, 2, 3, 4, 5, 6].map((i) => {
            const memo = document.getElementById(`Memo${i}`);
            memo.scrollTop = Math.round((memo.scrollHeight - memo.clientHeight) / 2);
            const box = memo.getBoundingClientRect();
            const name = memo.firstElementChild.getBoundingClientRect();
            const style = getComputedStyle(memo);
            return { scrolls: memo.scrollTop > 0, nameOnTop: Math.abs(name.top - box.top - memo.clientTop) <= 2.5,
                     shaded: style.backgroundImage.includes('gradient') };
          }));
          assert.deepEqual(scrolled, Array(6).fill({ scrolls: true, nameOnTop: true, shaded: true }),
                           'scrolled half way, each column shows its name at its top and is shaded at its edges');
        });
      });
    }

    // A phone turned with the About box open, and after presses: the box
    // stays wholly on the screen with OK in view, the page is not zoomed
    // out, and each column shows its last press's values, as after a press.
    describe('a phone turned', () => {
      const b = WithBrowser({ width: 844, height: 390, phone: true });
      const touch = EMULATES_TOUCH[ENGINE];
      // Run in the page.
      const OnScreen = () => {
        const r = (id) => document.getElementById(id).getBoundingClientRect();
        const inside = (e) => e.left >= -0.5 && e.top >= -0.5 && e.right <= window.innerWidth + 0.5 &&
          e.bottom <= window.innerHeight + 0.5;
        return inside(r('AboutBox')) && inside(r('OKButton'));
      };
      for (const [from, to] of [[[844, 390], [390, 844]], [[390, 844], [844, 390]]]) {
        it(`from ${from.join('x')} to ${to.join('x')}: the box on the screen, OK in view, no zoom, the newest values in sight`, async () => {
          const page = await b.fresh();
          await page.resize(...from);
          await page.goto(PAGE_URL);
          await page.waitFor(() => document.getElementById('Form1')?.hidden === false, 'the window to show');
          await page.click('Button1');
          await page.click('Button1');
          await page.tap('N1');
          assert.ok(await BoxShown(page));
          await page.resize(...to);
          await page.waitFor((w) => window.innerWidth === w, `the viewport ${to[0]} wide (the page zoomed out shows a wider one)`,
                             10, to[0]);
          await page.waitFor(OnScreen, 'the About box and its OK on the screen after the turn').catch(async (error) => {
            assert.fail(`${error.message}: the box at ${JSON.stringify(await Rect(page, 'AboutBox'))}`);
          });
          const view = await page.eval(() => ({ scale: window.visualViewport ? window.visualViewport.scale : 1,
                                                wide: document.documentElement.scrollWidth - window.innerWidth }));
          assert.deepEqual(view, { scale: 1, wide: 0 }, 'the page zoomed out or wider than the screen');
          if (touch) {
            await page.tap('OKButton');
            await page.eval(() => window.scrollTo(0, 0));
            await page.waitFor(() => [1, 2, 3, 4, 5, 6].every((i) => {
              const m = document.getElementById(`Memo${i}`);
              return m.scrollTop + m.clientHeight >= m.scrollHeight - 1;
            }), 'the columns at their ends after the turn');
            assert.deepEqual(await OutOfSight(page), [], 'the last press\'s values after the turn');
            // Opened again where it was: on the screen still.
            await page.tap('N1');
            assert.ok(await page.eval(OnScreen), 'the About box opened again after the turn');
          }
        });
      }

      // A student who scrolled a column back to its top to read it, and
      // then turned the phone: the column stays where the student left it
      // (the others, at their ends, stay at their ends).
      it('keeps a column the student scrolled back where it was, after a turn', async () => {
        const page = await b.fresh();
        await page.resize(390, 844);
        await page.goto(PAGE_URL);
        await page.waitFor(() => document.getElementById('Form1')?.hidden === false, 'the window to show');
        for (let n = 0; n < 3; ++n) await page.click('Button1');
        await page.waitFor(() => {
          const m = document.getElementById('Memo1');
          return m.scrollHeight > m.clientHeight && m.scrollTop + m.clientHeight >= m.scrollHeight - 1;
        }, 'column x1 at the end of more lines than it shows');
        // Scrolled to its top as a person scrolls: a wheel over it.
        const [x, y] = await page.centre('Memo1');
        await page.wheel(x, y, -100000);
        await page.waitFor(() => document.getElementById('Memo1').scrollTop === 0, 'column x1 scrolled to its top');
        await page.resize(844, 390);
        await page.waitFor((w) => window.innerWidth === w, 'the viewport turned', 10, 844);
        // The turn laid out, and what follows a layout run: two frames drawn.
        await page.eval(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        await page.waitFor(() => [2, 3, 4, 5, 6].every((i) => {
          const m = document.getElementById(`Memo${i}`);
          return m.scrollTop + m.clientHeight >= m.scrollHeight - 1;
        }), 'the other columns at their ends after the turn');
        assert.equal(await page.eval(() => document.getElementById('Memo1').scrollTop), 0,
                     'column x1 where the student left it, at its top');
      });
    });

    describe('a desktop at 1280x800', () => {
      const b = WithBrowser({ width: 1280, height: 800 });
      it('shows the window at its own size, the box clear of its buttons', async () => {
        const page = await b.openWindow();
        const form = await Rect(page, 'Form1Client');
        assert.deepEqual([form.width, form.height].map(Math.round), MAIN.client, 'the window\'s client area');
        assert.ok(Math.abs((await FontSize(page, 'Memo1')) - (8 * 96) / 72) < 0.01, "the form's 8 points");
        await page.click('Button1');
        await page.click('N1');
        await page.screenshot(path.join(ARTIFACTS, `web-${ENGINE}-1280x800.png`));
      });
    });
  });

  // A person's own settings for reading, as each browser gives them: the
  // text made larger (Firefox's zoom of the text alone at 200%, a minimum
  // font size of 24 pixels, a default font size of 24), WCAG 2.2's text
  // spacing (1.4.12) as a style sheet of their own, the browser's own
  // colours in place of the page's (Firefox, white on black), on a desktop
  // and where it applies on a phone; and a very small phone at a large zoom
  // (160 CSS pixels wide). After a press with the About box open: no value
  // broken over two lines, no text cut off out of reach, no two parts of
  // the About box over each other, each column's name in view, and 关于 and
  // ✕ standing out from what lies under them, as a person sees them.
  describe('a reader\'s own settings', () => {
    let folder = null;
    const work = () => (folder ??= mkdtempSync(path.join(tmpdir(), 'quenlith-reader-')));
    after(() => { if (folder) rmSync(folder, { recursive: true, force: true }); });
    const Spacing = '* { line-height: 1.5 !important; letter-spacing: 0.12em !important; ' +
      'word-spacing: 0.16em !important; } p { margin-bottom: 2em !important; }';
    // Each: its name, the settings, the engines that have them (and why the
    // others do not), the screen.
    const Both = ['chromium', 'firefox'];
    const NoSettings = `${ENGINE}'s driver is given no settings of the reader's`;
    const READERS = [
      ['text zoomed to 200%', { textZoom: 2 }, ['firefox'], `${ENGINE} has no zoom of the text alone`, [1280, 800]],
      ['a minimum font size of 24 pixels', { minimumFontSize: 24 }, Both, NoSettings, [1280, 800]],
      ['a default font size of 24 pixels', { defaultFontSize: 24 }, Both, NoSettings, [1280, 800]],
      ['WCAG text spacing', { userStyle: Spacing }, Both, NoSettings, [1280, 800]],
      ['WCAG text spacing, on a phone', { userStyle: Spacing }, Both, NoSettings, [390, 844]],
      ['the browser\'s own colours, white on black', { colors: { foreground: '#ffffff', background: '#000000' } },
       ['firefox'], `${ENGINE} has no colours of its own to put in place of the page's`, [1280, 800]],
      ['a small phone at a large zoom, 160 pixels wide', {}, Both, 'WebKitGTK\'s window is no narrower than its tool bar',
       [160, 284]],
      ['forced colours, dark', { forcedColors: 'dark' }, ['chromium'], `${ENGINE}'s driver forces no colours`, [1280, 800]],
    ];

    // What a person would find wrong: each value one line box, each text
    // within its control or its control scrolls to it, and within the page;
    // the About box's texts clear of each other; each column's name in view.
    const Unreadable = (page) => page.eval(() => {
      const out = [];
      const lineRects = (node, from, to) => {
        const range = document.createRange();
        range.setStart(node, from);
        range.setEnd(node, to);
        return [...range.getClientRects()].filter((r) => r.width > 0);
      };
      // The lines of a text node, each with the rects of what it shows (its
      // blanks before and after left out).
      const lines = (node) => {
        let at = 0;
        return node.data.split('\n').map((line) => {
          const start = line.length - line.trimStart().length;
          const rects = line.trim() ? lineRects(node, at + start, at + line.trimEnd().length) : [];
          at += line.length + 1;
          return { line, rects };
        });
      };
      const texts = (element) => {
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        const found = [];
        for (let n = walker.nextNode(); n; n = walker.nextNode()) found.push(n);
        return found;
      };
      const scrolls = (e) => {
        const s = getComputedStyle(e);
        return (['auto', 'scroll'].includes(s.overflowX) && e.scrollWidth > e.clientWidth) ||
          (['auto', 'scroll'].includes(s.overflowY) && e.scrollHeight > e.clientHeight);
      };
      // Where a rect stands in what scrolls it (the nearest ancestor that
      // scrolls, or the page): before its start, no scrolling reaches it.
      const reachable = (e, r) => {
        for (let a = e.parentElement; a && a !== document.body; a = a.parentElement) {
          if (!scrolls(a)) continue;
          const box = a.getBoundingClientRect();
          return r.left - box.left + a.scrollLeft >= -1 && r.top - box.top + a.scrollTop >= -1;
        }
        return r.left + scrollX >= -1 && r.top + scrollY >= -1;
      };
      const page = document.documentElement;
      // Each value and each row of the coefficients: one line box. (A line
      // of words, the About box's other labels, may go on below on a
      // screen narrower than it.)
      for (const e of document.querySelectorAll('.memo, #Comments')) {
        for (const node of texts(e))
          for (const { line, rects } of lines(node)) {
            const tops = new Set(rects.map((r) => Math.round(r.top)));
            if (tops.size > 1) out.push(`${e.id}: "${line.trim()}" over ${tops.size} lines`);
          }
      }
      // Each text within its control, or its control scrolls to it; and
      // within the page, which scrolls to what is right of and below it.
      for (const e of document.querySelectorAll('.label, button, .caption > h1, .caption > span')) {
        if (!e.getClientRects().length || e.closest('[hidden]')) continue;
        const box = e.getBoundingClientRect();
        for (const node of texts(e))
          for (const { line, rects } of lines(node))
            for (const r of rects) {
              const inside = r.left >= box.left - 1 && r.right <= box.right + 1 && r.top >= box.top - 1 && r.bottom <= box.bottom + 1;
              if (!inside && !scrolls(e)) out.push(`${e.id || e.className}: "${line.trim()}" cut off (${Math.round(r.left)}..${Math.round(r.right)} x ${Math.round(r.top)}..${Math.round(r.bottom)} in ${Math.round(box.left)}..${Math.round(box.right)} x ${Math.round(box.top)}..${Math.round(box.bottom)})`);
              if (!reachable(e, r)) out.push(`${e.id || e.className}: "${line.trim()}" before the start of what scrolls it`);
            }
      }
      if (page.scrollWidth > page.clientWidth + 1 && getComputedStyle(page).overflowX === 'hidden')
        out.push('the page is wider than the screen and does not scroll to it');
      // The About box's parts: their texts, and the picture's, the
      // address's and OK's boxes, each clear of the others.
      const parts = ['ProgramIcon', 'ProductName', 'Version', 'Copyright', 'Comments', 'Label2', 'Edit1', 'OKButton']
        .map((id) => {
          const e = document.getElementById(id);
          const rects = e.classList.contains('label') ? texts(e).flatMap((n) => lines(n).flatMap((l) => l.rects))
            : [e.getBoundingClientRect()];
          return { id, rects };
        });
      for (const [n, a] of parts.entries())
        for (const b of parts.slice(n + 1))
          for (const r of a.rects)
            for (const q of b.rects)
              if (r.left < q.right - 0.5 && q.left < r.right - 0.5 && r.top < q.bottom - 0.5 && q.top < r.bottom - 0.5)
                out.push(`${a.id} over ${b.id}`);
      // Each column's name in view, its newest lines below it.
      for (let i = 1; i <= 6; ++i) {
        const memo = document.getElementById(`Memo${i}`);
        const box = memo.getBoundingClientRect();
        const name = memo.firstElementChild.getBoundingClientRect();
        if (name.top < box.top + memo.clientTop - 0.5 || name.bottom > box.top + memo.clientTop + memo.clientHeight + 0.5)
          out.push(`x${i}: its name out of view (${Math.round(name.top)}..${Math.round(name.bottom)} in ${Math.round(box.top)}..${Math.round(box.bottom)})`);
      }
      return [...new Set(out)];
    });

    // The contrast of what SELECTOR shows (a control's text, a picture's
    // strokes) against its ground, as the screen shows them: its ground the
    // colour most of its pixels have, the rest the pixel that differs from
    // that the most.
    const ShownContrast = async (page, selector) => {
      const file = path.join(work(), 'contrast.png');
      await page.screenshot(file);
      const png = PNG.sync.read(readFileSync(file));
      const r = await page.eval((selector) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        return { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
      }, selector);
      const counts = new Map();
      const pixels = [];
      for (let y = Math.ceil(r.top) + 1; y < Math.floor(r.bottom) - 1; ++y)
        for (let x = Math.ceil(r.left) + 1; x < Math.floor(r.right) - 1; ++x) {
          const at = (y * png.width + x) * 4;
          const rgb = [png.data[at], png.data[at + 1], png.data[at + 2]];
          pixels.push(rgb);
          counts.set(rgb.join(), (counts.get(rgb.join()) ?? 0) + 1);
        }
      const ground = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
      return Math.max(...pixels.map((p) => Contrast(p, ground)));
    };

    for (const [name, reader, engines, why, [width, height]] of READERS) {
      describe(name, () => {
        const runs = engines.includes(ENGINE);
        const b = runs ? WithBrowser({ width, height, phone: width < 800, reader }) : null;
        it(`keeps every text whole and apart, and each column's name in view, at ${width}x${height}`,
           { skip: runs ? false : why }, async () => {
             const page = await b.openWindow();
             await page.click('Button1');
             await page.click('N1');
             await page.waitFor(() => document.getElementById('Memo1').value.split('\n').length === 14 &&
                                !document.getElementById('AboutBox').hidden, 'a press, and the About box open');
             await page.screenshot(path.join(ARTIFACTS, `web-${ENGINE}-${name.replace(/[^a-z0-9]+/gi, '-')}.png`));
             for (let i = 1; i <= 6; ++i) assert.deepEqual((await Memo(page, i)).split('\n'), [`x${i}`, ...Column(i)], `x${i}`);
             assert.deepEqual(await Unreadable(page), []);
             // What the browser's colours could lose: the menu item's and the
             // close box's text, the caption's icon.
             if (reader.colors || reader.forcedColors) {
               for (const selector of ['#N1', '#AboutBoxClose', '#Form1 .caption > .icon']) {
                 const contrast = await ShownContrast(page, selector);
                 assert.ok(contrast >= 3, `${selector}: at ${contrast.toFixed(2)}:1 against its ground`);
               }
             }
           });
      });
    }
  });

  // Printed, as a teacher prints the results for a class: the PDF the
  // browser makes of the page (Chromium's Page.printToPDF, Firefox's print
  // over WebDriver BiDi), its words and where they stand read back by
  // poppler's pdftotext.
  describe('printed', () => {
    const b = WithBrowser({ width: 1280, height: 800 });
    const work = mkdtempSync(path.join(tmpdir(), 'quenlith-print-'));
    after(() => rmSync(work, { recursive: true, force: true }));

    // Text of pdftotext's XHTML: its references read.
    const Unescape = (s) => s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'")
      .replace(/&amp;/g, '&');
    // The words of each page of the PDF, with their boxes, in order.
    const Words = (file) => {
      const xml = execFileSync('pdftotext', ['-bbox-layout', file, '-'], { encoding: 'utf8', maxBuffer: 1 << 26 });
      return xml.split('<page ').slice(1).map((page) => [...page.matchAll(
        /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
        .map((m) => ({ x: Number(m[1]), y: Number(m[2]), right: Number(m[3]), bottom: Number(m[4]), text: Unescape(m[5]) })));
    };
    // Each column's lines as printed: the words below its name (x1 to x6 on
    // the first page) that stand where it does, page after page, top to
    // bottom, up to where the About box begins (its page and height).
    const PrintedColumns = (pages, box = { page: Infinity, y: Infinity }) => {
      const names = [1, 2, 3, 4, 5, 6].map((i) => pages[0].find((w) => w.text === `x${i}`));
      assert.ok(names.every(Boolean), `the columns' names on the first page: ${pages[0].map((w) => w.text).join(' ').slice(0, 200)}`);
      const edges = names.map((n) => n.x).concat(Infinity);
      const before = (w, p) => p < box.page || (p === box.page && w.bottom <= box.y);
      return names.map((name, i) => pages.flatMap((words, p) => words
        .filter((w) => w.x >= edges[i] - 2 && w.x < edges[i + 1] - 2 && (p > 0 || w.y >= name.y) && before(w, p))
        .sort((a, c) => a.y - c.y).map((w) => w.text)));
    };

    for (const [presses, about] of [[3, false], [3, true], [12, true]]) {
      it(`holds every value of every column after ${presses} presses${about ? ', the About box open after them' : ''}`, async (t) => {
        const page = await b.openWindow();
        if (!page.pdf) return t.skip(`${ENGINE}'s driver cannot print`);
        for (let n = 0; n < presses; ++n) await page.click('Button1');
        if (about) await page.click('N1');
        const file = path.join(work, `print-${presses}-${about}.pdf`);
        await page.pdf(file);
        const pages = Words(file);
        // The About box: printed only when open, and never over the
        // columns (whose words up to it must be all their lines): on a page
        // of its own, or below them.
        const boxWords = pages.map((words) => words.filter((w) => w.text === ABOUT.title ||
                                                                 w.text === ABOUT.controls.ProductName.text.split(' ')[0]));
        const at = boxWords.findIndex((words) => words.length > 0);
        assert.equal(at >= 0, about, about ? 'the About box not printed, open' : 'the About box printed, closed');
        const box = about ? { page: at, y: Math.min(...boxWords[at].map((w) => w.y)) } : undefined;
        const columns = PrintedColumns(pages, box);
        for (let i = 1; i <= 6; ++i) {
          const lines = (await Memo(page, i)).split('\n');
          assert.equal(lines.length, 1 + 13 * presses);
          assert.deepEqual(columns[i - 1], lines, `column x${i} as printed`);
        }
        t.diagnostic(`${ENGINE}: ${pages.length} pages`);
      });
    }
  });

  describe('what assistive technology gets', () => {
    const b = WithBrowser();
    // axe-core's rules, its best practices included, on the page as it
    // stands after a press, with the About box closed and open, on a
    // desktop and on a phone.
    const Axe = readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), '../../node_modules/axe-core/axe.min.js'), 'utf8');
    for (const [width, height, phone] of [[1280, 800, false], [390, 844, true]]) {
      describe(`${width}x${height}`, () => {
        const screen = WithBrowser({ width, height, phone });
        it('has nothing axe-core finds wrong, with the About box closed and open', async () => {
          const page = await screen.openWindow();
          await page.click('Button1');
          for (const open of [false, true]) {
            if (open) await page.click('N1');
            const found = await page.evalSource(`${Axe}
              ;return axe.run(document, { resultTypes: ['violations'] }).then((r) => r.violations.map((v) =>
                \`\${v.id} (\${v.impact}): \${v.nodes.map((n) => n.target.join(' ')).join(', ')}\`));`, []);
            assert.deepEqual(found, [], `the About box ${open ? 'open' : 'closed'}`);
          }
        });
      });
    }

    it('the window, its controls, the box and the focus, as the README says', async (t) => {
      const page = await b.openWindow();
      const tree = await page.accessibilityTree();
      if (!tree) return t.skip(`${ENGINE}'s driver gives no accessibility tree; Chromium's is checked`);
      const AllNodes = (root) => [root, ...(root.children || []).flatMap(AllNodes)];
      const nodes = AllNodes(tree);
      const find = (role, name) => nodes.find((n) => n.role === role && n.name === name);
      assert.ok(find('main', CAPTION), 'the window: the main landmark, named by its caption');
      assert.ok(nodes.find((n) => n.role === 'heading' && n.name === CAPTION && n.level === 1), 'the caption: a heading of level 1');
      for (const name of [MAIN.controls.Button1.text, MAIN.controls.Button2.text]) assert.ok(find('button', name), name);
      for (let i = 1; i <= 6; ++i) {
        const memo = find('textbox', `x${i}`);
        assert.ok(memo && memo.multiline, `x${i}: a multi-line text`);
      }
      assert.ok(nodes.find((n) => n.role === 'menubar'), 'the menu bar');
      assert.ok(find('menuitem', MAIN.menu.N1), `its item ${MAIN.menu.N1}`);
      assert.equal(nodes.find((n) => n.focused)?.name, MAIN.controls.Button1.text, 'the focus on 开始 at start');
      await page.click('N1');
      const boxNodes = AllNodes(await page.accessibilityTree());
      const dialog = boxNodes.find((n) => n.role === 'dialog' && n.name === ABOUT.title);
      assert.ok(dialog, `the About box: a dialog named ${ABOUT.title}`);
      assert.ok(boxNodes.find((n) => n.role === 'image' && n.name === ABOUT.controls.ProgramIcon.name),
                `the picture named ${ABOUT.controls.ProgramIcon.name}`);
      const address = boxNodes.find((n) => n.name === ABOUT.controls.Edit1.name);
      assert.ok(address && address.readonly && address.focused, 'the address field: read-only, with the focus');
      assert.ok(boxNodes.find((n) => n.role === 'button' && n.name === ABOUT.controls.OKButton.text), 'OK');
    });
  });
});

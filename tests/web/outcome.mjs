// What a page of the browser edition came to: until it is parsed and shows
// its window or a line in its place (the failure line, once visible), for
// at most SECONDS; then whether the window shows, the line's text, the
// title and the text of the whole page as a person reads it.
export async function Outcome(page, seconds = 20) {
  try {
    await page.waitFor(() => {
      const w = document.getElementById('Form1');
      const f = document.getElementById('Failure');
      return document.readyState !== 'loading' &&
        ((w && !w.hidden) || (f && !f.hidden && getComputedStyle(f).visibility === 'visible'));
    }, 'the page parsed, and the window or a line in its place', seconds);
  } catch (error) {
    const shown = await page.eval(() => `${location.href} "${document.title}": ${document.body?.innerText.slice(0, 200)}`)
      .catch((e) => `nothing that can be read (${e.message})`);
    throw new Error(`${error.message}; the page shows ${shown}`);
  }
  return page.eval(() => {
    const w = document.getElementById('Form1');
    const f = document.getElementById('Failure');
    return { window: !!w && !w.hidden, failure: f && !f.hidden ? f.textContent : null, title: document.title,
             body: document.body.innerText.trim() };
  });
}

// Runs first in the hosted edition's page, before anything is asked for,
// inline (its hash is in the page's policy), so that it runs where the
// page's own files cannot.
//
// The page's files are named relative to its folder. A server that serves
// a folder's page at the folder's address without its final "/" (and does
// not redirect to it) would have them asked for in the folder above, so
// such an address gets its "/". A page's own file name has a dot in it
// (index.html); a folder's name, as the edition is unpacked, has none.
//
// Where the page has no origin of its own, it can load none of its files,
// and the markup's line would name what a site must do: in a frame
// sandboxed without allow-same-origin (as a learning platform may embed
// it), and opened from the disk. The line then says what to do instead.
// FirstTexts, in front of this script, holds the two lines.
(function () {
  var path = location.pathname;
  var last = path.slice(path.lastIndexOf('/') + 1);
  if (last !== '' && last.indexOf('.') < 0) {
    location.replace(path + '/' + location.search + location.hash);
    return;
  }
  var text = location.protocol === 'file:' ? FirstTexts.fromDisk
    : self.origin === 'null' ? FirstTexts.framed : null;
  if (!text) return;
  // As soon as the page is parsed (before DOMContentLoaded is sent).
  document.addEventListener('readystatechange', function () {
    var line = document.getElementById('Failure');
    if (line && document.readyState === 'interactive') line.textContent = text;
  });
})();

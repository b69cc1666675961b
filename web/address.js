// Runs first in the hosted edition's page, before anything is asked for.
// The page's files are named relative to its folder. A server that serves
// a folder's page at the folder's address without its final "/" (and does
// not redirect to it) would have them asked for in the folder above, so
// such an address gets its "/". A page's own file name has a dot in it
// (index.html); a folder's name, as the edition is unpacked, has none.
(function () {
  var path = location.pathname;
  var last = path.slice(path.lastIndexOf('/') + 1);
  if (last !== '' && last.indexOf('.') < 0) location.replace(path + '/' + location.search + location.hash);
})();

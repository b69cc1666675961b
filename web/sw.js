// The service worker of the edition to install from a course page: it
// keeps the page and its manifest for use with no network, and serves them
// from what it kept. It keeps only the bytes it was built with: the
// builder (web/build_page.py) writes their SHA-256 digests here, so a page
// damaged on the server is not kept (the page itself shows that it is
// damaged), and a new version on the server comes with a new worker, which
// keeps the new page in place of the old.
const PageDigest = '@PAGE_DIGEST@';
const ManifestDigest = '@MANIFEST_DIGEST@';
const Kept = `quenlith-${PageDigest.slice(0, 16)}`;
const Files = [['./', PageDigest, 'text/html; charset=utf-8'],
               ['manifest.webmanifest', ManifestDigest, 'application/manifest+json']];

const Hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

// Each file from the server, its digest checked, before any is kept.
async function KeepAll() {
  const checked = [];
  for (const [name, digest, type] of Files) {
    const response = await fetch(name, { cache: 'no-store' });
    if (!response.ok) throw new Error(`${name}: ${response.status}`);
    const bytes = await response.arrayBuffer();
    if (Hex(await crypto.subtle.digest('SHA-256', bytes)) !== digest)
      throw new Error(`${name} on the server is not the one this worker was built with`);
    checked.push([name, new Response(bytes, { headers: { 'Content-Type': type } })]);
  }
  const cache = await caches.open(Kept);
  for (const [name, response] of checked) await cache.put(name, response);
}

self.addEventListener('install', (event) => {
  event.waitUntil(KeepAll().then(() => self.skipWaiting()));
});

// The new version's files replace the old: every other kept set goes.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('quenlith-') && n !== Kept).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page (any navigation in the worker's scope) and the manifest from
// what was kept; anything else from the network, as without a worker.
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (event.request.method !== 'GET' || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const rest = url.pathname.slice(scope.pathname.length);
  const name = event.request.mode === 'navigate' || rest === '' || rest === 'index.html' ? './'
    : rest === 'manifest.webmanifest' ? 'manifest.webmanifest' : null;
  if (name === null) return;
  event.respondWith(caches.open(Kept).then((cache) => cache.match(name))
    .then((kept) => kept ?? fetch(event.request)));
});

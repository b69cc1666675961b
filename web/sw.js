// The service worker of the edition to install from a course page.
//
// It answers for the page's own addresses and files, and for nothing else
// on the site: a course's other pages, beside the edition, below it or
// above it, come from the network as if there were no worker.
//   - The page: the folder's address and index.html, or, where the page was
//     opened by another name (a teacher's quenlith.html beside the course's
//     own index.html), that name alone (sw.js?page=NAME).
//   - Its files, each named by its content (page-<digest>.js), and its
//     manifest.
//
// A version is kept only whole: the page names every file it needs with
// its SHA-256 (its files meta), and the worker keeps the page once it has
// every one of them, each fetched past every HTTP cache and checked. The
// version is the digest of that list; the site may add its own to the page
// (an analytics script) without making it another.
//
// Online, a visit shows what the site holds now: the page from the
// network, and, where it is a version the worker has not kept, that version
// once it is whole and kept. A new version that is not whole on the site
// (a teacher who put only index.html there) leaves the kept one in use, and
// the page says so. Where the site cannot be reached, answers with a server
// error (a maintenance page, a proxy whose server is down) or asks for a
// sign-in, the kept version, and the page says which. Files named by their
// content are the same bytes in every version that names them, so no visit
// mixes two versions' files.
//
// The builder puts the edition's constants in front of this script
// (Edition: the files meta's name, the manifest's, the digest's length in
// a file's name, the extensions of the files named by their content, the
// query that marks the address a sign-in goes by, and the names of what it
// keeps, which the page reads too).
const PageName = new URL(self.location.href).searchParams.get('page') || 'index.html';
const PageAddresses = PageName === 'index.html' ? ['', 'index.html'] : [PageName];
const Manifest = Edition.manifest;
const EditionFile = new RegExp(`^[a-z0-9]+(?:-[a-z0-9]+)*-[0-9a-f]{${Edition.digestLength}}\\.(?:${Edition.extensions.join('|')})$`);
const Types = { js: 'text/javascript', css: 'text/css', wasm: 'application/wasm', bmp: 'image/bmp', png: 'image/png',
                webmanifest: 'application/manifest+json', html: 'text/html; charset=utf-8' };
// Without an answer from the site in this long, a visit takes the kept
// version.
const NetworkWait = 5000;

const Scope = () => self.registration.scope;
// This folder's kept versions are caches of these names; another folder of
// the same site has its own.
const Prefix = () => `${Edition.cachePrefix} ${Scope()} `;
const CacheOf = (version) => Prefix() + version;
// Beside them, in a cache of the folder's own: which version is kept, or
// why none could be kept.
const FolderCache = () => caches.open(Prefix().trim());
const KeptKey = () => new URL(Edition.keptKey, Scope()).href;
const NotKeptKey = () => new URL(Edition.notKeptKey, Scope()).href;

const Hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
const Digest = async (bytes) => Hex(await crypto.subtle.digest('SHA-256', bytes));
const TypeOf = (name) => Types[name.slice(name.lastIndexOf('.') + 1)] ?? 'application/octet-stream';

// Why a version could not be kept, as the page tells it.
class NotKept extends Error {
  constructor(reason, fills) {
    super(`${reason}: ${JSON.stringify(fills)}`);
    this.reason = reason;
    this.fills = fills;
  }
}

// The files a page names, [name, SHA-256] each; null for a page that is not
// the edition's.
function FilesOf(html) {
  const found = new RegExp(`<meta name="${Edition.filesMeta}" content="([^"]*)">`).exec(html);
  if (!found) return null;
  const files = found[1].split(' ').filter(Boolean).map((entry) => entry.split(':'));
  const sound = files.length > 0 && files.every((f) => f.length === 2 && (EditionFile.test(f[0]) || f[0] === Manifest) &&
                                                  /^[0-9a-f]{64}$/.test(f[1]));
  return sound ? files : null;
}

const VersionOf = async (files) =>
  (await Digest(new TextEncoder().encode(files.map((f) => f.join(':')).join(' ')))).slice(0, 16);

// NAME (relative to the folder) from the site, past every HTTP cache.
const FromSite = (name) => fetch(new URL(name, Scope()), { cache: 'no-store', credentials: 'same-origin' });

// The bytes of the file NAME as the site gives them, or why they are not
// there: missing (with the status), or a web page in its place, as a host
// that answers every missing file with its index page gives it.
async function SiteFile(name) {
  const response = await FromSite(name);
  if (!response.ok) throw new NotKept('missing', { file: name, status: response.status });
  const type = (response.headers.get('Content-Type') ?? '').split(';')[0].trim().toLowerCase();
  if (type === 'text/html' && !name.endsWith('.html')) throw new NotKept('missingPage', { file: name });
  return response.arrayBuffer();
}

// What PROMISE gives, or null where it gives nothing within the wait.
function WithinWait(promise) {
  return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(null), NetworkWait))]);
}

async function FolderCaches() {
  const names = (await caches.keys()).filter((n) => n.startsWith(Prefix()));
  return Promise.all(names.map(async (name) => [name, await caches.open(name)]));
}

// A file as kept in any of this folder's versions.
async function KeptFile(name) {
  const url = new URL(name, Scope()).href;
  for (const [, cache] of await FolderCaches()) {
    const kept = await cache.match(url);
    if (kept) return kept;
  }
  return null;
}

async function KeptVersion() {
  const pointer = await (await FolderCache()).match(KeptKey());
  return pointer ? pointer.text() : null;
}

// The kept version's page, or null.
async function KeptPage() {
  const version = await KeptVersion();
  if (!version) return null;
  const page = await (await caches.open(CacheOf(version))).match(new URL(PageName, Scope()).href);
  return page ? { version, page } : null;
}

// Keeps VERSION: the page's BYTES and every one of its FILES, each from
// what is kept already or from the site, checked against its digest; only
// when all are there does it become the kept version, in place of any
// other of this folder.
async function Keep(version, bytes, files) {
  const checked = [];
  for (const [name, digest] of files) {
    const kept = await KeptFile(name);
    let data = kept ? await kept.arrayBuffer() : null;
    if (!data || (await Digest(data)) !== digest) {
      data = await SiteFile(name);
      if ((await Digest(data)) !== digest) throw new NotKept('changed', { file: name });
    }
    checked.push([name, data]);
  }
  const cache = await caches.open(CacheOf(version));
  for (const [name, data] of checked)
    await cache.put(new URL(name, Scope()).href, new Response(data, { headers: { 'Content-Type': TypeOf(name) } }));
  await cache.put(new URL(PageName, Scope()).href, new Response(bytes, { headers: { 'Content-Type': Types.html } }));
  await (await FolderCache()).put(KeptKey(), new Response(version));
  for (const [name] of await FolderCaches()) if (name !== CacheOf(version)) await caches.delete(name);
}

// The page as the site holds it now: NAME fetched, its files read from it,
// and kept.
async function KeepFromSite() {
  const bytes = await SiteFile(PageName);
  const files = FilesOf(new TextDecoder().decode(bytes));
  if (!files) throw new NotKept('changed', { file: PageName });
  await Keep(await VersionOf(files), bytes, files);
}

// Each visit's page that the kept version was shown for, and why: the
// site's new version was not whole (partial), the site could not be
// reached, answered with a server error, or asked for a sign-in. The page
// asks, and says so.
const Visits = new Map();

// Installed only with a version kept. Where none can be, why is written
// down before the worker gives up, so that the page, which sees it give up,
// reads it there.
self.addEventListener('install', (event) => {
  event.waitUntil(KeepFromSite().catch(async (error) => {
    const said = error instanceof NotKept ? { reason: error.reason, ...error.fills } : { reason: 'other', message: String(error) };
    await (await FolderCache()).put(NotKeptKey(), new Response(JSON.stringify(said)));
    throw error;
  }).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// A page asks what its visit was. One that came by the sign-in address
// came past the worker, from the site, with the sign-in the browser asked
// for: the version the site holds is kept now, where it is whole.
self.addEventListener('message', (event) => {
  if (!event.data || event.data.kind !== 'visit' || !event.source) return;
  const client = event.source;
  const seen = Visits.get(client.id);
  if (seen || !event.data.signedIn) {
    client.postMessage({ kind: 'visit', ...(seen ?? {}) });
    return;
  }
  event.waitUntil(KeepFromSite().then(() => ({}), (error) => ({
    reason: error instanceof NotKept ? error.reason : 'other', ...(error.fills ?? { message: String(error) }),
    notKept: true,
  })).then((said) => client.postMessage({ kind: 'visit', ...said })));
});

// The address by which the browser itself asks for a sign-in: the page's
// own, marked, which the worker lets pass.
function SignInAddress(url) {
  const address = new URL(url);
  address.searchParams.set(Edition.signIn, '');
  return address.href;
}

// A page that goes on at once to the sign-in address, where the browser
// itself asks for the sign-in.
function SignInPage(url) {
  const address = SignInAddress(url).replace(/&/g, '&amp;').replace(/"/g, '&quot;');
  return new Response(`<!DOCTYPE html>\n<meta charset="utf-8"><meta http-equiv="refresh" content="0; url=${address}">\n`,
                      { headers: { 'Content-Type': Types.html, 'Cache-Control': 'no-store' } });
}

// The kept version shown for a visit, and why, for the page to say.
function KeptShown(event, kept, why) {
  if (event.resultingClientId) Visits.set(event.resultingClientId, why);
  return kept.page;
}

// A visit of the page: what the site holds now, kept where it is a whole
// version not kept yet; the kept version where the site does not answer,
// answers with a server error, asks for a sign-in the browser cannot give
// the worker, or holds a new version that is not whole.
async function Visit(event) {
  const kept = await KeptPage();
  const asked = fetch(event.request.url, { cache: 'no-store', credentials: 'same-origin', redirect: 'manual' });
  if (!kept) {
    // With nothing kept, the site's answer, however long it takes; where it
    // asks for a sign-in, the browser's own navigation, which asks the
    // student, where the worker's answer would be a bare 401 page.
    const response = await asked;
    return response.status === 401 ? SignInPage(event.request.url) : response;
  }
  const response = await WithinWait(asked).catch(() => null);
  if (!response) return KeptShown(event, kept, { reason: 'keptUnreachable' });
  if (response.status === 401) return KeptShown(event, kept, { reason: 'keptSignIn' });
  if (response.status >= 500) return KeptShown(event, kept, { reason: 'keptSiteError', status: response.status });
  if (!response.ok) return response;
  const bytes = await response.clone().arrayBuffer();
  const files = FilesOf(new TextDecoder().decode(bytes));
  // Another page of the site's own in the edition's place.
  if (!files) return response;
  const version = await VersionOf(files);
  if (kept.version === version) return response;
  try {
    await Keep(version, bytes, files);
  } catch {
    return KeptShown(event, kept, { reason: 'partial' });
  }
  return response;
}

// The manifest, from the kept version, with the page's own name to start
// at.
async function KeptManifest(request) {
  const kept = await KeptFile(Manifest);
  if (!kept) return fetch(request);
  const manifest = await kept.json();
  manifest.start_url = PageName;
  return new Response(JSON.stringify(manifest), { headers: { 'Content-Type': Types.webmanifest } });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  const scope = new URL(Scope());
  if (request.method !== 'GET' || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  // The sign-in address: the browser's own navigation, which asks for it.
  if (url.searchParams.has(Edition.signIn)) return;
  let rest = url.pathname.slice(scope.pathname.length);
  try {
    rest = decodeURIComponent(rest);
  } catch {
    return;
  }
  if (PageAddresses.includes(rest)) {
    if (request.mode === 'navigate') event.respondWith(Visit(event));
    else event.respondWith(fetch(request).catch(() => KeptPage().then((kept) => kept?.page ?? Response.error())));
  } else if (rest === Manifest) {
    event.respondWith(KeptManifest(request));
  } else if (EditionFile.test(rest)) {
    event.respondWith(KeptFile(rest).then((kept) => kept ?? fetch(request)));
  }
});

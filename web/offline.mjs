// The edition to install from a course page keeps itself for use with no
// network through its service worker (sw.js), which keeps a version only
// once it has every file the page names, each checked against its SHA-256,
// and answers for the page's own addresses alone: its folder's and
// index.html, or the name it was opened by. Where it cannot be kept, one
// line above the window says why, and the page names no manifest, so that
// no browser offers to install an app that could not start with no
// network. Where the worker showed the kept version in place of what the
// site gave (a new version not whole, a site out of reach, a server error,
// a sign-in asked for), the line says that.

// The line NAME of NOTES, its {name}s filled from FILLS, above BEFORE; a
// LINK ([text, address]) after it where one is given.
function ShowNote(notes, before, name, fills = {}, link = null) {
  let line = document.getElementById('OfflineNote');
  if (!line) {
    line = document.createElement('p');
    line.id = 'OfflineNote';
    line.className = 'notice offline';
    line.setAttribute('role', 'status');
    before.before(line);
  }
  line.dataset.reason = name;
  line.textContent = Object.entries(fills).reduce((t, [key, value]) => t.replaceAll(`{${key}}`, String(value)),
                                                  notes[name]);
  if (link) {
    const a = document.createElement('a');
    a.id = 'SignIn';
    [a.textContent, a.href] = link;
    line.append(' ', a);
  }
}

// The name the page was opened by: index.html where the folder's own
// address served it.
function PageFileName() {
  const last = location.pathname.slice(location.pathname.lastIndexOf('/') + 1);
  return last === '' ? 'index.html' : decodeURIComponent(last);
}

// Why the worker could not be registered: what the site gives for sw.js.
async function WhyNoWorker(url, error) {
  const response = await fetch(url, { cache: 'no-store' }).catch(() => null);
  if (!response) return ['unreachable', {}];
  if (!response.ok) return ['missing', { file: 'sw.js', status: response.status }];
  const type = (response.headers.get('Content-Type') ?? '').split(';')[0].trim().toLowerCase();
  if (type === 'text/html') return ['missingPage', { file: 'sw.js' }];
  if (!/^(text|application)\/(javascript|ecmascript|x-javascript)$/.test(type))
    return ['type', { file: 'sw.js', type: type || '?' }];
  return ['other', { message: error && error.message ? error.message : String(error) }];
}

// Why the worker kept nothing, as it wrote it down before it gave up (the
// record goes once read, and the folder's cache with it where nothing else
// is kept there).
async function WhyNotKept(scope, edition) {
  const name = `${edition.cachePrefix} ${scope}`;
  const key = new URL(edition.notKeptKey, scope).href;
  const cache = await caches.open(name);
  const record = await cache.match(key);
  const why = record ? await record.json() : { reason: 'other', message: 'the service worker did not start' };
  await cache.delete(key);
  if ((await cache.keys()).length === 0) await caches.delete(name);
  return why;
}

// Once a version is kept: the manifest, through the worker, which gives it
// the page's own name to start at.
function OfferInstall(manifest) {
  if (document.querySelector('link[rel="manifest"]')) return;
  const link = document.createElement('link');
  link.rel = 'manifest';
  link.href = manifest;
  document.head.append(link);
}

// The worker registered and in control, or the line saying why not.
// NOTES: the lines (web/lines.json); EDITION: the names the page shares
// with its worker; BEFORE: the element the line stands before.
export async function KeepForOffline(notes, edition, before) {
  const Note = (name, fills, link) => ShowNote(notes, before, name in notes ? name : 'other', fills, link);
  // The address a sign-in went by, which the worker let pass: the page's
  // own, for the address bar and the installed app.
  const address = new URL(location.href);
  const signedIn = address.searchParams.has(edition.signIn);
  if (signedIn) {
    address.searchParams.delete(edition.signIn);
    history.replaceState(history.state, '', address.href);
  }
  if (!window.isSecureContext) {
    Note('insecure');
    return;
  }
  if (!('serviceWorker' in navigator)) {
    Note('browser');
    return;
  }
  const container = navigator.serviceWorker;
  // A page the worker controls as it loads came past it only by the
  // sign-in address.
  const passed = signedIn && !!container.controller;
  // Asked, the worker tells what it did with this visit.
  let answered = null;
  const answer = new Promise((resolve) => { answered = resolve; });
  container.addEventListener('message', (event) => {
    if (event.data && event.data.kind === 'visit') answered(event.data);
  });
  container.startMessages();
  const name = PageFileName();
  const url = name === 'index.html' ? 'sw.js' : `sw.js?page=${encodeURIComponent(name)}`;
  let registration;
  try {
    registration = await container.register(url);
  } catch (error) {
    const [reason, fills] = await WhyNoWorker(url, error);
    Note(reason, fills);
    return;
  }
  if (!container.controller) {
    const worker = registration.installing || registration.waiting || registration.active;
    const state = await new Promise((resolve) => {
      const settled = () => ['activated', 'redundant'].includes(worker.state);
      if (settled()) resolve(worker.state);
      else worker.addEventListener('statechange', () => { if (settled()) resolve(worker.state); });
    });
    if (state === 'redundant' || !registration.active) {
      const why = await WhyNotKept(registration.scope, edition);
      Note(why.reason, why);
      return;
    }
    if (!container.controller)
      await new Promise((resolve) => container.addEventListener('controllerchange', resolve, { once: true }));
  }
  container.controller.postMessage({ kind: 'visit', signedIn: passed });
  const visit = await answer;
  // After a sign-in, the version the site holds could not be kept whole:
  // the page is the site's, and the version kept before stays.
  if (visit.notKept) Note(visit.reason, visit);
  else if (visit.reason === 'keptSignIn') {
    const at = new URL(address.href);
    at.searchParams.set(edition.signIn, '');
    Note(visit.reason, visit, [notes.signInLink, at.href]);
  } else if (visit.reason) {
    Note(visit.reason, visit);
  }
  // A version is kept: the page may be installed. Named only now, with its
  // line in place, so that a page that names it has said all it will.
  OfferInstall(edition.manifest);
}

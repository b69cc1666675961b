// Course sites as teachers' servers serve them: Debian's nginx and Apache
// httpd, each started here on 127.0.0.1 with a configuration of its own
// (no system file is read or changed but the packages' MIME types and
// modules), serving a folder as a site's root, over https (and HTTP/2) on
// names of its own, course.test and lms.test, as a university's server is
// reached: a certificate authority made here with openssl signs the
// site's certificate, and the browsers are given it to trust, and the
// names, which they map to 127.0.0.1 (tools/web-driver/browsers.mjs). A
// name that is not localhost is a secure context only over https.
//
// Options, each as a course server may be set up:
//   http          plain http, on the same names, which is no secure context
//   charset       a default charset the server names for its text
//   policy        a Content-Security-Policy header on every answer
//   noIndex       no folder index: a folder's address gives 403 or 404
//   noSlash       a folder's address without its final "/" answered with
//                 its index.html, not redirected
//   inject        markup the server adds before </body> of every HTML page
//                 (as analytics and proxies do)
//   workerType    the type sw.js is served as
//   workerMoved   sw.js redirected to another address of it, from which
//                 no browser registers a worker
//   cacheForever  every answer kept by browsers for a year
//   maintenance   every address answered 503 with the site's maintenance
//                 page, as a site under maintenance is
//   proxyDown     a proxy in front of a server that is down: every address
//                 answered 502 (nginx) or 503 (Apache httpd)
//   signIn        { user, password }: the whole site behind HTTP basic auth
//   fallback      a missing file answered with the site's /index.html, 200
//                 and text/html, as single-page hosts do
//   redirect      { from, to }: the address FROM (a path) redirected to TO
//                 (301), as the request names it
//   cookieLogin   the whole site behind a login by cookie: /login sets the
//                 cookie and goes on to /course/quenlith/; without it every
//                 address goes to the login page, /login-page.html
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { FreePort, Scaled } from '../../tools/web-driver/browsers.mjs';

export const ServerKinds = ['nginx', 'apache'];

// The names the course sites answer by, each a site of its own to the
// browser: the course's, and a learning platform's that frames it.
export const CourseName = 'course.test';
export const PlatformName = 'lms.test';
export const SiteNames = [CourseName, PlatformName];

// The tests' certificate authority and the sites' certificate it signs,
// made once a run in a folder of its own: { folder, ca, certificate, key }.
let authority = null;
export function TestAuthority() {
  if (authority) return authority;
  const folder = mkdtempSync(path.join(tmpdir(), 'quenlith-ca-'));
  const file = (name) => path.join(folder, name);
  const openssl = (...args) => {
    try {
      execFileSync('openssl', args, { stdio: 'pipe' });
    } catch (error) {
      throw new Error(`openssl ${args[0]} failed: ${String(error.stderr || error.message).trim()}`);
    }
  };
  const key = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl('req', '-x509', ...key, '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '7',
          '-subj', '/CN=Quenlith test authority', '-addext', 'basicConstraints=critical,CA:TRUE',
          '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', ...key, '-keyout', file('site.key'), '-out', file('site.csr'), '-subj', `/CN=${CourseName}`);
  writeFileSync(file('site.ext'), `subjectAltName=${SiteNames.map((n) => `DNS:${n}`).join(',')}\n` +
                'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', file('site.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
          '-CAcreateserial', '-days', '7', '-extfile', file('site.ext'), '-out', file('site.pem'));
  execFileSync('chmod', ['-R', 'a+rX', folder]);
  authority = { folder, ca: file('ca.pem'), certificate: file('site.pem'), key: file('site.key') };
  process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
  return authority;
}

// What the browsers need to reach the course sites as a student's do: the
// authority to trust and the names to map to 127.0.0.1.
export const SiteBrowserOptions = () => ({ trust: TestAuthority().ca, hosts: SiteNames });

// A password file of USER with PASSWORD, as both servers read it.
function PasswordFile(dir, { user, password }) {
  const hash = execFileSync('openssl', ['passwd', '-apr1', password], { encoding: 'utf8' }).trim();
  const file = path.join(dir, 'passwords');
  writeFileSync(file, `${user}:${hash}\n`);
  return file;
}

// The login by cookie a course site may ask for: the cookie, and the page
// that asks a student to log in.
const LoginCookie = 'course_session=student';
export const LoginPage = '/login-page.html';

// The maintenance page a site under maintenance answers with.
export const MaintenanceTitle = 'The course site is under maintenance';
function MaintenancePage(dir) {
  mkdirSync(path.join(dir, 'maintenance'), { recursive: true });
  writeFileSync(path.join(dir, 'maintenance', 'maintenance.html'),
                `<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>${MaintenanceTitle}</title>` +
                '</head><body><h1>Back soon</h1></body></html>\n');
  return path.join(dir, 'maintenance');
}

const Programs = { nginx: '/usr/sbin/nginx', apache: '/usr/sbin/apache2' };
const ApacheModules = '/usr/lib/apache2/modules';
const Root = process.getuid?.() === 0;

// A directive's quoted argument.
const Quoted = (text) => `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;

function NginxConfig(dir, site, port, o) {
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']
    .map((t) => `  ${t}_temp_path ${dir}/${t};`).join('\n');
  const tls = TestAuthority();
  const lines = [
    o.http ? `listen 127.0.0.1:${port};` : `listen 127.0.0.1:${port} ssl http2;`,
    !o.http && `ssl_certificate ${tls.certificate};`,
    !o.http && `ssl_certificate_key ${tls.key};`,
    `root ${site};`,
    `index ${o.noIndex ? 'no-such-index.html' : 'index.html'};`,
    o.charset && `charset ${o.charset};`,
    o.policy && `add_header Content-Security-Policy ${Quoted(o.policy)} always;`,
    o.cacheForever && 'add_header Cache-Control "public, max-age=31536000" always;',
    o.inject && `sub_filter '</body>' '${o.inject.replace(/'/g, "\\'")}</body>';`,
    o.inject && 'sub_filter_once on;',
    o.signIn && 'auth_basic "Course";',
    o.signIn && `auth_basic_user_file ${PasswordFile(dir, o.signIn)};`,
    o.maintenance && 'error_page 503 /maintenance.html;',
    o.maintenance && `location = /maintenance.html { root ${MaintenancePage(dir)}; internal; }`,
    // The address as the request names it, not as an index makes it.
    o.redirect && `if ($request_uri = ${o.redirect.from}) { return 301 ${o.redirect.to}; }`,
    o.cookieLogin && `location = /login { add_header Set-Cookie "${LoginCookie}; Path=/; Secure; HttpOnly; SameSite=Lax"; ` +
      'return 302 /course/quenlith/; }',
    o.cookieLogin && `location = ${LoginPage} { }`,
  ];
  const root = [
    o.cookieLogin && `if ($cookie_${LoginCookie.split('=')[0]} != "${LoginCookie.split('=')[1]}") { return 302 ${LoginPage}; }`,
    o.noSlash && 'try_files $uri $uri/index.html =404;',
    o.fallback && 'try_files $uri $uri/ /index.html;',
    o.maintenance && 'return 503;',
    o.proxyDown && `proxy_pass http://127.0.0.1:${o.proxyDown};`,
  ];
  const indent = (list, pad) => list.filter(Boolean).map((l) => `${pad}${l}`).join('\n');
  return `daemon off;
worker_processes 1;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log warn;
${Root ? 'user nobody nogroup;' : ''}
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log off;
${temp}
  server {
${indent(lines, '    ')}
    location / {
${indent(root, '      ')}
    }
${o.workerType ? `    location ~ /sw\\.js$ {\n      types { }\n      default_type ${o.workerType};\n    }` : ''}
${o.workerMoved ? '    location ~ /sw\\.js$ {\n      if ($arg_moved = "") { return 302 $uri?moved=1; }\n    }' : ''}
  }
}
`;
}

function ApacheConfig(dir, site, port, o) {
  const modules = ['mpm_event', 'authz_core', 'dir', 'mime', 'headers', 'filter', 'substitute', 'rewrite', 'alias',
                   'ssl', 'socache_shmcb', 'http2', 'auth_basic', 'authn_core', 'authn_file', 'authz_user', 'proxy',
                   'proxy_http']
    .map((m) => `LoadModule ${m}_module ${ApacheModules}/mod_${m}.so`).join('\n');
  const tls = TestAuthority();
  const lines = [
    `ServerRoot ${dir}`, `DefaultRuntimeDir ${dir}`, `PidFile ${dir}/httpd.pid`, `ErrorLog ${dir}/error.log`,
    'LogLevel warn', `Listen 127.0.0.1:${port}`, `ServerName ${CourseName}`, modules,
    Root && 'User nobody\nGroup nogroup',
    !o.http && `SSLEngine on\nSSLCertificateFile ${tls.certificate}\nSSLCertificateKeyFile ${tls.key}\n` +
      `SSLSessionCache shmcb:${dir}/ssl_cache(512000)\nProtocols h2 http/1.1`,
    'TypesConfig /etc/mime.types',
    `DocumentRoot ${site}`,
    '<Directory />\n  Require all denied\n  AllowOverride None\n</Directory>',
    `<Directory ${site}>\n  Options None\n` +
      (o.signIn ? `  AuthType Basic\n  AuthName "Course"\n  AuthBasicProvider file\n` +
                  `  AuthUserFile ${PasswordFile(dir, o.signIn)}\n  Require valid-user\n` : '  Require all granted\n') +
      (o.fallback ? '  FallbackResource /index.html\n' : '') + '</Directory>',
    `DirectoryIndex ${o.noIndex ? 'disabled' : 'index.html'}`,
    o.charset && `AddDefaultCharset ${o.charset}`,
    o.policy && `Header always set Content-Security-Policy ${Quoted(o.policy)}`,
    o.cacheForever && 'Header always set Cache-Control "public, max-age=31536000"',
    o.inject && `AddOutputFilterByType SUBSTITUTE text/html\nSubstitute ${Quoted(`s|</body>|${o.inject}</body>|`)}`,
    o.noSlash && `DirectorySlash Off
RewriteEngine On
RewriteCond "%{DOCUMENT_ROOT}%{REQUEST_URI}" -d
RewriteRule "^(.*[^/])$" "$1/index.html" [L]`,
    o.workerType && `<Files "sw.js">\n  ForceType ${o.workerType}\n</Files>`,
    o.maintenance && `Alias /maintenance.html ${MaintenancePage(dir)}/maintenance.html
<Directory ${dir}/maintenance>\n  Require all granted\n</Directory>
ErrorDocument 503 /maintenance.html
RewriteEngine On
RewriteCond "%{REQUEST_URI}" "!=/maintenance.html"
RewriteRule "^" "-" [R=503,L]`,
    o.proxyDown && `ProxyPass "/" "http://127.0.0.1:${o.proxyDown}/"`,
    o.redirect && `RewriteEngine On
RewriteCond "%{THE_REQUEST}" "^[A-Z]+ ${o.redirect.from.replace(/[.]/g, '\\.')}[ ?]"
RewriteRule "^" "${o.redirect.to}" [R=301,L]`,
    o.cookieLogin && `RewriteEngine On
RewriteRule "^/login$" "/course/quenlith/" [R=302,L,CO=${LoginCookie.replace('=', ':')}:${CourseName}:0:/:secure:httponly:lax]
RewriteCond "%{HTTP_COOKIE}" "!(^|;\\s*)${LoginCookie}(;|$)"
RewriteCond "%{REQUEST_URI}" "!=${LoginPage}"
RewriteRule "^" "${LoginPage}" [R=302,L]`,
    o.workerMoved && `RewriteEngine On
RewriteCond "%{QUERY_STRING}" "!moved"
RewriteRule "sw\\.js$" "%{REQUEST_URI}?moved=1" [R=302,L]`,
  ];
  return lines.filter(Boolean).join('\n') + '\n';
}

// Whether anything answers on PORT of 127.0.0.1.
function Listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.setTimeout(2000);
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('timeout', () => { socket.destroy(); resolve(false); });
    socket.once('error', () => resolve(false));
  });
}

// Starts a server of KIND serving the folder SITE with OPTIONS. Returns
// { url, urlOf(name), stop(), start(), reconfigure(options), close() }:
// url is the course's name on the server's port; stop() takes it off the
// network (as a site out of reach), start() brings it back on the same
// port; reconfigure() starts it again with other options, as a site that
// goes under maintenance.
export async function StartServer(kind, site, options = {}) {
  const program = Programs[kind];
  if (!existsSync(program)) throw new Error(`${kind} is not installed (${program} is missing)`);
  const dir = mkdtempSync(path.join(tmpdir(), `quenlith-${kind}-`));
  // Its workers, which run as nobody when the tests run as root, read the
  // password file and the maintenance page there.
  execFileSync('chmod', ['755', dir]);
  const port = await FreePort();
  const config = path.join(dir, `${kind}.conf`);
  const args = kind === 'nginx' ? ['-c', config, '-p', dir, '-e', `${dir}/error.log`]
    : ['-f', config, '-d', dir, '-DFOREGROUND'];
  const server = { kind, port, options, child: null };
  server.urlOf = (name) => `${server.options.http ? 'http' : 'https'}://${name}:${port}`;
  const configure = (o) => {
    server.options = o;
    server.url = server.urlOf(CourseName);
    writeFileSync(config, (kind === 'nginx' ? NginxConfig : ApacheConfig)(dir, site, port, o));
    // The configuration is checked first, so that a mistake in it is named.
    try {
      execFileSync(program, kind === 'nginx' ? [...args, '-t', '-q'] : [...args, '-t'], { stdio: 'pipe' });
    } catch (error) {
      throw new Error(`${kind}'s configuration was refused: ${String(error.stderr || error.message).trim()}`);
    }
  };
  configure(options);
  server.start = async () => {
    const log = [];
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdout.on('data', (d) => log.push(String(d)));
    child.stderr.on('data', (d) => log.push(String(d)));
    server.child = child;
    const end = Date.now() + Scaled(15) * 1000;
    for (;;) {
      if (child.exitCode !== null) {
        const errors = existsSync(`${dir}/error.log`) ? readFileSync(`${dir}/error.log`, 'utf8') : '';
        throw new Error(`${kind} ended as it started: ${(log.join('') + errors).trim().split('\n').slice(-3).join(' | ')}`);
      }
      if (await Listening(port)) return;
      if (Date.now() > end) throw new Error(`waited ${Scaled(15).toFixed(1)} s for ${kind} to answer on port ${port}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  server.stop = async () => {
    const child = server.child;
    server.child = null;
    if (!child || child.exitCode !== null) return;
    await new Promise((resolve) => {
      child.once('exit', resolve);
      child.kill('SIGTERM');
      setTimeout(() => child.kill('SIGKILL'), 5000).unref();
    });
    // Until the port no longer answers.
    const end = Date.now() + Scaled(10) * 1000;
    while (await Listening(port)) {
      if (Date.now() > end) throw new Error(`${kind} still answers on port ${port} after it was stopped`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  server.reconfigure = async (o) => {
    await server.stop();
    configure(o);
    await server.start();
  };
  server.close = async () => {
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  };
  await server.start();
  return server;
}

// A folder SITE that the servers' workers, which run as nobody when the
// tests run as root, may enter. What is put in it is readable as a teacher
// puts it there: a file written as a web space's tools write it (Put), or
// a folder as unzip unpacks it, with the modes its zip gives (Unzip); the
// tests never make it readable after the fact.
export function SiteFolder() {
  const site = mkdtempSync(path.join(tmpdir(), 'quenlith-site-'));
  chmodSync(site, 0o755);
  return site;
}

// Writes FILE (a path under SITE) with TEXT, readable by everyone, making
// its folders as everyone may enter them.
export function Put(site, file, text) {
  const where = path.join(site, file);
  for (let folder = path.dirname(where); folder.startsWith(site) && folder !== site; folder = path.dirname(folder)) {
    if (existsSync(folder)) break;
    mkdirSync(folder, { recursive: true });
  }
  for (let folder = path.dirname(where); folder !== site; folder = path.dirname(folder)) chmodSync(folder, 0o755);
  writeFileSync(where, text);
  chmodSync(where, 0o644);
}

// ZIP unpacked into FOLDER by Debian's unzip, as a teacher unpacks it: its
// files and folders with the modes the zip gives them.
export function Unzip(zip, folder) {
  try {
    execFileSync('unzip', ['-q', '-o', zip, '-d', folder], { stdio: 'pipe' });
  } catch (error) {
    const why = error.code === 'ENOENT' ? 'unzip is not installed' : String(error.stderr || error.message).trim();
    throw new Error(`${zip} could not be unpacked into ${folder}: ${why}`);
  }
}

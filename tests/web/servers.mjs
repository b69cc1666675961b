// Course sites as teachers' servers serve them: Debian's nginx and Apache
// httpd, each started here on 127.0.0.1 with a configuration of its own
// (no system file is read or changed but the packages' MIME types and
// modules), serving a folder as a site's root.
//
// Options, each as a course server may be set up:
//   charset       a default charset the server names for its text
//   policy        a Content-Security-Policy header on every answer
//   noIndex       no folder index: a folder's address gives 403 or 404
//   noSlash       a folder's address without its final "/" answered with
//                 its index.html, not redirected
//   inject        markup the server adds before </body> of every HTML page
//                 (as analytics and proxies do)
//   workerType    the type sw.js is served as
//   cacheForever  every answer kept by browsers for a year
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { FreePort } from '../../tools/web-driver/browsers.mjs';

export const ServerKinds = ['nginx', 'apache'];

const Programs = { nginx: '/usr/sbin/nginx', apache: '/usr/sbin/apache2' };
const ApacheModules = '/usr/lib/apache2/modules';
const Root = process.getuid?.() === 0;

// A directive's quoted argument.
const Quoted = (text) => `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;

function NginxConfig(dir, site, port, o) {
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']
    .map((t) => `  ${t}_temp_path ${dir}/${t};`).join('\n');
  const headers = [
    o.policy && `add_header Content-Security-Policy ${Quoted(o.policy)} always;`,
    o.cacheForever && 'add_header Cache-Control "public, max-age=31536000" always;',
  ].filter(Boolean).map((l) => `    ${l}`).join('\n');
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
    listen 127.0.0.1:${port};
    root ${site};
    index ${o.noIndex ? 'no-such-index.html' : 'index.html'};
${o.charset ? `    charset ${o.charset};` : ''}
${headers}
${o.inject ? `    sub_filter '</body>' '${o.inject.replace(/'/g, "\\'")}</body>';\n    sub_filter_once on;` : ''}
    location / {
${o.noSlash ? '      try_files $uri $uri/index.html =404;' : ''}
    }
${o.workerType ? `    location ~ /sw\\.js$ {\n      types { }\n      default_type ${o.workerType};\n    }` : ''}
  }
}
`;
}

function ApacheConfig(dir, site, port, o) {
  const modules = ['mpm_event', 'authz_core', 'dir', 'mime', 'headers', 'filter', 'substitute', 'rewrite']
    .map((m) => `LoadModule ${m}_module ${ApacheModules}/mod_${m}.so`).join('\n');
  return `ServerRoot ${dir}
DefaultRuntimeDir ${dir}
PidFile ${dir}/httpd.pid
ErrorLog ${dir}/error.log
LogLevel warn
Listen 127.0.0.1:${port}
ServerName 127.0.0.1
${modules}
${Root ? 'User nobody\nGroup nogroup' : ''}
TypesConfig /etc/mime.types
DocumentRoot ${site}
<Directory />
  Require all denied
  AllowOverride None
</Directory>
<Directory ${site}>
  Require all granted
  Options None
</Directory>
DirectoryIndex ${o.noIndex ? 'disabled' : 'index.html'}
${o.charset ? `AddDefaultCharset ${o.charset}` : ''}
${o.policy ? `Header always set Content-Security-Policy ${Quoted(o.policy)}` : ''}
${o.cacheForever ? 'Header always set Cache-Control "public, max-age=31536000"' : ''}
${o.inject ? `AddOutputFilterByType SUBSTITUTE text/html\nSubstitute ${Quoted(`s|</body>|${o.inject}</body>|`)}` : ''}
${o.noSlash ? `DirectorySlash Off
RewriteEngine On
RewriteCond "%{DOCUMENT_ROOT}%{REQUEST_URI}" -d
RewriteRule "^(.*[^/])$" "$1/index.html" [L]` : ''}
${o.workerType ? `<Files "sw.js">\n  ForceType ${o.workerType}\n</Files>` : ''}
`;
}

// Starts a server of KIND serving the folder SITE with OPTIONS. Returns
// { url, stop(), start() }: stop() takes it off the network (as a site out
// of reach), start() brings it back on the same port.
export async function StartServer(kind, site, options = {}) {
  const program = Programs[kind];
  if (!existsSync(program)) throw new Error(`${kind} is not installed (${program} is missing)`);
  const dir = mkdtempSync(path.join(tmpdir(), `quenlith-${kind}-`));
  const port = await FreePort();
  const config = path.join(dir, `${kind}.conf`);
  writeFileSync(config, (kind === 'nginx' ? NginxConfig : ApacheConfig)(dir, site, port, options));
  const args = kind === 'nginx' ? ['-c', config, '-p', dir, '-e', `${dir}/error.log`]
    : ['-f', config, '-d', dir, '-DFOREGROUND'];
  // The configuration is checked first, so that a mistake in it is named.
  try {
    execFileSync(program, kind === 'nginx' ? [...args, '-t', '-q'] : [...args, '-t'], { stdio: 'pipe' });
  } catch (error) {
    throw new Error(`${kind}'s configuration was refused: ${String(error.stderr || error.message).trim()}`);
  }
  const server = { kind, port, options, url: `http://127.0.0.1:${port}`, child: null };
  server.start = async () => {
    const log = [];
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdout.on('data', (d) => log.push(String(d)));
    child.stderr.on('data', (d) => log.push(String(d)));
    server.child = child;
    const end = Date.now() + 15000;
    for (;;) {
      if (child.exitCode !== null) {
        const errors = existsSync(`${dir}/error.log`) ? readFileSync(`${dir}/error.log`, 'utf8') : '';
        throw new Error(`${kind} ended as it started: ${(log.join('') + errors).trim().split('\n').slice(-3).join(' | ')}`);
      }
      const up = await fetch(`${server.url}/`, { signal: AbortSignal.timeout(2000) }).then(() => true, () => false);
      if (up) return;
      if (Date.now() > end) throw new Error(`waited 15 s for ${kind} to answer on port ${port}`);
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
    const end = Date.now() + 10000;
    while (await fetch(`${server.url}/`, { signal: AbortSignal.timeout(1000) }).then(() => true, () => false)) {
      if (Date.now() > end) throw new Error(`${kind} still answers on port ${port} after it was stopped`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  server.close = async () => {
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  };
  await server.start();
  return server;
}

// A folder SITE readable by the servers' workers, which run as nobody when
// the tests run as root.
export function SiteFolder() {
  const site = mkdtempSync(path.join(tmpdir(), 'quenlith-site-'));
  execFileSync('chmod', ['755', site]);
  return site;
}

// Everything in SITE readable by the servers' workers.
export function Readable(site) {
  execFileSync('chmod', ['-R', 'a+rX', site]);
}

// Writes FILE (a path under SITE) with TEXT, making its folders.
export function Put(site, file, text) {
  const where = path.join(site, file);
  mkdirSync(path.dirname(where), { recursive: true });
  writeFileSync(where, text);
  Readable(site);
}

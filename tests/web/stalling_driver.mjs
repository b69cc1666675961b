#!/usr/bin/env node
// A WebDriver that stands in front of Debian's WebKitWebDriver and passes
// every request on, but for the session starts it holds for good without an
// answer, as the real one has been seen to do under load: while the number
// in the file STALL_COUNT_FILE is below STALL_SESSIONS, a POST /session adds
// one to it and is never answered. The file counts across restarts. It also
// gets the process group of each driver that stalled, one a line, so that a
// test can see that group ended.
//   stalling_driver.mjs --port=N
import { spawn } from 'node:child_process';
import { appendFileSync, existsSync, readFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';

const port = Number(process.argv.find((a) => a.startsWith('--port=')).slice('--port='.length));
const countFile = process.env.STALL_COUNT_FILE;
const stallSessions = Number(process.env.STALL_SESSIONS);

function Stalled() {
  return existsSync(countFile) ? readFileSync(countFile, 'utf8').split('\n').filter(Boolean).length : 0;
}

const innerPort = await new Promise((resolve) => {
  const server = net.createServer().listen(0, '127.0.0.1', () => {
    const { port: free } = server.address();
    server.close(() => resolve(free));
  });
});
const inner = spawn('/usr/bin/WebKitWebDriver', [`--port=${innerPort}`], { stdio: 'inherit' });
inner.on('exit', (code) => process.exit(code ?? 1));

http.createServer((request, response) => {
  if (request.method === 'POST' && request.url === '/session' && Stalled() < stallSessions) {
    appendFileSync(countFile, `${process.pid}\n`);
    return;
  }
  const forward = http.request({ host: '127.0.0.1', port: innerPort, path: request.url, method: request.method,
                                 headers: request.headers }, (answer) => {
    response.writeHead(answer.statusCode, answer.headers);
    answer.pipe(response);
  });
  forward.on('error', () => {
    response.writeHead(502);
    response.end();
  });
  request.pipe(forward);
}).listen(port, '127.0.0.1');

// The local exam site: the operator's https hosts (one certificate, chosen by Host header), the
// development server over plain http and the product host over plain http. Pages come from a
// folder, a test may script any path (the root above all), pages post what they saw to /__report,
// and every request is recorded.
//
// As a module: `const site = await startExamSite({ pki, staticDir })`.
// As a program (the demo): `node tools/exam_site.mjs --pki DIR --static DIR`; prints one line per
// report on standard output and stops on SIGINT or SIGTERM.
import { readFile, stat } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};

const DEFAULT_TIMEOUT_MS = 60_000;
const MAX_BODY_BYTES = 1 << 20;

// Loopback only: the site answers for *.localhost names, which resolve to both addresses.
const LOOPBACK_ADDRESSES = ['127.0.0.1', '::1'];

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new Error('request body over ' + MAX_BODY_BYTES + ' bytes'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function parseReport(text) {
  try {
    return JSON.parse(text);
  } catch (error) {
    return { unparsable: text, error: String(error) };
  }
}

// A waiter list: each waiter is a predicate over one item; items already seen count too.
function makeWaitable(kind) {
  const items = [];
  let waiters = [];
  return {
    items,
    push(item) {
      items.push(item);
      for (const waiter of waiters.filter((w) => safeTest(w.predicate, item))) waiter.resolve(item);
    },
    clear() {
      items.length = 0;
    },
    // `signal` (an AbortSignal) ends the wait early, rejecting with its reason.
    waitFor(predicate, { timeout = DEFAULT_TIMEOUT_MS, describe, signal } = {}) {
      const found = items.find((item) => safeTest(predicate, item));
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const finish = (settle, value) => {
          clearTimeout(waiter.timer);
          signal?.removeEventListener('abort', onAbort);
          waiters = waiters.filter((w) => w !== waiter);
          settle(value);
        };
        const onAbort = () => finish(reject, signal.reason);
        const waiter = { predicate, resolve: (item) => finish(resolve, item), reject: (error) => finish(reject, error) };
        waiter.timer = setTimeout(() => {
          const seen = items.map((item) => '  ' + JSON.stringify(item).slice(0, 400)).join('\n');
          const extra = describe ? '\n' + describe() : '';
          finish(reject, new Error('no matching ' + kind + ' within ' + timeout / 1000 + ' s; ' + items.length +
            ' received:\n' + (seen || '  (none)') + extra));
        }, timeout);
        if (signal?.aborted) return onAbort();
        signal?.addEventListener('abort', onAbort);
        waiters.push(waiter);
      });
    },
    cancelAll() {
      for (const waiter of [...waiters]) waiter.reject(new Error('the exam site stopped while waiting for a ' + kind));
    },
  };
}

function safeTest(predicate, item) {
  try {
    return Boolean(predicate(item));
  } catch {
    return false;
  }
}

// Route answers: an HTML text; { status, type, headers, body }; { redirect, status };
// { file } from the static folder; or a function (req, res, record) that answers itself.
async function answerRoute(route, req, res, record, staticDir) {
  if (typeof route === 'function') return route(req, res, record);
  if (typeof route === 'string') return send(res, 200, { 'Content-Type': CONTENT_TYPES['.html'] }, route);
  if (route.redirect !== undefined) {
    return send(res, route.status ?? 302, { Location: route.redirect, ...route.headers }, '');
  }
  if (route.file !== undefined) return serveFile(res, staticDir, '/' + route.file, route.headers);
  const type = route.type ?? CONTENT_TYPES['.html'];
  return send(res, route.status ?? 200, { 'Content-Type': type, ...route.headers }, route.body ?? '');
}

function send(res, status, headers, body) {
  res.writeHead(status, { 'Cache-Control': 'no-store', ...headers });
  res.end(body);
}

async function serveFile(res, staticDir, urlPath, extraHeaders = {}) {
  let relative;
  try {
    relative = decodeURIComponent(urlPath);
  } catch {
    return send(res, 400, { 'Content-Type': CONTENT_TYPES['.txt'] }, 'bad path\n');
  }
  if (relative.endsWith('/')) relative += 'index.html';
  const root = path.resolve(staticDir);
  const file = path.resolve(root, '.' + relative);
  if (file !== root && !file.startsWith(root + path.sep)) {
    return send(res, 403, { 'Content-Type': CONTENT_TYPES['.txt'] }, 'outside the site\n');
  }
  try {
    if (!(await stat(file)).isFile()) throw new Error('not a file');
    const body = await readFile(file);
    const type = CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream';
    return send(res, 200, { 'Content-Type': type, ...extraHeaders }, body);
  } catch {
    return send(res, 404, { 'Content-Type': CONTENT_TYPES['.txt'] }, 'not found\n');
  }
}

function listen(server, port, address) {
  return new Promise((resolve, reject) => {
    const onError = (error) => {
      server.off('listening', onListening);
      reject(error);
    };
    const onListening = () => {
      server.off('error', onError);
      resolve();
    };
    server.once('error', onError);
    server.once('listening', onListening);
    server.listen({ port, host: address, ipv6Only: address.includes(':') });
  });
}

function closeServer(server) {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

// Options: pki (folder with server.crt and server.key), staticDir, httpsPort (8443), devPort
// (3000), plainPort (8080), onReport(report) for a live log.
export async function startExamSite({
  pki,
  staticDir,
  httpsPort = 8443,
  devPort = 3000,
  plainPort = 8080,
  onReport,
} = {}) {
  if (!pki) throw new Error('startExamSite: the folder of the test certificate (pki) is required');
  if (!staticDir) throw new Error('startExamSite: the folder of the site pages (staticDir) is required');
  let tls;
  try {
    tls = { cert: readFileSync(path.join(pki, 'server.crt')), key: readFileSync(path.join(pki, 'server.key')) };
  } catch (error) {
    throw new Error('startExamSite: cannot read server.crt and server.key in ' + pki + ': ' + error.message);
  }

  const requests = makeWaitable('request');
  const reports = makeWaitable('report');
  const routes = new Map();

  async function handle(scheme, port, req, res) {
    const record = {
      scheme,
      port,
      method: req.method,
      host: (req.headers.host ?? '').replace(/:\d+$/, ''),
      path: req.url,
      headers: { ...req.headers },
      time: Date.now(),
    };
    try {
      const pathname = new URL(req.url, 'http://site.invalid').pathname;
      if (pathname === '/__report') {
        record.body = req.method === 'POST' ? await readBody(req) : undefined;
        requests.push(record);
        return answerReport(req, res, record);
      }
      requests.push(record);
      const route = routes.get(pathname);
      if (route !== undefined) return await answerRoute(route, req, res, record, staticDir);
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        return send(res, 405, { 'Content-Type': CONTENT_TYPES['.txt'] }, 'method not allowed\n');
      }
      return await serveFile(res, staticDir, pathname);
    } catch (error) {
      if (!res.headersSent) send(res, 500, { 'Content-Type': CONTENT_TYPES['.txt'] }, String(error) + '\n');
      else res.destroy();
    }
  }

  // Reports come as a text/plain JSON body (a simple request, no preflight) or, where a page's
  // policy forbids the request, as GET ?r=<json> from an image.
  function answerReport(req, res, record) {
    const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*' };
    if (req.method === 'OPTIONS') return send(res, 204, { ...cors, 'Access-Control-Allow-Methods': 'POST, GET' }, '');
    let text;
    if (req.method === 'POST') text = record.body;
    else if (req.method === 'GET') text = new URL(req.url, 'http://site.invalid').searchParams.get('r');
    if (text === undefined || text === null) {
      return send(res, 400, { ...cors, 'Content-Type': CONTENT_TYPES['.txt'] }, 'expected a JSON report\n');
    }
    const report = parseReport(text);
    const entry = { ...(report && typeof report === 'object' ? report : { value: report }) };
    // Where the report came from, kept out of the report's own fields (and out of its JSON form).
    Object.defineProperty(entry, 'from', { value: { host: record.host, scheme: record.scheme, origin: req.headers.origin } });
    reports.push(entry);
    onReport?.(entry);
    return send(res, 204, cors, '');
  }

  const servers = [];
  const start = async (scheme, port, make) => {
    for (const address of LOOPBACK_ADDRESSES) {
      const server = make((req, res) => handle(scheme, port, req, res));
      try {
        await listen(server, port, address);
        servers.push(server);
      } catch (error) {
        // A machine without IPv6 loopback still serves on 127.0.0.1.
        if (address === '::1' && (error.code === 'EADDRNOTAVAIL' || error.code === 'EAFNOSUPPORT')) continue;
        await Promise.all(servers.map(closeServer));
        const hint = error.code === 'EADDRINUSE' ? ' (is another exam site running?)' : '';
        throw new Error('exam site: cannot listen on ' + address + ' port ' + port + hint + ': ' + error.message);
      }
    }
  };
  await start('https', httpsPort, (handler) => https.createServer(tls, handler));
  await start('http', devPort, (handler) => http.createServer(handler));
  await start('http', plainPort, (handler) => http.createServer(handler));

  return {
    httpsPort,
    devPort,
    plainPort,
    // The page answered on `pathname` (the root "/" above all), until reset().
    route(pathname, answer) {
      routes.set(pathname, answer);
    },
    setRoot(answer) {
      routes.set('/', answer);
    },
    // Forget scripted routes, requests and reports: the start of a new scenario.
    reset() {
      routes.clear();
      requests.clear();
      reports.clear();
    },
    requests: () => [...requests.items],
    reports: () => [...reports.items],
    waitForReport: (predicate, options) => reports.waitFor(predicate, options),
    waitForRequest: (predicate, options) => requests.waitFor(predicate, options),
    async stop() {
      reports.cancelAll();
      requests.cancelAll();
      await Promise.all(servers.splice(0).map(closeServer));
    },
  };
}

function parseArgs(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error('option ' + name + ' needs a value');
    if (name === '--pki') options.pki = value;
    else if (name === '--static') options.staticDir = value;
    else if (name === '--https-port') options.httpsPort = Number(value);
    else if (name === '--dev-port') options.devPort = Number(value);
    else if (name === '--plain-port') options.plainPort = Number(value);
    else throw new Error('unknown option ' + name);
  }
  return options;
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (error) {
    console.error('exam site: ' + error.message + '\nusage: node tools/exam_site.mjs --pki DIR --static DIR [--https-port N] [--dev-port N] [--plain-port N]');
    process.exit(2);
  }
  const site = await startExamSite({
    ...options,
    onReport: (report) => console.log('[report] ' + JSON.stringify(report)),
  });
  console.log('[exam-site] ready on https port ' + site.httpsPort + ', http ports ' + site.devPort + ' and ' + site.plainPort);
  const stop = async () => {
    await site.stop();
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    console.error(error.message);
    process.exit(1);
  });
}

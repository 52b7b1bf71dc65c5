// The demo's exam site: the bundled exam page (demo/page/), the exam server's heartbeat endpoint,
// which counts the beats that carry the session's token, and the orders of the demo script.
//
// `node demo/site.mjs --pki DIR [--https-port N] [--dev-port N] [--plain-port N] [--hold SECONDS] [--interactive]`
// Each line on standard input is an order for the page: "enter" (enter the exam) or "exit" (leave
// it). Standard output gets one line per report of the page, per order and per beat received.
// The session (id and token) is made here, as an exam server would make it, and handed to the page.
import { randomBytes, randomUUID } from 'node:crypto';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { startExamSite } from '../tools/exam_site.mjs';

const PAGE_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), 'page');
const HEARTBEAT_PATH = '/api/vovodive/native-heartbeat';
const ORDERS = ['enter', 'exit'];
const MAX_BEAT_BYTES = 64 << 10;

const PORT_OPTIONS = { '--https-port': 'httpsPort', '--dev-port': 'devPort', '--plain-port': 'plainPort' };

function parseArgs(argv) {
  const options = { interactive: false, holdSeconds: null };
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i];
    if (name === '--interactive') {
      options.interactive = true;
      continue;
    }
    const value = argv[++i];
    if (value === undefined) throw new Error('option ' + name + ' needs a value');
    if (name === '--pki') options.pki = value;
    else if (PORT_OPTIONS[name]) options[PORT_OPTIONS[name]] = Number(value);
    else if (name === '--hold') {
      options.holdSeconds = Number(value);
      if (!Number.isInteger(options.holdSeconds) || options.holdSeconds < 0) throw new Error('--hold needs a whole number of seconds');
    } else throw new Error('unknown option ' + name);
  }
  if (!options.pki) throw new Error('--pki is required');
  return options;
}

function sendJson(res, status, value) {
  res.writeHead(status, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
  res.end(JSON.stringify(value));
}

// The beat's body, or undefined when it is too large or not JSON.
async function readBeat(req) {
  let text = '';
  for await (const chunk of req) {
    text += chunk;
    if (text.length > MAX_BEAT_BYTES) return undefined;
  }
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (error) {
    console.error('demo site: ' + error.message + '\nusage: node demo/site.mjs --pki DIR [--https-port N] [--dev-port N] [--plain-port N] [--hold SECONDS] [--interactive]');
    process.exit(2);
  }

  // The program accepts a 36-character id of hex digits and hyphens and a token of 32 to 256
  // letters and digits.
  const session = {
    session_id: randomUUID(),
    session_token: randomBytes(24).toString('hex'),
    interactive: options.interactive,
    hold_seconds: options.holdSeconds,
  };
  const orders = [];
  let beats = 0;

  const site = await startExamSite({
    pki: options.pki,
    httpsPort: options.httpsPort,
    devPort: options.devPort,
    plainPort: options.plainPort,
    staticDir: PAGE_DIR,
    onReport: (report) => console.log('[report] ' + JSON.stringify(report)),
  });
  site.route('/__demo/session', (req, res) => sendJson(res, 200, session));
  site.route('/__demo/state', (req, res) => sendJson(res, 200, { orders, beats }));
  site.route(HEARTBEAT_PATH, async (req, res) => {
    if (req.method !== 'POST') return sendJson(res, 405, { error: 'POST only' });
    const beat = await readBeat(req);
    if (req.headers['x-session-token'] !== session.session_token || beat?.sessionId !== session.session_id) {
      console.log('[beat] refused: not the session of the demo');
      return sendJson(res, 401, { error: 'unknown session' });
    }
    beats += 1;
    console.log('[beat] ' + beats + ' ' + JSON.stringify(beat));
    res.writeHead(204, { 'Cache-Control': 'no-store' });
    res.end();
  });

  readline.createInterface({ input: process.stdin }).on('line', (line) => {
    const order = line.trim();
    if (!ORDERS.includes(order)) {
      console.error('demo site: unknown order "' + order + '" (expected ' + ORDERS.join(' or ') + ')');
      return;
    }
    orders.push(order);
    console.log('[order] ' + order);
  });

  console.log('[demo-site] ready on https port ' + site.httpsPort + ', session ' + session.session_id);
  const stop = async () => {
    await site.stop();
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((error) => {
  console.error('demo site: ' + error.message);
  process.exit(1);
});

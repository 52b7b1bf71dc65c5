// Drives the exam page of the tests (site/exam.html) from the test: commands queued here are
// handed to the page on its next fetch of /__commands, and their answers come back as reports.
import { waitUntil } from './harness.mjs';

const COMMANDS_PATH = '/__commands';
const HOLD_MS = 20_000;
export const HEARTBEAT_PATH = '/api/vovodive/native-heartbeat';

// Installs the page on the site's root (or on `path`); call after suite.site.reset().
export function examPage(suite, { path = '/' } = {}) {
  const queue = [];
  let held;
  let nextId = 0;

  // Answers the page's waiting request with `calls`.
  const answer = (calls) => {
    const { res, timer } = held;
    held = undefined;
    clearTimeout(timer);
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(calls));
  };
  const hand = () => {
    if (held && queue.length) answer(queue.splice(0));
  };
  // A long poll: the page's request waits here until there is something to run, or answers
  // empty after a while so that the page asks again.
  suite.site.route(COMMANDS_PATH, (_req, res) => {
    if (held) answer([]);
    held = { res, timer: setTimeout(() => held?.res === res && answer([]), HOLD_MS) };
    // The page went away (the program ended) while waiting.
    res.on('close', () => {
      if (held?.res !== res) return;
      clearTimeout(held.timer);
      held = undefined;
    });
    hand();
  });
  suite.site.route(path, { file: 'exam.html' });

  return {
    // Waits until the page listens to the program's events and asks for commands.
    ready: (program) => suite.waitForReport(program, (r) => r.kind === 'ready'),
    // Calls a command through the page: { ok: true, value } or { ok: false, error }.
    async invoke(program, command, args = {}) {
      const id = ++nextId;
      queue.push({ id, command, args });
      hand();
      const { ok, value, error } = await suite.waitForReport(program, (r) => r.kind === 'answer' && r.id === id);
      return ok ? { ok, value } : { ok, error };
    },
    // The events the page heard so far, by name.
    events: (name) => suite.site.reports().filter((r) => r.kind === 'event' && r.event === name).map((r) => r.payload),
    // The first event of that name that the page heard.
    waitForEvent: (program, name) =>
      suite.waitForReport(program, (r) => r.kind === 'event' && r.event === name).then((r) => r.payload),
  };
}

// The exam server's heartbeat endpoint on the suite's site: records every beat (its token,
// content type and payload); answers 204 unless told to hang.
export function heartbeatEndpoint(suite, { answer = true } = {}) {
  const beats = [];
  suite.site.route(HEARTBEAT_PATH, (req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => {
      body += chunk;
    });
    req.on('end', () => {
      beats.push({ token: req.headers['x-session-token'], type: req.headers['content-type'], payload: JSON.parse(body) });
      if (answer) {
        res.writeHead(204);
        res.end();
      }
    });
  });
  return {
    beats: () => [...beats],
    waitFor: (program, predicate, what) =>
      waitUntil(() => beats.find(predicate), { what, context: () => JSON.stringify(beats) + '\n' + program.describe() }),
  };
}

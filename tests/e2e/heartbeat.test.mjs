// The page arms the program's own heartbeat with its session. Arming is answered at once in any
// mode; a malformed session is refused with its own error; outside an exam nothing is posted.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();
const HEARTBEAT = '/api/vovodive/native-heartbeat';

const SESSION_ID = '0f8e2a64-7c1d-4b3e-9a55-d2c6e1f0ab37';
const TOKEN = 'AbCdEfGhIjKlMnOpQrStUvWxYz0123456789';

// Each call's answer or error, in order, then one report.
const PAGE = `<!doctype html><meta charset="utf-8"><body><script>
const report = (o) => fetch('/__report', { method: 'POST', body: JSON.stringify(o) });
const calls = [
  { req: { session_id: '${SESSION_ID}', session_token: '${TOKEN}' } },
  { req: { session_id: '{${SESSION_ID}}', session_token: 'short' } },
  { req: { session_id: '${SESSION_ID}', session_token: '${TOKEN}-x' } },
  { req: { session_id: '${'-'.repeat(36)}', session_token: '${'a'.repeat(256)}' } },
  { req: { session_id: '${SESSION_ID}' } },
  {},
];
(async () => {
  const answers = [];
  for (const args of calls) {
    try {
      answers.push({ ok: true, value: await window.shellBridge.invoke('arm_native_heartbeat', args) });
    } catch (error) {
      answers.push({ ok: false, error: String(error) });
    }
  }
  report({ kind: 'arming', answers });
})();
</script>`;

describe('native heartbeat', () => {
  it('answers an arming with null, refuses a malformed session and posts nothing before the exam', async () => {
    suite.site.reset();
    suite.site.setRoot(PAGE);
    suite.site.route(HEARTBEAT, { status: 204, body: '' });
    const program = suite.start();
    const { answers } = await suite.waitForReport(program, (r) => r.kind === 'arming');

    assert.deepEqual(answers.slice(0, 4), [
      { ok: true, value: null },
      { ok: false, error: 'invalid_session_id' },
      { ok: false, error: 'invalid_session_token' },
      { ok: true, value: null },
    ]);
    for (const answer of answers.slice(4)) {
      assert.equal(answer.ok, false);
      assert.match(answer.error, /^invalid args `req` for command `arm_native_heartbeat`: /);
    }
    assert.deepEqual(suite.site.requests().filter((r) => r.path === HEARTBEAT), []);
    assert.deepEqual(program.stderrLines().filter((l) => l.includes('[native-heartbeat]') || l.includes(TOKEN)), []);
  });
});

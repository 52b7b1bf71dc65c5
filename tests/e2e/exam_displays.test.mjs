// Monitors during an exam, on an X server whose outputs can be switched on (Xorg with the dummy
// driver): a second monitor plugged in while the exam runs is a violation that the page hears,
// and the environment check of an entry counts the monitors.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { examPage, heartbeatEndpoint } from './exam_page.mjs';
import { startDummyDisplay } from './harness.mjs';
import { useExamSuite } from './suite.mjs';

const suite = useExamSuite({ display: startDummyDisplay });
const SESSION_ID = '0f8e2a64-7c1d-4b3e-9a55-d2c6e1f0ab37';
const TOKEN = 'AbCdEfGhIjKlMnOpQrStUvWxYz0123456789';
const OK = { ok: true, value: null };

describe('a second monitor during an exam', () => {
  it('is reported as a violation, and the next entry counts two monitors', async () => {
    suite.site.reset();
    const page = examPage(suite);
    const server = heartbeatEndpoint(suite);
    const program = suite.start();
    await page.ready(program);
    const enter = { req: { session_id: SESSION_ID, session_token: TOKEN } };
    assert.deepEqual(await page.invoke(program, 'enter_exam_mode', enter), OK);
    // The display watcher has counted one monitor: the exam's first beat says so.
    const first = await server.waitFor(program, (beat) => beat.payload.mode === 'exam', 'a beat of the exam');
    assert.equal(first.payload.displays, 1);

    await suite.display.connectSecondMonitor();
    assert.equal(await suite.display.monitorCount(), 2);
    const violation = await page.waitForEvent(program, 'vovodive://violation');
    assert.deepEqual(Object.keys(violation), ['kind', 'message', 'timestamp_ms']);
    assert.equal(violation.kind, 'second_display_connected');
    assert.equal(violation.message, '2 écrans détectés');
    // The line is written before the event goes out, but reaches us through another pipe.
    await program.waitForLine(/^\[lockdown\] second écran branché: 2 écrans$/);

    // The entry's own check counts the monitors three seconds after it; a new entry, made with
    // both monitors on, is sure to count two.
    assert.deepEqual(await page.invoke(program, 'exit_exam_mode', { req: { session_id: SESSION_ID } }), OK);
    assert.deepEqual(await page.invoke(program, 'enter_exam_mode', enter), OK);
    const multi = await page.waitForEvent(program, 'vovodive://multi-screen-detected');
    assert.deepEqual(multi, { count: 2, is_multi: true });
    // On a virtual machine the same check reports it first, with the signals it logged.
    const vm = program.stderrLines().find((line) => line.startsWith('[lockdown] VM détectée: '));
    if (vm) {
      const report = await page.waitForEvent(program, 'vovodive://vm-detected');
      assert.equal(report.is_vm, true);
      assert.deepEqual(Object.keys(report), ['is_vm', 'strong', 'signals']);
    }
  });
});

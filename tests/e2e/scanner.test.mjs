// A forbidden application seen by the program: reported to the page, listed, and closed on request.
import assert from 'node:assert/strict';
import { after, describe, it } from 'node:test';

import { startForbiddenProcess, waitUntil } from './harness.mjs';
import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();

// On the first report of a forbidden process the page lists and closes the forbidden applications.
const PAGE = `<!doctype html><meta charset="utf-8"><body><script>
const report = (o) => fetch('/__report', { method: 'POST', body: JSON.stringify(o) });
const call = (command) => window.shellBridge.invoke(command).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
let handled = false;
(async () => {
  await window.shellBridge.listen('vovodive://forbidden-cleared', (payload) => report({ kind: 'cleared', payload }));
  await window.shellBridge.listen('vovodive://forbidden-process', async (payload) => {
    report({ kind: 'forbidden', payload });
    if (handled) return;
    handled = true;
    const listed = await call('list_forbidden_apps');
    const closed = await call('close_forbidden_apps');
    report({ kind: 'closed', listed, closed });
  });
  report({ kind: 'listening' });
})();
</script>`;

describe('forbidden applications', () => {
  let forbidden;
  after(() => forbidden?.stop());

  it('reports a conferencing tool that opens, lists it, closes it and reports it gone', async () => {
    suite.site.reset();
    suite.site.setRoot(PAGE);
    const program = suite.start();
    await suite.waitForReport(program, (r) => r.kind === 'listening');

    forbidden = startForbiddenProcess();
    const exited = new Promise((resolve) => forbidden.child.on('exit', (code, signal) => resolve(signal)));

    const seen = await suite.waitForReport(program, (r) => r.kind === 'forbidden');
    assert.deepEqual(seen.payload, { process: 'zoom' });
    const { listed, closed } = await suite.waitForReport(program, (r) => r.kind === 'closed');
    assert.equal(listed.ok, true, listed.error);
    assert.ok(listed.value.some((app) => app.name === 'zoom' && app.pid === forbidden.child.pid), JSON.stringify(listed.value));
    assert.equal(closed.ok, true, closed.error);
    assert.deepEqual(closed.value.killed, ['zoom']);
    // A process still exiting when the second listing runs is listed as remaining too.
    assert.ok(['[]', '["zoom"]'].includes(JSON.stringify(closed.value.remaining)), JSON.stringify(closed.value.remaining));
    assert.equal(await exited, 'SIGKILL');

    const cleared = await suite.waitForReport(program, (r) => r.kind === 'cleared');
    assert.equal(cleared.payload, null);
    await waitUntil(() => program.stderrLines().includes('[lockdown] plus de processus interdit'),
      { what: 'the log line of the cleared process', context: program.describe });
    assert.ok(program.stderrLines().includes('[lockdown] processus interdit détecté: zoom'));
  });
});

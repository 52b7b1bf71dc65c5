// The page asks the program who it is: the machine's identifier and the hash of the executable.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { describe, it } from 'node:test';

import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();

const PAGE = `<!doctype html><meta charset="utf-8"><body><script>
const report = (o) => fetch('/__report', { method: 'POST', body: JSON.stringify(o) });
(async () => {
  const answers = [];
  for (let i = 0; i < 2; i++) {
    try {
      const value = await window.shellBridge.invoke('attestation_context');
      answers.push({ ok: true, keys: Object.keys(value), value });
    } catch (error) {
      answers.push({ ok: false, error });
    }
  }
  report({ kind: 'attestation', answers });
})();
</script>`;

describe('attestation', () => {
  it('answers with the machine identifier and the SHA-256 of the executable, computed once at start', async () => {
    suite.site.reset();
    suite.site.setRoot(PAGE);
    const program = suite.start();
    const { answers } = await suite.waitForReport(program, (r) => r.kind === 'attestation');

    const hash = createHash('sha256').update(readFileSync(suite.config.bin)).digest('hex');
    for (const answer of answers) {
      assert.equal(answer.ok, true, answer.error);
      assert.deepEqual(answer.keys, ['device_id', 'binary_hash']);
      assert.equal(answer.value.binary_hash, hash);
    }
    const machineId = existsSync('/etc/machine-id') ? readFileSync('/etc/machine-id', 'utf8').split('\n')[0] : '';
    if (machineId) assert.deepEqual(answers.map((a) => a.value.device_id), [machineId, machineId]);
    else assert.notEqual(answers[0].value.device_id, answers[1].value.device_id);
    assert.deepEqual(program.stderrLines().filter((l) => l.includes('binary_hash')), []);
  });
});

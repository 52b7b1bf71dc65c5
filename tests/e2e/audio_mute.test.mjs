// The sound during an exam, against a real sound server with a null sink: muted at the entry,
// muted again after an outside unmute, given back at the exit unless it was off before. Without a
// usable server the exam still runs and each failed mute says so.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { useCommandPages } from './command_page.mjs';
import { waitUntil } from './harness.mjs';
import { startSoundServer } from './sound_server.mjs';
import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();
const pages = useCommandPages(suite);
const ENTER = ['enter_exam_mode', { req: { session_id: 's1' } }];
const EXIT = ['exit_exam_mode', { req: { session_id: 's1' } }];
const OK = { ok: true, value: null };
const MUTE_FAILED = /^\[audio\] mute failed: ./;
const UNMUTE_FAILED = /^\[audio\] restauration du mute \(false\) échouée: ./;
// An outside unmute lasts one tick (750 ms); this leaves room for a loaded machine.
const REMUTE_WITHIN_MS = 5_000;

const audioLines = (program) => program.stderrLines().filter((line) => /^\[audio\]|filet audio/.test(line));

describe('with a sound server', () => {
  let sound;
  before(async () => {
    sound = await startSoundServer();
  });
  after(() => sound?.stop());

  async function startAndEnter() {
    suite.site.reset();
    pages.serve();
    const program = suite.start({ extraEnv: sound.env });
    const page = await pages.pageOf(program);
    assert.deepEqual(await page.invoke(...ENTER), OK);
    await sound.waitForMuted(true, 'the entry to mute the sink', program.describe);
    return { program, page };
  }

  it('mutes the sink for the exam, undoes an outside unmute at the next tick and unmutes at the exit', async () => {
    await sound.setMuted(false);
    const { program, page } = await startAndEnter();
    for (let round = 1; round <= 3; round++) {
      await sound.setMuted(false);
      await sound.waitForMuted(true, 'the outside unmute ' + round + ' to be undone', program.describe, REMUTE_WITHIN_MS);
    }
    assert.deepEqual(await page.invoke(...EXIT), OK);
    // The exit waits for the mute thread, so nothing mutes again after its answer.
    assert.equal(await sound.muted(), false);
    assert.deepEqual(audioLines(program), []);
    await program.stop();
  });

  it('leaves a sink that was muted before the exam muted after it', async () => {
    await sound.setMuted(true);
    const { program, page } = await startAndEnter();
    assert.deepEqual(await page.invoke(...EXIT), OK);
    assert.equal(await sound.muted(), true);
    assert.deepEqual(audioLines(program), []);
    await program.stop();
  });
});

describe('without a usable sound server', () => {
  let folder;
  let silent;
  before(async () => {
    folder = mkdtempSync(path.join(tmpdir(), 'vovodive-no-sound-'));
    // Takes connections, reads what comes and never answers a word.
    silent = createServer((socket) => socket.resume());
    await new Promise((resolve) => silent.listen(path.join(folder, 'silent'), resolve));
  });
  after(async () => {
    await new Promise((resolve) => silent?.close(resolve));
    rmSync(folder, { recursive: true, force: true });
  });

  for (const { name, socket } of [
    { name: 'nothing at the address', socket: 'absent' },
    { name: 'a server that never answers', socket: 'silent' },
  ]) {
    it('enters and leaves the exam with ' + name + ', each failed mute and unmute logged', async () => {
      suite.site.reset();
      pages.serve();
      const program = suite.start({ extraEnv: { PULSE_SERVER: 'unix:' + path.join(folder, socket) } });
      const page = await pages.pageOf(program);
      assert.deepEqual(await page.invoke(...ENTER), OK);
      // The net keeps trying: a failed mute on every tick.
      await waitUntil(() => program.stderrLines().filter((l) => MUTE_FAILED.test(l)).length >= 2,
        { what: 'two failed mute ticks', context: program.describe });
      assert.deepEqual(await page.invoke(...EXIT), OK);
      // The state could not be read at the start, so the exit tries to give the sound back.
      await program.waitForLine(UNMUTE_FAILED);
      assert.deepEqual(program.stderrLines().filter((l) => l.includes('filet audio indisponible')), []);
      await program.stop();
    });
  }
});

// The sound during an exam, against a real sound server with a null sink: muted at the entry,
// muted again after an outside unmute, given back at the exit unless it was off before. A new
// default sink is muted at the next tick; a server that restarts or stops and resumes during the
// exam is muted again once it answers, and a stopped one holds the exit no longer than the stop's
// wait and one unmute. Without a usable server the exam still runs and each failed mute says so.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';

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
const TIMED_OUT = / no answer in time$/;
// An outside unmute lasts one tick (750 ms); this leaves room for a loaded machine.
const REMUTE_WITHIN_MS = 5_000;
// The exit waits at most 1.5 s for the mute thread, then unmutes with a 2 s bound of its own.
const STOPPED_SERVER_EXIT_MS = 1_500 + 2_000;
const EXIT_SLACK_MS = 2_500;

const audioLines = (program) => program.stderrLines().filter((line) => /^\[audio\]|filet audio/.test(line));

async function startAndEnter(sound) {
  suite.site.reset();
  pages.serve();
  const program = suite.start({ extraEnv: sound.env });
  const page = await pages.pageOf(program);
  assert.deepEqual(await page.invoke(...ENTER), OK);
  await sound.waitForMuted(true, 'the entry to mute the sink', program.describe);
  return { program, page };
}

async function exitUnmuted(sound, program, page) {
  assert.deepEqual(await page.invoke(...EXIT), OK);
  assert.equal(await sound.muted(), false);
  // Ticks that met no answering server fail; nothing else does.
  assert.deepEqual(audioLines(program).filter((line) => !MUTE_FAILED.test(line)), []);
  await program.stop();
}

describe('with a sound server', () => {
  let sound;
  before(async () => {
    sound = await startSoundServer();
  });
  after(() => sound?.stop());

  it('mutes the sink for the exam, undoes an outside unmute at the next tick and unmutes at the exit', async () => {
    await sound.setMuted(false);
    const { program, page } = await startAndEnter(sound);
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
    const { program, page } = await startAndEnter(sound);
    assert.deepEqual(await page.invoke(...EXIT), OK);
    assert.equal(await sound.muted(), true);
    assert.deepEqual(audioLines(program), []);
    await program.stop();
  });
});

describe('with a sound server that changes during the exam', () => {
  let sound;
  beforeEach(async () => {
    sound = await startSoundServer();
    await sound.setMuted(false);
  });
  afterEach(() => sound?.stop());

  it('mutes the sink made the default during the exam and unmutes it at the exit', async () => {
    const { program, page } = await startAndEnter(sound);
    await sound.switchToNewSink('exam_headphones');
    await sound.waitForMuted(true, 'the net to mute the new default sink', program.describe, REMUTE_WITHIN_MS, 'exam_headphones');
    assert.deepEqual(await page.invoke(...EXIT), OK);
    assert.equal(await sound.muted('exam_headphones'), false);
    // The release gives back the output that is the default when it runs.
    assert.equal(await sound.muted(), true);
    assert.deepEqual(audioLines(program), []);
    await program.stop();
  });

  it('mutes the sink of a server killed and started anew at the same address', async () => {
    const { program, page } = await startAndEnter(sound);
    await sound.restart();
    await sound.waitForMuted(true, 'the net to mute the new server\'s sink', program.describe, REMUTE_WITHIN_MS);
    await exitUnmuted(sound, program, page);
  });

  it('mutes again once a stopped server resumes', async () => {
    const { program, page } = await startAndEnter(sound);
    sound.pause();
    await program.waitForLine(new RegExp(MUTE_FAILED.source + '.*' + TIMED_OUT.source));
    sound.resume();
    await sound.setMuted(false);
    await sound.waitForMuted(true, 'the net to mute the resumed server\'s sink', program.describe, REMUTE_WITHIN_MS);
    await exitUnmuted(sound, program, page);
  });

  it('leaves the exam within the bound while the server is stopped', async () => {
    const { program, page } = await startAndEnter(sound);
    sound.pause();
    const asked = Date.now();
    assert.deepEqual(await page.invoke(...EXIT), OK);
    const took = Date.now() - asked;
    assert.ok(took < STOPPED_SERVER_EXIT_MS + EXIT_SLACK_MS, 'the exit took ' + took + ' ms');
    // The unmute gave up at its bound rather than failing for another reason.
    assert.match(await program.waitForLine(UNMUTE_FAILED), TIMED_OUT);
    sound.resume();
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

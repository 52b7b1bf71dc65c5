// The crash guard on real processes: a program killed during an exam leaves a marker, and the
// next start gives the desktop back (panels shown, sound unmuted unless it was off before) and
// removes it; a marker of a live instance or a linked one is left alone or refused. The fatal-error
// hook gives the desktop back at once when the main thread fails during an exam (the test build
// raises a fatal error on the main thread on SIGWINCH, on a thread of its own on SIGUSR2).
import assert from 'node:assert/strict';
import { existsSync, lstatSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, it } from 'node:test';

import { useCommandPages } from './command_page.mjs';
import { findWindow, run, startDock, waitUntil } from './harness.mjs';
import { startSoundServer } from './sound_server.mjs';
import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();
const pages = useCommandPages(suite);
const ENTER = ['enter_exam_mode', { req: { session_id: 's1' } }];
const EXIT = ['exit_exam_mode', { req: { session_id: 's1' } }];
const OK = { ok: true, value: null };
const MARKER_NAME = 'quorvexal-lockdown-exam.marker';
const RECOVERED = '[crash_guard] examen précédent interrompu — restauration de l\'état système';
const OTHER_INSTANCE = '[crash_guard] une autre instance est en examen — marqueur laissé en place';
const LINK_REFUSED = '[crash_guard] marqueur refusé: lien symbolique';
const LINK_NOT_WRITTEN = '[crash_guard] marqueur non écrit: le marqueur est un lien symbolique';
const FATAL_EXIT_CODE = 101;

const exactly = (line) => new RegExp('^' + line.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$');

let sound;
let dock;
let runtime;
let marker;

async function setDockShown(shown) {
  if ((await dock.mapped()) === shown) return;
  await run('xdotool', [shown ? 'windowmap' : 'windowunmap', '--sync', String(dock.id)], { env: suite.display.env });
}

const waitForDock = (shown, program) =>
  waitUntil(async () => (await dock.mapped()) === shown, { what: 'the panel to be ' + (shown ? 'shown' : 'hidden'), context: program.describe });

const start = () => suite.start({ extraEnv: { ...sound.env, XDG_RUNTIME_DIR: runtime } });

// A program in an exam with everything in place: marker, panel hidden, sound muted.
async function startInExam() {
  const program = start();
  const page = await pages.pageOf(program);
  assert.deepEqual(await page.invoke(...ENTER), OK);
  await waitUntil(() => existsSync(marker), { what: 'the marker', context: program.describe });
  assert.match(readFileSync(marker, 'utf8'), new RegExp('^pid=' + program.pid + '\\naudio_initial=(un)?muted\\n$'));
  await waitForDock(false, program);
  await sound.waitForMuted(true, 'the exam to mute the sink', program.describe);
  return { program, page };
}

async function kill(program) {
  program.child.kill('SIGKILL');
  await program.waitForExit();
}

const linesOf = (program, text) => program.stderrLines().filter((line) => line === text);

// The display and the site come with the file; the panel and the sound server with these tests.
describe('crash guard', () => {
  before(async () => {
    sound = await startSoundServer();
    dock = await startDock(suite.display);
  });
  after(async () => {
    await dock?.stop();
    await sound?.stop();
  });
  // Every test starts from a desktop as the user left it: panel shown, sound on, no marker. The
  // runtime folder (where the marker lives) is shared by the programs of one test.
  beforeEach(async () => {
    runtime = mkdtempSync(path.join(tmpdir(), 'vovodive-runtime-'));
    marker = path.join(runtime, MARKER_NAME);
    await setDockShown(true);
    await sound.setMuted(false);
    suite.site.reset();
    pages.serve();
  });

  describe('recovery at start-up', () => {
    it('gives the desktop back after a kill during the exam, twenty rounds in a row', async () => {
      let { program } = await startInExam();
      for (let round = 1; round <= 20; round++) {
        const what = 'round ' + round;
        await kill(program);
        assert.ok(existsSync(marker), what + ': the killed exam left no marker');
        program = start();
        await program.waitForLine(exactly(RECOVERED));
        await waitForDock(true, program);
        assert.equal(await sound.muted(), false, what + ': the sink stayed muted');
        await waitUntil(() => !existsSync(marker), { what: what + ': the marker to go', context: program.describe });
        if (round < 20) {
          const page = await pages.pageOf(program);
          assert.deepEqual(await page.invoke(...ENTER), OK, what);
          await waitUntil(() => existsSync(marker), { what: what + ': a new marker', context: program.describe });
          await waitForDock(false, program);
          await sound.waitForMuted(true, what + ': the exam to mute the sink', program.describe);
        }
      }
      await program.stop();
    });

    it('leaves a sink that was muted before the killed exam muted', async () => {
      await sound.setMuted(true);
      const { program } = await startInExam();
      assert.equal(readFileSync(marker, 'utf8'), 'pid=' + program.pid + '\naudio_initial=muted\n');
      await kill(program);
      const next = start();
      await next.waitForLine(exactly(RECOVERED));
      await waitForDock(true, next);
      await waitUntil(() => !existsSync(marker), { what: 'the marker to go', context: next.describe });
      assert.equal(await sound.muted(), true);
      await next.stop();
    });

    it('leaves the marker of an instance that still runs and restores nothing', async () => {
      // This test process stands for the instance in its exam.
      const text = 'pid=' + process.pid + '\naudio_initial=unmuted\n';
      writeFileSync(marker, text);
      await sound.setMuted(true);
      await setDockShown(false);
      const program = start();
      await program.waitForLine(exactly(OTHER_INSTANCE));
      await findWindow(suite.display, undefined, { program });
      assert.equal(readFileSync(marker, 'utf8'), text);
      assert.equal(await sound.muted(), true);
      assert.equal(await dock.mapped(), false);
      assert.deepEqual(linesOf(program, RECOVERED), []);
      await program.stop();
    });

    it('refuses and removes a marker that is a symbolic link, and writes none through one', async () => {
      const elsewhere = mkdtempSync(path.join(tmpdir(), 'vovodive-elsewhere-'));
      const target = path.join(elsewhere, 'target');
      const text = 'pid=0\naudio_initial=unmuted\n'; // would be restored, were it read
      writeFileSync(target, text);
      symlinkSync(target, marker);
      await sound.setMuted(true);
      await setDockShown(false);

      const program = start();
      await program.waitForLine(exactly(LINK_REFUSED));
      const page = await pages.pageOf(program);
      assert.equal(lstatSync(marker, { throwIfNoEntry: false }), undefined);
      assert.equal(readFileSync(target, 'utf8'), text);
      assert.equal(await sound.muted(), true);
      assert.equal(await dock.mapped(), false);
      assert.deepEqual(linesOf(program, RECOVERED), []);

      // A link put in place while the program runs: the exam goes ahead without a marker.
      symlinkSync(target, marker);
      assert.deepEqual(await page.invoke(...ENTER), OK);
      await program.waitForLine(exactly(LINK_NOT_WRITTEN));
      assert.ok(lstatSync(marker).isSymbolicLink());
      assert.equal(readFileSync(target, 'utf8'), text);
      // The exit removes the link, never its target.
      assert.deepEqual(await page.invoke(...EXIT), OK);
      assert.equal(lstatSync(marker, { throwIfNoEntry: false }), undefined);
      assert.equal(readFileSync(target, 'utf8'), text);
      await program.stop();
      rmSync(elsewhere, { recursive: true, force: true });
    });
  });

  describe('fatal errors', () => {
    const MAIN_REPORT = "thread 'main' panicked: test fault on the main thread";
    const OTHER_REPORT = "thread 'test-fatal' panicked: test fault on another thread";

    it('on the main thread during an exam: panel and sound back, then the report and exit code 101', async () => {
      const { program } = await startInExam();
      process.kill(program.pid, 'SIGWINCH');
      const outcome = await program.waitForExit();
      assert.equal(outcome.code, FATAL_EXIT_CODE, program.describe());
      assert.deepEqual(linesOf(program, MAIN_REPORT), [MAIN_REPORT]);
      assert.equal(await dock.mapped(), true);
      assert.equal(await sound.muted(), false);
      // The marker stays for the next start, which restores once more and removes it.
      assert.ok(existsSync(marker));
      const next = start();
      await next.waitForLine(exactly(RECOVERED));
      await waitUntil(() => !existsSync(marker), { what: 'the marker to go', context: next.describe });
      await next.stop();
    });

    it('on the main thread during an exam: the sound is released before the report', async () => {
      // Without a sound server each release step leaves a line, which shows the order.
      const program = suite.start({ extraEnv: { PULSE_SERVER: 'unix:' + path.join(runtime, 'absent'), XDG_RUNTIME_DIR: runtime } });
      const page = await pages.pageOf(program);
      assert.deepEqual(await page.invoke(...ENTER), OK);
      await waitForDock(false, program);
      process.kill(program.pid, 'SIGWINCH');
      assert.equal((await program.waitForExit()).code, FATAL_EXIT_CODE, program.describe());
      const lines = program.stderrLines();
      const report = lines.indexOf(MAIN_REPORT);
      const release = lines.findIndex((line) => line.startsWith('[audio] restauration du mute (false) échouée: '));
      assert.ok(release >= 0 && report > release, program.describe());
      assert.equal(await dock.mapped(), true);
      rmSync(marker, { force: true });
    });

    it('on another thread during an exam: only the report, and the exam goes on', async () => {
      const { program, page } = await startInExam();
      process.kill(program.pid, 'SIGUSR2');
      await program.waitForLine(exactly(OTHER_REPORT));
      assert.equal(await dock.mapped(), false);
      // The mute net still holds.
      await sound.setMuted(false);
      await sound.waitForMuted(true, 'the net to mute again', program.describe);
      assert.deepEqual(await page.invoke(...EXIT), OK);
      assert.equal(await sound.muted(), false);
      await waitForDock(true, program);
      assert.equal(program.child.exitCode, null);
      await program.stop();
    });

    it('on the main thread after the exam: only the report and exit code 101', async () => {
      const { program, page } = await startInExam();
      assert.deepEqual(await page.invoke(...EXIT), OK);
      await waitForDock(true, program);
      // What the hook would undo, were it to act.
      await sound.setMuted(true);
      await setDockShown(false);
      process.kill(program.pid, 'SIGWINCH');
      assert.equal((await program.waitForExit()).code, FATAL_EXIT_CODE, program.describe());
      assert.deepEqual(linesOf(program, MAIN_REPORT), [MAIN_REPORT]);
      assert.equal(await sound.muted(), true);
      assert.equal(await dock.mapped(), false);
    });
  });
});

// The crash guard on real processes: a program killed during an exam, or at any step of its entry,
// leaves a marker in a folder of its own that outlives the session, and the next start gives the
// desktop back (panels shown, sound unmuted unless it was off before) and removes it; a marker of
// a live instance or a linked one is left alone or refused, while one whose id a later process
// took is recovered. A release or a start that could not give the sound back keeps the marker, and
// the sound comes back at the next start; a next exam of the same program still owes the sound
// from before the first. The fatal-error hook gives the desktop back at once when the main thread
// fails during an exam (the test build raises a fatal error on the main thread on SIGWINCH, on a
// thread of its own on SIGUSR2, and kills itself after the entry step that
// VOVODIVE_TEST_KILL_AFTER_ENTRY_STEP names).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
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
const MARKER_FOLDER = 'quorvexal-vovodive';
const RECOVERED = '[crash_guard] examen précédent interrompu — restauration de l\'état système';
const OTHER_INSTANCE = '[crash_guard] une autre instance est en examen — marqueur laissé en place';
const LINK_REFUSED = '[crash_guard] marqueur refusé: lien symbolique';
const LINK_NOT_WRITTEN = '[crash_guard] marqueur non écrit: le marqueur est un lien symbolique';
const NOT_OURS = (pid) => '[crash_guard] marqueur non écrit: le marqueur appartient à une autre instance en examen (pid ' + pid + ')';
const MARKER_KEPT = '[crash_guard] marqueur laissé en place: le son n\'a pas pu être rendu';
const MUTE_FAILED = /^\[audio\] mute failed: ./;
const UNMUTE_FAILED = /^\[audio\] restauration du mute \(false\) échouée: ./;
const FATAL_EXIT_CODE = 101;

const exactly = (line) => new RegExp('^' + line.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$');

let sound;
let dock;
let runtime;
let state;
let marker;

async function setDockShown(shown) {
  if ((await dock.mapped()) === shown) return;
  await run('xdotool', [shown ? 'windowmap' : 'windowunmap', '--sync', String(dock.id)], { env: suite.display.env });
}

const waitForDock = (shown, program, what = '') =>
  waitUntil(async () => (await dock.mapped()) === shown, { what: what + 'the panel to be ' + (shown ? 'shown' : 'hidden'), context: program.describe });

// The programs of one test share their state and runtime folders, as a user's programs do.
const start = (extraEnv = {}) => suite.start({ extraEnv: { ...sound.env, XDG_STATE_HOME: state, XDG_RUNTIME_DIR: runtime, ...extraEnv } });

// A marker put in place by someone else than the program (a live instance, an attacker).
function plantMarker(write) {
  mkdirSync(path.dirname(marker), { recursive: true, mode: 0o700 });
  write(marker);
}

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

// A start after an interrupted exam: it gives the desktop back and removes the marker at `from`,
// last of all; the sink is then as `muted` says. The program goes on running. The panel is shown
// by the window manager, which maps it when it gets to the program's request.
async function startRecovering({ from = marker, muted = false, what = 'the recovery', extraEnv } = {}) {
  const program = start(extraEnv);
  await program.waitForLine(exactly(RECOVERED));
  await waitUntil(() => !existsSync(from), { what: what + ': the marker to go', context: program.describe });
  assert.equal(await sound.muted(), muted, what + ': the sink');
  await waitForDock(true, program, what + ': ');
  return program;
}

// The id of a process that has ended.
async function endedPid() {
  const child = spawn('true');
  await new Promise((resolve) => child.once('exit', resolve));
  return child.pid;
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
  // Every test starts from a desktop as the user left it: panel shown, sound on, no marker.
  beforeEach(async () => {
    runtime = mkdtempSync(path.join(tmpdir(), 'vovodive-runtime-'));
    state = mkdtempSync(path.join(tmpdir(), 'vovodive-state-'));
    marker = path.join(state, MARKER_FOLDER, MARKER_NAME);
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
        program = await startRecovering({ what });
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
      await (await startRecovering({ muted: true })).stop();
    });

    it('leaves the marker of an instance that still runs and restores nothing', async () => {
      // This test process stands for the instance in its exam.
      const text = 'pid=' + process.pid + '\naudio_initial=unmuted\n';
      plantMarker((file) => writeFileSync(file, text));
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
      plantMarker((file) => symlinkSync(target, file));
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
    it('recovers a marker whose id a process started since has taken, as after a reboot', async () => {
      // The marker of an exam that ended an hour ago, and a process started after it that now has
      // its id: this test's sleep stands for a daemon that took an early id again at boot.
      const sleeper = spawn('sleep', ['600'], { stdio: 'ignore' });
      try {
        plantMarker((file) => writeFileSync(file, 'pid=' + sleeper.pid + '\naudio_initial=unmuted\n', { mode: 0o600 }));
        const hourAgo = new Date(Date.now() - 3600_000);
        utimesSync(marker, hourAgo, hourAgo);
        await sound.setMuted(true);
        await setDockShown(false);

        const program = await startRecovering();
        assert.deepEqual(linesOf(program, OTHER_INSTANCE), []);
        // Its own exam has its marker again, and takes it back at the exit.
        const page = await pages.pageOf(program);
        assert.deepEqual(await page.invoke(...ENTER), OK);
        assert.equal(readFileSync(marker, 'utf8'), 'pid=' + program.pid + '\naudio_initial=unmuted\n');
        assert.deepEqual(await page.invoke(...EXIT), OK);
        assert.equal(existsSync(marker), false);
        await program.stop();
      } finally {
        sleeper.kill('SIGKILL');
      }
    });

    it('keeps a marker whose sound a start without a sound server could not give back, for the next start', async () => {
      const ended = await endedPid();
      plantMarker((file) => writeFileSync(file, 'pid=' + ended + '\naudio_initial=unmuted\n', { mode: 0o600 }));
      await sound.setMuted(true);
      await setDockShown(false);

      // Started before the sound server, as at login.
      const early = start({ PULSE_SERVER: 'unix:' + path.join(runtime, 'absent') });
      await early.waitForLine(exactly(RECOVERED));
      await early.waitForLine(UNMUTE_FAILED);
      await early.waitForLine(exactly(MARKER_KEPT));
      await waitForDock(true, early);
      assert.ok(existsSync(marker));
      await early.stop();
      assert.ok(existsSync(marker), 'the end of the program took the marker');
      assert.equal(await sound.muted(), true);

      await (await startRecovering()).stop();
    });

    it('keeps its marker in a private folder of its own, which outlives the session, and recovers from there', async () => {
      const { program } = await startInExam();
      assert.equal(statSync(path.dirname(marker)).mode & 0o777, 0o700);
      assert.equal(existsSync(path.join(runtime, MARKER_NAME)), false);
      await kill(program);
      // The session ends: its runtime folder goes, the state folder stays.
      rmSync(runtime, { recursive: true, force: true });
      runtime = mkdtempSync(path.join(tmpdir(), 'vovodive-runtime-'));
      await (await startRecovering()).stop();
    });

    it('recovers a marker that an earlier version left in the runtime folder', async () => {
      const { program } = await startInExam();
      await kill(program);
      rmSync(marker);
      const earlier = path.join(runtime, MARKER_NAME);
      writeFileSync(earlier, 'pid=' + program.pid + '\naudio_initial=unmuted\n', { mode: 0o600 });
      await (await startRecovering({ from: earlier })).stop();
    });
  });

  // The entry writes its marker before it changes the desktop: a kill after any of its steps
  // leaves what the next start needs. Each program is started to kill itself after one step and
  // recovers what the one before it left.
  describe('a kill during the entry', () => {
    const STEPS = ['window', 'marker', 'kiosk', 'keyboard_script', 'keyboard_hook', 'mode_switch', 'mute_net', 'heartbeat', 'reemit'];
    const rounds = STEPS.flatMap((step) => [{ step, mutedBefore: false }, { step, mutedBefore: true }]);

    it('after each step, the next start gives the panel back and the sound as it was', async () => {
      let left; // what the previous round's kill left: its step, the sink before it and whether a marker stayed
      for (const round of [...rounds, undefined]) {
        const extraEnv = round ? { VOVODIVE_TEST_KILL_AFTER_ENTRY_STEP: round.step } : {};
        const after = left && 'after a kill at "' + left.step + '" with the sink ' + (left.mutedBefore ? 'muted' : 'unmuted');
        const program = left?.marker ? await startRecovering({ muted: left.mutedBefore, what: after, extraEnv }) : start(extraEnv);
        const page = await pages.pageOf(program);
        if (left && !left.marker) {
          // Killed before it changed anything.
          assert.equal(await dock.mapped(), true, after + ': the panel');
          assert.equal(await sound.muted(), left.mutedBefore, after + ': the sink');
        }
        if (!round) {
          await program.stop();
          break;
        }
        await sound.setMuted(round.mutedBefore);
        const what = 'a kill at "' + round.step + '" with the sink ' + (round.mutedBefore ? 'muted' : 'unmuted');
        page.invoke(...ENTER).catch(() => {}); // never answered: the program dies on the way
        assert.deepEqual(await program.waitForExit(), { code: null, signal: 'SIGKILL' }, what);
        const wrote = round.step !== 'window';
        assert.equal(existsSync(marker), wrote, what + ': a marker');
        if (wrote) {
          const audio = round.mutedBefore ? 'muted' : 'unmuted';
          assert.equal(readFileSync(marker, 'utf8'), 'pid=' + program.pid + '\naudio_initial=' + audio + '\n', what);
        }
        // From the kiosk on, the panel was hidden by the time of the kill.
        assert.equal(await dock.mapped(), STEPS.indexOf(round.step) < STEPS.indexOf('kiosk'), what + ': the panel');
        left = { ...round, marker: wrote };
      }
    });
  });

  describe('beside another instance, and with a sound server that hangs', () => {
    it('a second instance leaves the first one\'s marker in place, and a kill of the first is recovered at the next start', async () => {
      const first = await startInExam();
      const text = readFileSync(marker, 'utf8');
      const second = start();
      await second.waitForLine(exactly(OTHER_INSTANCE));
      const page = await pages.pageOf(second);
      assert.deepEqual(await page.invoke(...ENTER), OK);
      await second.waitForLine(exactly(NOT_OURS(first.program.pid)));
      assert.deepEqual(await page.invoke(...EXIT), OK);
      assert.equal(readFileSync(marker, 'utf8'), text);

      await kill(first.program);
      // The second found the sink muted by the first's exam, so its exit left it so.
      assert.equal(await sound.muted(), true);
      await second.stop();
      // The panel as the first's exam left it (the second's exit showed it again).
      await setDockShown(false);
      await (await startRecovering()).stop();
    });

    it('keeps the marker when the sound server hangs across the exit; a second exam of the program gives back the sound from before the first', async () => {
      const { program, page } = await startInExam();
      const count = (pattern) => program.stderrLines().filter((line) => pattern.test(line)).length;
      sound.pause();
      try {
        // A mute of the net is left waiting in the hung server, to land once it resumes; the
        // unmutes, the net's own and the exit's, both fail before it resumes.
        await waitUntil(() => count(MUTE_FAILED) > 0, { what: 'a mute tick to time out', context: program.describe });
        assert.deepEqual(await page.invoke(...EXIT), OK);
        await waitUntil(() => count(UNMUTE_FAILED) >= 2 && count(exactly(MARKER_KEPT)) > 0,
          { what: 'both unmutes to fail and the marker to stay', context: program.describe });
      } finally {
        sound.resume();
      }
      assert.ok(existsSync(marker));
      assert.equal(await sound.muted(), true);

      // The second exam finds the sink muted by the first: the sound it owes is still the one
      // from before the first, and its exit gives it back.
      assert.deepEqual(await page.invoke(...ENTER), OK);
      assert.equal(readFileSync(marker, 'utf8'), 'pid=' + program.pid + '\naudio_initial=unmuted\n');
      await waitForDock(false, program);
      assert.deepEqual(await page.invoke(...EXIT), OK);
      assert.equal(await sound.muted(), false);
      assert.equal(existsSync(marker), false);
      await program.stop();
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
      await waitForDock(true, program);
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
      const program = start({ PULSE_SERVER: 'unix:' + path.join(runtime, 'absent') });
      const page = await pages.pageOf(program);
      assert.deepEqual(await page.invoke(...ENTER), OK);
      await waitForDock(false, program);
      process.kill(program.pid, 'SIGWINCH');
      assert.equal((await program.waitForExit()).code, FATAL_EXIT_CODE, program.describe());
      const lines = program.stderrLines();
      const report = lines.indexOf(MAIN_REPORT);
      const release = lines.findIndex((line) => line.startsWith('[audio] restauration du mute (false) échouée: '));
      assert.ok(release >= 0 && report > release, program.describe());
      await waitForDock(true, program);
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

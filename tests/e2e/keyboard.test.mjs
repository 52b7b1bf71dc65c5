// The keyboard during an exam: the system keys reach no program at all, neither another one nor
// the exam page, while every other key reaches the exam page, whichever window has the focus;
// Alt+F4 is the window's close request; after the exam every key passes again. Another program
// of the desktop that hides the exam window or holds the keyboard does not keep the keys. Keys
// are pressed through XTEST, as a keyboard would press them.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { examPage, heartbeatEndpoint } from './exam_page.mjs';
import {
  activeWindow,
  findWindow,
  frameExtents,
  holdKeyboard,
  isMapped,
  pressKeys,
  run,
  startKeyRecorder,
  tryKeyboardGrab,
  waitUntil,
  watchWindowEvents,
  windowContext,
  windowProperties,
  wmStates,
} from './harness.mjs';
import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();
const SESSION_ID = 'session-clavier';
const CLOSE_LINE = '[lockdown] Alt+F4 en mode EXAM — relâche le verrou OS et autorise la sortie';
// How soon a window that another program hid is back, and a keyboard that another program let
// go of is held again.
const LOCK_BACK_MS = 2000;

// Enters the exam on load and again on "e", leaves it on "q"; reports every key-down it sees,
// numbered, and each answer.
const PAGE = `<!doctype html><meta charset="utf-8"><body><script src="/report.js"></script><script>
let seq = 0;
const count = { enter: 0, exit: 0 };
const call = (kind, command) => window.shellBridge.invoke(command, { req: { session_id: '${SESSION_ID}' } }).then(
  () => reportToSite({ kind, n: ++count[kind], ok: true }),
  (error) => reportToSite({ kind, n: ++count[kind], ok: false, error: String(error) }));
window.addEventListener('keydown', (event) => {
  reportToSite({ kind: 'key', seq: seq++, key: event.key });
  if (event.key === 'e') call('enter', 'enter_exam_mode');
  if (event.key === 'q') call('exit', 'exit_exam_mode');
}, true);
call('enter', 'enter_exam_mode');
</script>`;

async function answered(program, kind, n) {
  const answer = await suite.waitForReport(program, (r) => r.kind === kind && r.n === n);
  assert.deepEqual(answer, { kind, n, ok: true });
}

// The program on the page, in its first exam; it ends with the test.
async function startInExam(t) {
  suite.site.reset();
  suite.site.setRoot(PAGE);
  const program = suite.start();
  t.after(() => program.stop());
  await answered(program, 'enter', 1);
  return { program, examWindow: await findWindow(suite.display, undefined, { program }) };
}

async function startRecorder(t) {
  const recorder = await startKeyRecorder(suite.display);
  t.after(() => recorder.stop());
  return recorder;
}

// The page's key-downs in the order it saw them, once every one up to `key` (the first after
// `from`) has arrived.
function pageKeysUpTo(program, key, from = -1) {
  return waitUntil(() => {
    const seen = suite.site.reports().filter((r) => r.kind === 'key').sort((a, b) => a.seq - b.seq);
    const last = seen.find((r) => r.seq > from && r.key === key);
    if (!last || seen.filter((r) => r.seq <= last.seq).length !== last.seq + 1) return false;
    return seen.filter((r) => r.seq <= last.seq);
  }, { what: 'the page to see "' + key + '"', context: windowContext(suite.display, undefined, program) });
}

// With the recorder focused, presses "a" until the page sees one after its key-down number
// `from`: from then on the exam window holds the keyboard. Answers the number of that key-down.
async function waitForHold(program, keys, from = -1) {
  await keys.focus();
  const held = await waitUntil(async () => {
    await pressKeys(suite.display, 'a');
    return suite.site.reports().find((r) => r.kind === 'key' && r.key === 'a' && r.seq > from);
  }, { what: 'the exam window to hold the keyboard', context: windowContext(suite.display, undefined, program) });
  return held.seq;
}

// Whether the exam window shows as the exam's: mapped, full screen and above the others.
async function showsAsExam(id) {
  const states = wmStates(await windowProperties(suite.display, id));
  return (await isMapped(suite.display, id)) && states.includes('_NET_WM_STATE_FULLSCREEN') &&
    states.includes('_NET_WM_STATE_ABOVE') && !states.includes('_NET_WM_STATE_HIDDEN');
}

// The release after the exam ends by giving the window back its frame and the focus.
async function waitForRelease(program, examWindow) {
  await waitUntil(async () => {
    const frame = frameExtents(await windowProperties(suite.display, examWindow));
    return frame?.top > 0 && (await activeWindow(suite.display)) === examWindow;
  }, { what: 'the exam window to be released', context: windowContext(suite.display, examWindow, program) });
}

describe('keyboard during an exam', () => {
  it('keeps the system keys from every program, the page included, and lets every key pass after the exam', async (t) => {
    const { program, examWindow } = await startInExam(t);
    const keys = await startRecorder(t);

    const firstHeld = await waitForHold(program, keys);
    await pressKeys(suite.display, 'Escape', 'F5', 'Print', 'super', 'alt+Tab', 'alt+shift+Tab', 'ctrl+Escape', 'shift+F5', 'F4', 'b');
    const seen = await pageKeysUpTo(program, 'b', firstHeld);
    assert.deepEqual(seen.filter((r) => r.seq > firstHeld && r.key !== 'a').map((r) => r.key),
      ['Alt', 'Alt', 'Shift', 'Control', 'Shift', 'b'], 'of those keys only the modifiers and b reach the page');

    await pressKeys(suite.display, 'q');
    await answered(program, 'exit', 1);
    await waitForRelease(program, examWindow);
    await keys.focus();
    await waitUntil(async () => {
      await pressKeys(suite.display, 'c');
      return keys.keys().includes('c');
    }, { what: 'the recorder to get keys again', context: windowContext(suite.display, undefined, program) });
    await pressKeys(suite.display, 'Escape', 'F5', 'd');
    await waitUntil(() => keys.keys().includes('d'), { what: 'the recorder to get "d"', context: windowContext(suite.display, undefined, program) });

    const recorded = keys.keys();
    assert.deepEqual(recorded.slice(0, recorded.indexOf('c')).filter((key) => key !== 'a'), [],
      'during the exam the recorder got nothing but the a pressed before the hold');
    assert.deepEqual(recorded.slice(recorded.lastIndexOf('c') + 1), ['Escape', 'F5', 'd']);
  });

  it('makes Alt+F4 the window\'s close request, also after leaving and entering again', async (t) => {
    const { program, examWindow } = await startInExam(t);
    const keys = await startRecorder(t);
    const held = await waitForHold(program, keys);
    await pressKeys(suite.display, 'q');
    await answered(program, 'exit', 1);
    await waitForRelease(program, examWindow);
    await pressKeys(suite.display, 'e');
    await answered(program, 'enter', 2);

    await waitForHold(program, keys, held);
    await pressKeys(suite.display, 'alt+F4');
    assert.deepEqual(await program.waitForExit(), { code: 0, signal: null });
    const lines = program.stderrLines();
    assert.ok(lines.includes(CLOSE_LINE), 'the exam\'s own close request handler ran\n' + program.describe());
    assert.deepEqual(lines.filter((line) => line.startsWith('[keyboard]')), []);
  });

  for (const hide of ['windowminimize', 'windowunmap']) {
    it(`puts the window back after another program's ${hide} and keeps the keys from then on`, async (t) => {
      const { program, examWindow } = await startInExam(t);
      const keys = await startRecorder(t);
      const held = await waitForHold(program, keys);
      const spy = await watchWindowEvents(suite.display, examWindow);
      t.after(() => spy.stop());

      await run('xdotool', [hide, String(examWindow)], { env: suite.display.env });
      await waitUntil(async () => spy.events().some((event) => event.name === 'UnmapNotify') && showsAsExam(examWindow),
        { what: 'the window to be hidden and back in the exam\'s place', timeout: LOCK_BACK_MS,
          context: windowContext(suite.display, examWindow, program) });

      const heldAgain = await waitForHold(program, keys, held);
      await pressKeys(suite.display, 'Escape', 'F5', 'b');
      const seen = await pageKeysUpTo(program, 'b', heldAgain);
      assert.deepEqual(seen.filter((r) => r.seq > heldAgain && r.key !== 'a').map((r) => r.key), ['b'], 'the page got the letter only');
      assert.deepEqual(keys.keys().filter((key) => key !== 'a'), [], 'the recorder got none of the keys');
      assert.equal(await tryKeyboardGrab(suite.display), 'AlreadyGrabbed', 'another program cannot take the keyboard');
    });
  }

  it('reports the keys as not held while another program holds the keyboard at the entry, and holds them once it lets go', async (t) => {
    const other = await holdKeyboard(suite.display);
    t.after(() => other.stop());
    assert.equal(other.status, 'GrabSuccess');
    suite.site.reset();
    const page = examPage(suite);
    const server = heartbeatEndpoint(suite);
    const program = suite.start();
    t.after(() => program.stop());
    await page.ready(program);

    // The heartbeat takes a session of the exam server's form only.
    const entry = { req: { session_id: '0f8e2a64-7c1d-4b3e-9a55-d2c6e1f0ab37', session_token: 'AbCdEfGhIjKlMnOpQrStUvWxYz0123456789' } };
    assert.deepEqual(await page.invoke(program, 'enter_exam_mode', entry), { ok: true, value: null });
    const beat = await server.waitFor(program, (b) => !b.payload.exiting, 'a beat during the exam');
    assert.equal(beat.payload.mode, 'exam');
    assert.equal(beat.payload.hookOk, false, 'the keys were not held when the exam began');
    assert.equal(await tryKeyboardGrab(suite.display), 'AlreadyGrabbed', 'the other program still holds the keyboard');

    await other.stop();
    await waitUntil(async () => (await tryKeyboardGrab(suite.display)) === 'AlreadyGrabbed',
      { what: 'the exam window to hold the keyboard', timeout: LOCK_BACK_MS, context: windowContext(suite.display, undefined, program) });
    assert.deepEqual(program.stderrLines().filter((line) => line.startsWith('[keyboard]')), []);
  });
});

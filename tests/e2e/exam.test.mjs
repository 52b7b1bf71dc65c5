// An exam seen from outside: the page on the exam site enters it, the window becomes a kiosk and
// the desktop's panel goes away; every way out (the command, a close request, a request to end
// the program) gives the desktop back, and the page gets the command's answers as the exam
// session gives them.
import assert from 'node:assert/strict';
import { after, afterEach, describe, it } from 'node:test';

import { examPage, heartbeatEndpoint } from './exam_page.mjs';
import {
  findWindow,
  frameExtents,
  hex,
  pressKeys,
  run,
  startDock,
  startForbiddenProcess,
  waitForActive,
  waitUntil,
  watchWindowEvents,
  windowColour,
  windowContext,
  windowGeometry,
  windowProperties,
  wmStates,
} from './harness.mjs';
import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();
const SCREEN = { width: 1280, height: 800 };
const LATEST_VERSION = '/api/vovodive/latest-version/' + suite.config.platform;

const SESSION_ID = '0f8e2a64-7c1d-4b3e-9a55-d2c6e1f0ab37';
const OTHER_SESSION_ID = '11111111-2222-3333-4444-555555555555';
const TOKEN = 'AbCdEfGhIjKlMnOpQrStUvWxYz0123456789';
const PAYLOAD_KEYS = ['sessionId', 'mode', 'binaryHash', 'version', 'platform', 'scannerOk', 'lastScanAt',
  'unreadableProcesses', 'hookOk', 'displays', 'exiting'];

const entered = (id) => '[lockdown] mode EXAM activé pour session ' + id;
const left = (id) => '[lockdown] mode POST_EXAM activé pour session ' + id;
const CLOSE_LINE = '[lockdown] Alt+F4 en mode EXAM — relâche le verrou OS et autorise la sortie';
const QUIT_LINE = '[lockdown] Cmd+Q en mode EXAM — relâche kiosk et autorise la sortie';
const OK = { ok: true, value: null };
const refused = (error) => ({ ok: false, error });
const enterArgs = (session_id, session_token) => ({ req: session_token ? { session_id, session_token } : { session_id } });
const exitArgs = (session_id) => ({ req: { session_id } });
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const exactly = (line) => new RegExp('^' + escape(line) + '$');
// The exit beat to a server that never answers: the request's own 2 s time-out and the beat's 2 s
// timer run out together, and the one that the run time sees first names the outcome.
const HUNG_EXIT_BEAT = /^\[native-heartbeat\] battement de sortie(: timeout| échoué: send: Operation timed out after \d+ milliseconds\b.*)$/;

const UPDATE_PAGE_COLOUR = '#0B1020';

// The window's X state that the kiosk changes.
async function windowLook(id) {
  const properties = await windowProperties(suite.display, id);
  const geometry = await windowGeometry(suite.display, id);
  // GTK's Motif hints: flags, functions, decorations, ...; decorations 0 asks for no frame.
  const motif = (properties._MOTIF_WM_HINTS ?? '').split(',').map((value) => Number(value.trim()));
  return {
    states: wmStates(properties),
    frame: frameExtents(properties),
    motifDecorations: motif.length >= 3 ? motif[2] : undefined,
    ...geometry,
  };
}

// The sizes that the X server reports for the window from now on, as they change.
async function watchSizes(id) {
  const spy = await watchWindowEvents(suite.display, id);
  return {
    seen: () => spy.events().filter((event) => event.name === 'ConfigureNotify').map((event) => {
      const [, width, height] = event.text.match(/width (\d+), height (\d+)/);
      return { width: Number(width), height: Number(height) };
    }),
    stop: spy.stop,
  };
}

const KIOSK_STATES = ['_NET_WM_STATE_FULLSCREEN', '_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR'];
const isKiosk = (look) => KIOSK_STATES.every((state) => look.states.includes(state)) &&
  look.width === SCREEN.width && look.height === SCREEN.height && look.x === 0 && look.y === 0;

async function waitForKiosk(program, id) {
  return waitUntil(async () => {
    const look = await windowLook(id);
    return isKiosk(look) ? look : false;
  }, { what: 'the window to become a kiosk', context: windowContext(suite.display, id, program) });
}

// Given back: framed, at 720x540, with no state of the kiosk left, and centred: the window's
// middle is the screen's, give or take the window manager's frame, which the centring does not
// count. A window manager may write the states after it has framed and sized the window.
const isCentred = (look) => {
  const { left: l, right: r, top: t, bottom: b } = look.frame;
  const offX = Math.abs(look.x + look.width / 2 - SCREEN.width / 2);
  const offY = Math.abs(look.y + look.height / 2 - SCREEN.height / 2);
  return offX <= l + r && offY <= t + b;
};
const isReleased = (look) => look.frame?.top > 0 && look.width === 720 && look.height === 540 &&
  !look.states.some((state) => KIOSK_STATES.includes(state)) && isCentred(look);

// The heartbeat's first line after `from`: the mute net's own lines may come in between.
const nextBeatLine = (lines, from) => lines.slice(from + 1).find((line) => line.startsWith('[native-heartbeat]'));

// An exam that a request to end the program ended, once the program is gone: its line, then the
// exit beat's own line (matching `exitBeat`); no other exit found the exam still running, since it was over before the
// program ended; the last beat is the exam's own, sent before the exam ended; the panel is back.
async function checkExamEndedBy(endLine, exitBeat, { program, server, dock }) {
  const lines = program.stderrLines();
  const endAt = lines.indexOf(endLine);
  assert.ok(endAt >= 0, program.describe());
  assert.match(nextBeatLine(lines, endAt) ?? '(none)', exitBeat);
  assert.deepEqual(lines.filter((line) => line.startsWith('[lockdown]') && / en mode EXAM /.test(line)), [endLine]);
  const last = server.beats().filter((b) => b.payload.exiting);
  assert.equal(last.length, 1, JSON.stringify(server.beats()));
  checkBeat(last[0], { mode: 'exam', exiting: true });
  await waitUntil(() => dock.mapped(), { what: 'the panel to be shown again' });
}

// What a test started, stopped when it ends: one program window on the display at a time.
const running = [];
afterEach(() => Promise.all(running.splice(0).map((started) => started.stop())));

// The program on the exam page, with a panel on the desktop and the heartbeat endpoint.
async function startExam({ heartbeat = {}, withDock = true } = {}) {
  suite.site.reset();
  const page = examPage(suite);
  const server = heartbeatEndpoint(suite, heartbeat);
  const dock = withDock ? await startDock(suite.display) : undefined;
  const program = suite.start();
  running.push(program, ...(dock ? [dock] : []));
  await page.ready(program);
  const id = await findWindow(suite.display, undefined, { program });
  return { page, server, dock, program, id };
}

function checkBeat(beat, { mode, exiting }) {
  assert.equal(beat.token, TOKEN);
  assert.equal(beat.type, 'application/json');
  assert.deepEqual(Object.keys(beat.payload), PAYLOAD_KEYS);
  assert.equal(beat.payload.sessionId, SESSION_ID);
  assert.equal(beat.payload.mode, mode);
  assert.equal(beat.payload.exiting, exiting);
  // The keyboard hook's state as the entry recorded it: it runs.
  assert.equal(beat.payload.hookOk, true);
  assert.equal(beat.payload.displays, 1);
}

describe('an exam', () => {
  it('locks the window and hides the panel; closing the window then ends the exam on the way out', async () => {
    const { page, server, dock, program, id } = await startExam();
    assert.equal(await dock.mapped(), true);

    assert.deepEqual(await page.invoke(program, 'enter_exam_mode', enterArgs(SESSION_ID, TOKEN)), OK);
    await program.waitForLine(new RegExp('^' + escape(entered(SESSION_ID)) + '$'));
    const look = await waitForKiosk(program, id);
    assert.equal(look.motifDecorations, 0, 'decorations still asked for');
    await waitUntil(async () => !(await dock.mapped()), { what: 'the panel to be hidden' });

    // The heartbeat armed by the entry beats at once.
    checkBeat(await server.waitFor(program, (b) => !b.payload.exiting, 'a beat during the exam'), { mode: 'exam', exiting: false });

    // A close request, as the window manager sends it for Alt+F4 or a click on the close button.
    await run('wmctrl', ['-i', '-c', hex(id)], { env: suite.display.env });
    assert.deepEqual(await program.waitForExit(), { code: 0, signal: null });
    await checkExamEndedBy(CLOSE_LINE, exactly('[native-heartbeat] battement de sortie: HTTP 204'), { program, server, dock });
  });

  it('asked to end during the exam, it tries a last beat for at most two seconds, gives the desktop back and ends', async () => {
    // An exam server that takes the beats and never answers.
    const { page, server, dock, program } = await startExam({ heartbeat: { answer: false } });
    assert.deepEqual(await page.invoke(program, 'enter_exam_mode', enterArgs(SESSION_ID, TOKEN)), OK);
    await waitUntil(async () => !(await dock.mapped()), { what: 'the panel to be hidden' });
    await server.waitFor(program, (b) => !b.payload.exiting, 'a beat during the exam');

    program.child.kill('SIGTERM');
    assert.deepEqual(await program.waitForExit(), { code: 143, signal: null });
    await checkExamEndedBy(QUIT_LINE, HUNG_EXIT_BEAT, { program, server, dock });
  });

  it('keeps the window full screen while the exam runs, gives it back decorated at 720x540 and centred 750 ms after the exit, and starts again', async () => {
    const { page, dock, program, id } = await startExam();
    assert.deepEqual(await page.invoke(program, 'enter_exam_mode', enterArgs(SESSION_ID)), OK);
    await waitForKiosk(program, id);

    // Another program takes the window out of full screen: it goes straight back. The sizes
    // come from the events themselves, so a quick return is not missed.
    const sizes = await watchSizes(id);
    try {
      await run('wmctrl', ['-i', '-r', hex(id), '-b', 'remove,fullscreen'], { env: suite.display.env });
      const full = (size) => size.width === SCREEN.width && size.height === SCREEN.height;
      await waitUntil(() => {
        const seen = sizes.seen();
        const out = seen.findIndex((size) => !full(size));
        return out >= 0 && seen.slice(out + 1).some(full);
      }, { what: 'the window to leave full screen and come back', context: () => JSON.stringify(sizes.seen()) });
    } finally {
      sizes.stop();
    }
    await waitForKiosk(program, id);

    // The exit may name another session than the entry.
    const asked = Date.now();
    assert.deepEqual(await page.invoke(program, 'exit_exam_mode', exitArgs(OTHER_SESSION_ID)), OK);
    await program.waitForLine(new RegExp('^' + escape(left(OTHER_SESSION_ID)) + '$'));
    await waitUntil(() => dock.mapped(), { what: 'the panel to be shown again' });

    const released = await waitUntil(async () => {
      const look = await windowLook(id);
      return isReleased(look) ? look : false;
    }, { what: 'the window to be given back decorated at 720x540 and centred', context: windowContext(suite.display, id, program) });
    assert.ok(Date.now() - asked >= 750, 'given back ' + (Date.now() - asked) + ' ms after the exit was asked');
    assert.deepEqual(released.states.filter((state) => KIOSK_STATES.includes(state)), []);
    assert.ok(isCentred(released), JSON.stringify(released));

    // A new exam from post_exam, and its exit.
    assert.deepEqual(await page.invoke(program, 'enter_exam_mode', enterArgs(SESSION_ID)), OK);
    await waitForKiosk(program, id);
    await waitUntil(async () => !(await dock.mapped()), { what: 'the panel to be hidden again' });
    assert.deepEqual(await page.invoke(program, 'exit_exam_mode', exitArgs(SESSION_ID)), OK);
    assert.equal(program.stderrLines().filter((line) => line === entered(SESSION_ID)).length, 2);
    await waitUntil(() => dock.mapped(), { what: 'the panel to be shown again' });
  });
});

describe('outside an exam', () => {
  // Nothing of the exam's release runs: no line, no last beat, the panel never touched.
  const ways = [
    {
      name: 'Alt+F4 before any exam closes the window through the window manager',
      exam: false,
      // The window manager closes the window that it holds active.
      end: async (program, id) => {
        await waitForActive(suite.display, id, program);
        await pressKeys(suite.display, 'alt+F4');
      },
      outcome: { code: 0, signal: null },
    },
    {
      name: 'a request to end after the exam ends the program',
      exam: true,
      end: (program) => program.child.kill('SIGTERM'),
      outcome: { code: 143, signal: null },
    },
  ];
  for (const { name, exam, end, outcome } of ways) {
    it(name, async () => {
      const { page, server, dock, program, id } = await startExam();
      if (exam) {
        assert.deepEqual(await page.invoke(program, 'enter_exam_mode', enterArgs(SESSION_ID, TOKEN)), OK);
        assert.deepEqual(await page.invoke(program, 'exit_exam_mode', exitArgs(SESSION_ID)), OK);
        await waitUntil(() => dock.mapped(), { what: 'the panel to be shown again' });
      }
      await end(program, id);
      assert.deepEqual(await program.waitForExit(), outcome);
      assert.deepEqual(program.stderrLines().filter((line) => / en mode EXAM |battement de sortie/.test(line)), []);
      assert.deepEqual(server.beats().filter((b) => b.payload.exiting), []);
      assert.equal(await dock.mapped(), true);
    });
  }
});

describe('the exam commands', () => {
  it('answer by the mode, refuse blank session ids and start again from post_exam', async () => {
    const { page, program } = await startExam({ withDock: false });
    const blanks = ['', ' ', '\t', '\r\n', '\u3000', '\u00a0', '\u2028\u2029', '\u0085', ' \u205f\u3000\t'];
    // An id with white space around it is taken and logged as it came.
    const spaced = ' ' + SESSION_ID + '\u3000';
    const rows = [
      ['exit in setup', 'exit_exam_mode', exitArgs(SESSION_ID), refused('not_in_exam')],
      ['blank exit in setup', 'exit_exam_mode', exitArgs(' \t\n'), refused('session_id_required')],
      ...blanks.map((blank) => ['blank entry ' + JSON.stringify(blank), 'enter_exam_mode', enterArgs(blank), refused('session_id_required')]),
      ['entry', 'enter_exam_mode', enterArgs(spaced), OK],
      ['second entry', 'enter_exam_mode', enterArgs(SESSION_ID), refused('already_in_exam')],
      ['blank entry in exam', 'enter_exam_mode', enterArgs('\u3000'), refused('session_id_required')],
      ['blank exit in exam', 'exit_exam_mode', exitArgs('\u2028'), refused('session_id_required')],
      ['exit for another session', 'exit_exam_mode', exitArgs(OTHER_SESSION_ID), OK],
      ['exit in post_exam', 'exit_exam_mode', exitArgs(SESSION_ID), OK],
      // A token that the heartbeat refuses does not stop the entry.
      ['entry from post_exam', 'enter_exam_mode', enterArgs(SESSION_ID, 'not-a-token'), OK],
      ['exit', 'exit_exam_mode', exitArgs(SESSION_ID), OK],
    ];
    for (const [name, command, args, expected] of rows) {
      assert.deepEqual(await page.invoke(program, command, args), expected, name);
    }
    await program.waitForLine(new RegExp('^' + escape(left(SESSION_ID)) + '$'));
    assert.deepEqual(program.stderrLines().filter((line) => / mode (POST_)?EXAM activé /.test(line)),
      [entered(spaced), left(OTHER_SESSION_ID), entered(SESSION_ID), left(SESSION_ID)]);
    assert.deepEqual(program.stderrLines().filter((line) => line.includes('battement natif')),
      ['[lockdown] battement natif non armé: invalid_session_token']);
  });

  it('refuse every entry once the exam site requires a newer version', async () => {
    suite.site.reset();
    // The update page links to the site's download page, where the exam page waits.
    const page = examPage(suite, { path: '/download' });
    suite.site.setRoot('<!doctype html><meta charset="utf-8"><title>Examen</title><p>Examen</p>');
    suite.site.route(LATEST_VERSION, { status: 200, type: 'application/json', body: '{"latest":"9.1.0","minSupported":"9.0.0"}' });
    const server = heartbeatEndpoint(suite);
    const program = suite.start();
    running.push(program);
    await program.waitForLine(/^\[updater\] version bloquée: /);
    const id = await findWindow(suite.display, undefined, { program });
    await waitUntil(async () => (await windowColour(suite.display, id)) === UPDATE_PAGE_COLOUR, {
      what: 'the window to show the update page',
      context: windowContext(suite.display, id, program),
    });
    // The update page's only link, followed from the keyboard of the window that is active.
    await waitForActive(suite.display, id, program);
    await pressKeys(suite.display, 'Tab', 'Return');
    await page.ready(program);

    const rows = [
      ['entry', 'enter_exam_mode', enterArgs(SESSION_ID, TOKEN), refused('update_required')],
      ['blank entry', 'enter_exam_mode', enterArgs('\u3000'), refused('update_required')],
      ['exit', 'exit_exam_mode', exitArgs(SESSION_ID), refused('not_in_exam')],
    ];
    for (const [name, command, args, expected] of rows) {
      assert.deepEqual(await page.invoke(program, command, args), expected, name);
    }
    assert.ok(!isKiosk(await windowLook(id)));
    assert.deepEqual(program.stderrLines().filter((line) => / mode (POST_)?EXAM activé /.test(line)), []);
    assert.deepEqual(server.beats(), []);
  });
});

describe('the environment check of an entry', () => {
  let forbidden;
  after(() => forbidden?.stop());

  it('reports a forbidden application that is still open afresh', async () => {
    const { page, program } = await startExam({ withDock: false });
    forbidden = startForbiddenProcess();
    const reported = () => page.events('vovodive://forbidden-process');
    await page.waitForEvent(program, 'vovodive://forbidden-process');
    // Seen once, the scanner keeps quiet about it until an entry asks it to report again.
    assert.deepEqual(await page.invoke(program, 'enter_exam_mode', enterArgs(SESSION_ID)), OK);
    await waitUntil(() => reported().length >= 2, { what: 'the forbidden application to be reported again', context: program.describe });
    assert.deepEqual(reported(), [{ process: 'zoom' }, { process: 'zoom' }]);
  });
});

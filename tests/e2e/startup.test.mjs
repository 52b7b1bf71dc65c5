// Start-up and the exam window, seen from outside: the X window, the pages it loads, the requests
// it makes, its child processes' environment, the fatal start-up paths and the signals that end it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';

import {
  descendantPids,
  findWindow,
  frameExtents,
  INJECTION_VARIABLES,
  processName,
  readEnviron,
  run,
  sizeHints,
  waitUntil,
  watchManagedWindows,
  windowGeometry,
  windowProperties,
  windowsTitled,
  WINDOW_TITLE,
} from './harness.mjs';
import { useExamSuite } from './suite.mjs';

const USER_AGENT =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 QuorvexalVovodive/1.3.0';
const PURGE_PREFIX = "[lockdown] purge env var d'injection: ";
const WINDOW_SIZE = { width: 960, height: 640 };

const suite = useExamSuite();
const { config } = suite;

describe('a normal start', () => {
  let program;
  let windowId;
  // The start page reports what it saw, then navigates by itself to a second document.
  const documentReport = (doc) => (r) => r.kind === 'document' && r.doc === doc;
  const frameReport = (doc) => (r) => r.kind === 'frame' && r.doc === doc;

  before(async () => {
    suite.site.reset();
    suite.site.setRoot({ file: 'traces.html' });
    program = suite.start();
    windowId = await findWindow(suite.display, WINDOW_TITLE, { program });
  });
  after(() => program?.stop());

  it('opens one decorated window of 960x640 that the user cannot resize', async () => {
    assert.deepEqual(await windowsTitled(suite.display, WINDOW_TITLE), [windowId]);
    const geometry = await windowGeometry(suite.display, windowId);
    assert.deepEqual({ width: geometry.width, height: geometry.height }, WINDOW_SIZE);

    // The window manager publishes its frame and its allowed actions once it manages the window.
    const properties = await waitUntil(async () => {
      const p = await windowProperties(suite.display, windowId);
      return p._NET_FRAME_EXTENTS && p._NET_WM_ALLOWED_ACTIONS !== undefined ? p : false;
    }, { what: 'the window manager to take the window on', context: program.describe });
    assert.ok(frameExtents(properties).top > 0, 'no title bar: ' + properties._NET_FRAME_EXTENTS);
    assert.deepEqual(sizeHints(properties), { min: WINDOW_SIZE, max: WINDOW_SIZE });
    assert.doesNotMatch(properties._NET_WM_ALLOWED_ACTIONS, /_NET_WM_ACTION_RESIZE\b/);

    // A resize request, then a move that waits until it is carried out: the window manager handles
    // both in order, so the size is final once the window has moved.
    const env = suite.display.env;
    await run('xdotool', ['windowsize', String(windowId), '1200', '760'], { env });
    await run('xdotool', ['windowmove', '--sync', String(windowId), String(geometry.x + 40), String(geometry.y + 30)], { env });
    const moved = await windowGeometry(suite.display, windowId);
    assert.notDeepEqual({ x: moved.x, y: moved.y }, { x: geometry.x, y: geometry.y });
    assert.deepEqual({ width: moved.width, height: moved.height }, WINDOW_SIZE);
  });

  it('announces its user agent to the page and in every request of the web view', async () => {
    const first = await suite.waitForReport(program, documentReport('1'));
    assert.equal(first.userAgent, USER_AGENT);
    // The program's own calls to the exam server's API carry no header of their own.
    const fromProgram = suite.site.requests().filter((r) => r.host === config.productHost && !r.path.startsWith('/api/'));
    assert.ok(fromProgram.some((r) => r.path === '/'), 'the start page was never requested');
    for (const request of fromProgram) {
      assert.equal(request.headers['user-agent'], USER_AGENT, request.method + ' ' + request.path);
    }
  });

  it('runs the shell scripts in every new document before its own scripts, and in no frame', async () => {
    const expected = {
      offlineBanner: true,
      global: { version: '1.3.0', platform: config.platform, isVovodive: true },
      globalFrozen: true,
      fetchPatch: true,
      webkitGuard: true,
      initTrace: [0, 1, 2, 3],
    };
    const none = {
      offlineBanner: null,
      global: null,
      globalFrozen: null,
      fetchPatch: null,
      webkitGuard: null,
      initTrace: null,
      bridge: 'undefined',
    };
    for (const doc of ['1', '2']) {
      const { traces } = await suite.waitForReport(program, documentReport(doc));
      const { bridge, ...shellTraces } = traces;
      assert.deepEqual(shellTraces, expected, 'document ' + doc);
      const frame = await suite.waitForReport(program, frameReport(doc));
      assert.deepEqual(frame.traces, none, 'the frame of document ' + doc);
    }

    // The test probe runs after the shell's scripts in the second document and finds them there.
    const probe = await suite.waitForReport(program, (r) => r.tag === 'second-document' && r.kind === 'probe');
    assert.deepEqual(probe.errors, []);
    assert.deepEqual(probe.reads.map((read) => read.value), [USER_AGENT, [0, 1, 2, 3], 'Traces']);
  });

  it('writes no purge line when no injection variable is set', () => {
    assert.deepEqual(program.stderrLines().filter((line) => line.startsWith(PURGE_PREFIX)), []);
  });
});

describe('library-injection variables', () => {
  it('are purged in a fixed order, also when empty, and none reaches the web processes', async () => {
    const injected = {
      DYLD_INSERT_LIBRARIES: '/nonexistent/insert.dylib',
      DYLD_LIBRARY_PATH: '/nonexistent/lib',
      DYLD_FRAMEWORK_PATH: '/nonexistent/frameworks',
      DYLD_FALLBACK_LIBRARY_PATH: '/nonexistent/fallback-lib',
      DYLD_FALLBACK_FRAMEWORK_PATH: '/nonexistent/fallback-frameworks',
      LD_PRELOAD: '',
      LD_LIBRARY_PATH: '/nonexistent-dir',
    };
    suite.site.reset();
    suite.site.setRoot({ file: 'traces.html' });
    const program = suite.start({ extraEnv: injected });
    try {
      // A loaded page means that the web and network processes exist.
      await suite.waitForReport(program, (r) => r.kind === 'document');
      const purged = program.stderrLines().filter((line) => line.startsWith(PURGE_PREFIX));
      assert.deepEqual(purged, INJECTION_VARIABLES.map((name) => PURGE_PREFIX + name));

      const descendants = descendantPids(program.pid);
      assert.ok(descendants.length >= 2, 'expected the web and network processes, found ' + descendants.map(processName));
      for (const pid of descendants) {
        const leaked = INJECTION_VARIABLES.filter((name) => name in readEnviron(pid));
        assert.deepEqual(leaked, [], processName(pid) + ' (pid ' + pid + ')');
      }
    } finally {
      await program.stop();
    }
  });
});

describe('fatal start-up errors', () => {
  const cases = [
    {
      name: 'a start URL that does not parse',
      bin: config.binBadStartUrl,
      line: /^thread 'main' panicked: .*Failed to setup app: URL invalide: \S/,
    },
    { name: 'an application context that cannot be built', bin: config.binBadContext },
  ];
  for (const { name, bin, line } of cases) {
    it('end with exit code 101 and no window: ' + name, async () => {
      const windows = await watchManagedWindows(suite.display);
      const program = suite.start({ bin });
      let outcome;
      try {
        outcome = await program.waitForExit();
      } finally {
        await windows.stop();
      }
      assert.deepEqual(outcome, { code: 101, signal: null }, program.describe());
      if (line) assert.ok(program.stderrLines().some((l) => line.test(l)), program.describe());
      assert.deepEqual(windows.added(), [], 'a window was managed during the run');
      assert.deepEqual(await windowsTitled(suite.display, WINDOW_TITLE), []);
    });
  }
});

describe('signals that ask the program to end', () => {
  const SIGHUP = 1;
  const SIGTERM = 15;
  // The process's signal masks in /proc: signal n is bit n - 1.
  const handled = (pid, mask, signal) => {
    const line = readFileSync('/proc/' + pid + '/status', 'utf8').match(new RegExp('^' + mask + ':\\s*([0-9a-f]+)$', 'm'));
    return ((BigInt('0x' + line[1]) >> BigInt(signal - 1)) & 1n) === 1n;
  };
  const cases = [
    { name: 'started as usual, a hangup ends it', ignored: false, end: 'SIGHUP', code: 129 },
    // nohup starts it with the hangup ignored: it must stay so, and a request to end still works.
    { name: 'started under nohup, a hangup is ignored', bin: 'nohup', ignored: true, end: 'SIGTERM', code: 143 },
  ];
  for (const { name, bin, ignored, end, code } of cases) {
    it(name, async () => {
      suite.site.reset();
      const program = suite.start(bin ? { bin, args: [config.bin] } : {});
      try {
        await findWindow(suite.display, WINDOW_TITLE, { program });
        assert.equal(handled(program.pid, 'SigIgn', SIGHUP), ignored, program.describe());
        assert.equal(handled(program.pid, 'SigCgt', SIGHUP), !ignored, program.describe());
        assert.equal(handled(program.pid, 'SigCgt', SIGTERM), true, program.describe());
        // An ignored signal is dropped as it is sent, before the next one.
        process.kill(program.pid, 'SIGHUP');
        if (end !== 'SIGHUP') process.kill(program.pid, end);
        assert.deepEqual(await program.waitForExit(), { code, signal: null }, program.describe());
      } finally {
        await program.stop();
      }
    });
  }
});

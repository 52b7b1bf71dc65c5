// Runs the program from outside: a private X display with a window manager, the program as a child
// process with its output collected, and the X and /proc readings that the tests assert on.
// Every wait is on a condition, with a generous time-out and a message that says what was awaited.
import { execFile, spawn } from 'node:child_process';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const TIMEOUT_MS = 60_000;
const STOP_GRACE_MS = 10_000;
const POLL_MS = 100;

export const INJECTION_VARIABLES = [
  'DYLD_INSERT_LIBRARIES',
  'DYLD_LIBRARY_PATH',
  'DYLD_FRAMEWORK_PATH',
  'DYLD_FALLBACK_LIBRARY_PATH',
  'DYLD_FALLBACK_FRAMEWORK_PATH',
  'LD_PRELOAD',
  'LD_LIBRARY_PATH',
];

export const WINDOW_TITLE = 'Quorvexal Examen';
export const SITE_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), 'site');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// `promise`'s value, or undefined once `ms` have passed; the timer never outlives the race.
async function within(promise, ms) {
  let timer;
  const expired = new Promise((resolve) => {
    timer = setTimeout(resolve, ms);
  });
  try {
    return await Promise.race([promise, expired]);
  } finally {
    clearTimeout(timer);
  }
}

// An error that ends a wait at once, where waiting longer cannot help.
export function hopeless(message) {
  return Object.assign(new Error(message), { hopeless: true });
}

// What `context` (sync or async) tells of the moment a wait ended, for its message: a context that
// fails says so rather than hiding the wait's own error.
async function contextOf(context) {
  if (!context) return '';
  try {
    return '\n' + (await context());
  } catch (error) {
    return '\n(the context could not be read: ' + error.message + ')';
  }
}

// Polls `check` until it returns a value other than undefined/false; that value is the result.
// An error thrown by `check` counts as "not yet", unless it is hopeless(). A wait that ends
// without the value says what it saw: the last error, and what `context` tells at that moment.
export async function waitUntil(check, { what, timeout = TIMEOUT_MS, context } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value !== undefined && value !== false) return value;
    } catch (error) {
      if (error.hopeless) throw new Error('gave up waiting for ' + what + ': ' + error.message + (await contextOf(context)));
      lastError = error;
    }
    if (Date.now() >= deadline) {
      const cause = lastError ? '\nlast error: ' + lastError.message : '';
      throw new Error('timed out after ' + timeout / 1000 + ' s waiting for ' + what + cause + (await contextOf(context)));
    }
    await sleep(POLL_MS);
  }
}

// The test build's settings, from the environment that CTest sets.
export function e2eConfig() {
  const required = (name) => {
    const value = process.env[name];
    if (!value) throw new Error('environment variable ' + name + ' is not set (run the test through ctest)');
    return value;
  };
  const httpsPort = Number(required('VOVODIVE_HTTPS_PORT'));
  const productHost = required('VOVODIVE_PRODUCT_HOST');
  return {
    bin: required('VOVODIVE_BIN'),
    binBadStartUrl: required('VOVODIVE_BIN_BAD_START_URL'),
    binBadContext: required('VOVODIVE_BIN_BAD_CONTEXT'),
    pki: required('VOVODIVE_TEST_PKI'),
    productHost,
    siblingHost: process.env.VOVODIVE_SIBLING_HOST,
    makerDomain: process.env.VOVODIVE_MAKER_DOMAIN,
    makerAppHost: process.env.VOVODIVE_MAKER_APP_HOST,
    httpsPort,
    devPort: Number(required('VOVODIVE_DEV_SERVER_PORT')),
    plainPort: Number(required('VOVODIVE_PLAIN_HTTP_PORT')),
    platform: required('VOVODIVE_PLATFORM'),
    sourceDir: process.env.VOVODIVE_SOURCE_DIR,
    productOrigin: 'https://' + productHost + ':' + httpsPort,
    dockWindow: process.env.VOVODIVE_DOCK_WINDOW,
    keyboardGrabber: process.env.VOVODIVE_KEYBOARD_GRABBER,
  };
}

// The address of a page of the site with probe instructions (see probe.js) in its fragment.
// The report address defaults to the product origin's /__report.
export function probeUrl(url, plan, config = e2eConfig()) {
  const full = { report: config.productOrigin + '/__report', ...plan };
  return url + '#probe=' + encodeURIComponent(JSON.stringify(full));
}

export function run(file, args, { env, timeout = TIMEOUT_MS } = {}) {
  return new Promise((resolve, reject) => {
    execFile(file, args, { env, timeout, maxBuffer: 16 << 20 }, (error, stdout, stderr) => {
      if (error) reject(new Error(file + ' ' + args.join(' ') + ' failed: ' + error.message + '\n' + stderr));
      else resolve(stdout);
    });
  });
}

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else {
      child.once('exit', (code, signal) => resolve({ code, signal }));
      child.once('error', (error) => resolve({ code: null, signal: null, error }));
    }
  });
}

// SIGTERM, then SIGKILL after a grace period to whatever is left of the child's process group.
async function terminate(child, grace = STOP_GRACE_MS) {
  const done = exited(child);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  const outcome = await within(done, grace);
  killGroup(child.pid);
  return outcome ?? done;
}

function killGroup(pid) {
  try {
    process.kill(-pid, 'SIGKILL');
  } catch {
    // the group is empty
  }
}

// ---- the X display -----------------------------------------------------------------------------

// A display server started with `-displayfd 3`: resolves with its display name once it listens.
async function startServer(name, command, args) {
  const server = spawn(command, [...args, '-displayfd', '3'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    detached: true,
  });
  const errors = [];
  server.stderr.on('data', (chunk) => errors.push(chunk.toString()));
  let number = '';
  server.stdio[3].on('data', (chunk) => {
    number += chunk.toString();
  });
  const tail = () => name + ' said:\n' + errors.join('').split('\n').slice(-15).join('\n');
  try {
    await waitUntil(() => {
      if (server.exitCode !== null) throw hopeless(name + ' exited with code ' + server.exitCode);
      return number.includes('\n');
    }, { what: name + ' to report its display number', context: tail });
  } catch (error) {
    await terminate(server);
    throw error;
  }
  return { server, display: ':' + number.trim() };
}

// The window managers that the displays may get. Each runs with its defaults, without a session
// bus (GLib would launch one that outlives the test) or a settings daemon. CTest runs the kiosk's
// files under openbox, then once more under each other one (VOVODIVE_E2E_WINDOW_MANAGER).
const WINDOW_MANAGERS = {
  openbox: { command: ['openbox', '--sm-disable'] },
  metacity: { command: ['metacity', '--sm-disable'] },
};

// The window manager that this run's displays get: openbox unless VOVODIVE_E2E_WINDOW_MANAGER
// names another.
function windowManagerName() {
  const name = process.env.VOVODIVE_E2E_WINDOW_MANAGER || 'openbox';
  if (!WINDOW_MANAGERS[name]) throw new Error('no window manager known as ' + name);
  return name;
}

// The window manager managing the display of `server`; stop() ends both.
async function withWindowManager({ server, display }, extra = {}) {
  const env = { ...process.env, DISPLAY: display };
  // The tests' keys all come through XTEST. The first one makes the server switch its core
  // keyboard to that device and tell every client of a new keyboard, upon which a window manager
  // lets go of all its key bindings and takes them again: a key pressed meanwhile would miss
  // them (Alt+F4 would reach the focused window instead). The switch is made before the window
  // manager starts, so that its bindings stay in place from then on.
  await run('xdotool', ['key', 'shift'], { env });
  const name = windowManagerName();
  const [command, ...args] = WINDOW_MANAGERS[name].command;
  const manager = spawn(command, args, {
    env: { ...env, DBUS_SESSION_BUS_ADDRESS: 'disabled:', GSETTINGS_BACKEND: 'memory' },
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  const managerErrors = [];
  manager.stderr.on('data', (chunk) => managerErrors.push(chunk.toString()));
  const stop = async () => {
    await terminate(manager, 3000);
    await terminate(server, 3000);
    await extra.cleanup?.();
  };
  try {
    await waitUntil(async () => {
      if (manager.exitCode !== null) throw hopeless(name + ' exited with code ' + manager.exitCode);
      return (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env })).includes('window id');
    }, { what: name + ' to manage display ' + display, context: () => name + ' said:\n' + managerErrors.join('') });
  } catch (error) {
    await stop();
    throw error;
  }
  return {
    display,
    env,
    stop,
    screenshot: (file) => run('import', ['-window', 'root', file], { env }),
  };
}

// A private Xvfb display with the run's window manager managing it.
export async function startDisplay({ width = 1280, height = 800 } = {}) {
  const started = await startServer('Xvfb', 'Xvfb', ['-screen', '0', width + 'x' + height + 'x24', '-nolisten', 'tcp', '-noreset']);
  return withWindowManager(started);
}

// A private Xorg display on the dummy video driver, with the run's window manager: unlike Xvfb
// its outputs can be switched on and off while programs run, so the desktop can gain a second
// monitor. It starts with one monitor of `width` x `height` on the output DUMMY0;
// connectSecondMonitor() switches DUMMY1 on at 1024x768 to its right.
export async function startDummyDisplay({ width = 1280, height = 800 } = {}) {
  const folder = mkdtempSync(path.join(tmpdir(), 'vovodive-xorg-'));
  const config = path.join(folder, 'xorg.conf');
  writeFileSync(config, [
    'Section "ServerFlags"',
    '  Option "AutoAddDevices" "false"',
    '  Option "AutoAddGPU" "false"',
    '  Option "DontVTSwitch" "true"',
    'EndSection',
    'Section "Device"',
    '  Identifier "dummy"',
    '  Driver "dummy"',
    '  VideoRam 65536',
    'EndSection',
    'Section "Monitor"',
    '  Identifier "monitor"',
    '  HorizSync 5.0-1000.0',
    '  VertRefresh 5.0-200.0',
    'EndSection',
    'Section "Screen"',
    '  Identifier "screen"',
    '  Device "dummy"',
    '  Monitor "monitor"',
    '  DefaultDepth 24',
    '  SubSection "Display"',
    '    Depth 24',
    '    Modes "' + width + 'x' + height + '"',
    '    Virtual ' + (width + 1024) + ' ' + Math.max(height, 768),
    '  EndSubSection',
    'EndSection',
    '',
  ].join('\n'));
  mkdirSync(path.join(folder, 'conf.d'));
  const cleanup = () => rmSync(folder, { recursive: true, force: true });
  let started;
  try {
    started = await startServer('Xorg', 'Xorg', [
      '-config', config, '-configdir', path.join(folder, 'conf.d'), '-logfile', path.join(folder, 'Xorg.log'),
      '-noreset', '-nolisten', 'tcp', '-novtswitch', '-sharevts',
    ]);
  } catch (error) {
    cleanup();
    throw error;
  }
  const display = await withWindowManager(started, { cleanup });
  const xrandr = (args) => run('xrandr', args, { env: display.env });
  return {
    ...display,
    async connectSecondMonitor() {
      await xrandr(['--addmode', 'DUMMY1', '1024x768']);
      await xrandr(['--output', 'DUMMY1', '--mode', '1024x768', '--right-of', 'DUMMY0']);
    },
    // The monitors as the server lists them.
    monitorCount: async () => Number((await xrandr(['--listmonitors'])).match(/^Monitors: (\d+)/m)?.[1]),
  };
}

// ---- the program -------------------------------------------------------------------------------

// The environment of a program run: ours without DISPLAY and the injection variables, a private
// home, state and runtime folder (no state leaks between runs), no session bus (without an address, the
// X display would make GLib launch one that outlives the run), then `extraEnv` on top.
function programEnvironment(display, home, extraEnv) {
  const env = { ...process.env };
  for (const name of [...INJECTION_VARIABLES, 'DISPLAY', 'WAYLAND_DISPLAY']) delete env[name];
  const runtime = path.join(home, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  return {
    ...env,
    DISPLAY: display.display,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_STATE_HOME: path.join(home, '.local', 'state'),
    XDG_RUNTIME_DIR: runtime,
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    NO_AT_BRIDGE: '1',
    ...extraEnv,
  };
}

// Starts `bin` on `display`. Output lines are collected; VOVODIVE_E2E_VERBOSE=1 echoes them.
export function startProgram({ bin, display, extraEnv = {}, args = [] }) {
  if (!bin) throw new Error('startProgram: no program given');
  if (!display) throw new Error('startProgram: no display given');
  const home = mkdtempSync(path.join(tmpdir(), 'vovodive-e2e-'));
  const env = programEnvironment(display, home, extraEnv);
  const child = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  const stderr = [];
  const stdout = [];
  let spawnError;
  child.on('error', (error) => {
    spawnError = error;
  });
  const verbose = process.env.VOVODIVE_E2E_VERBOSE === '1';
  const collect = (stream, lines, mark) => {
    let partial = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      const parts = (partial + chunk).split('\n');
      partial = parts.pop();
      for (const line of parts) {
        lines.push(line);
        if (verbose) process.stderr.write(mark + line + '\n');
      }
    });
    stream.on('end', () => {
      if (partial) lines.push(partial);
      partial = '';
    });
  };
  collect(child.stderr, stderr, '[program 2] ');
  collect(child.stdout, stdout, '[program 1] ');
  const exit = exited(child);
  const streamClosed = (stream) => new Promise((resolve) => (stream.closed ? resolve() : stream.once('close', resolve)));
  const finished = Promise.all([exit, streamClosed(child.stdout), streamClosed(child.stderr)]);

  const describe = () => {
    const status = child.exitCode !== null || child.signalCode !== null
      ? 'exited (code ' + child.exitCode + ', signal ' + child.signalCode + ')'
      : 'running';
    const lines = stderr.slice(-40).map((line) => '  | ' + line).join('\n');
    return 'program ' + path.basename(bin) + ' (pid ' + child.pid + ') ' + status + (spawnError ? ', spawn error: ' + spawnError.message : '') +
      '; last stderr lines:\n' + (lines || '  | (none)');
  };

  const program = {
    child,
    pid: child.pid,
    home,
    stderrLines: () => [...stderr],
    stdoutLines: () => [...stdout],
    describe,
    // Resolves when the program has ended and its output pipes are closed (its web processes
    // are gone too), however it ends.
    finished,
    waitForLine: (regex, { timeout } = {}) =>
      waitUntil(() => {
        const line = stderr.find((l) => regex.test(l));
        if (line !== undefined) return line;
        if (spawnError) throw hopeless(spawnError.message);
        if (child.stderr.closed) throw hopeless('the program closed its standard error');
        return false;
      }, { what: 'a stderr line matching ' + regex, timeout, context: describe }),
    waitForExit: async ({ timeout = TIMEOUT_MS } = {}) => {
      const outcome = await within(exit, timeout);
      if (!outcome) {
        throw new Error('timed out after ' + timeout / 1000 + ' s waiting for the program to exit' +
          (await contextOf(windowContext(display, undefined, program))));
      }
      // Lines still in the pipes arrive with the streams' end, once the web processes that
      // share them have gone too.
      await within(finished, STOP_GRACE_MS);
      return outcome;
    },
    async stop() {
      const outcome = await terminate(child);
      rmSync(home, { recursive: true, force: true });
      return outcome;
    },
  };
  return program;
}

// ---- X windows ---------------------------------------------------------------------------------

// Ids of the windows that `xdotool search` finds with `criteria` (none: an empty list).
async function searchWindows(display, criteria) {
  try {
    const out = await run('xdotool', ['search', ...criteria], { env: display.env });
    return out.split('\n').filter(Boolean).map(Number);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

// Ids of the windows whose title is exactly `title` (none: an empty list).
export function windowsTitled(display, title) {
  return searchWindows(display, ['--name', '^' + title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$']);
}

// Waits for one mapped window titled `title`, of `program`'s process when one is given (by
// _NET_WM_PID); returns its id.
export async function findWindow(display, title = WINDOW_TITLE, { program, timeout } = {}) {
  return waitUntil(async () => {
    if (program && (program.child.exitCode !== null || program.child.signalCode !== null)) throw hopeless('the program exited');
    for (const id of await windowsTitled(display, title)) {
      if (program && (await windowPid(display, id)) !== program.pid) continue;
      if (await isMapped(display, id)) return id;
    }
    return false;
  }, {
    what: 'a viewable window titled "' + title + '"' + (program ? ' of process ' + program.pid : ''),
    timeout,
    context: windowContext(display, undefined, program),
  });
}

// The process that made the window, as the window itself says (_NET_WM_PID).
export async function windowPid(display, id) {
  const out = await run('xprop', ['-id', String(id), '_NET_WM_PID'], { env: display.env });
  return Number(out.match(/= (\d+)/)?.[1]);
}

// The window that the window manager holds active (_NET_ACTIVE_WINDOW); undefined when none.
export async function activeWindow(display) {
  const out = await run('xprop', ['-root', '_NET_ACTIVE_WINDOW'], { env: display.env });
  return Number(out.match(/0x[0-9a-f]+/i)?.[0]) || undefined;
}

// Waits until the window manager holds window `id` active: keys that it binds (Alt+F4) act on
// that window from then on.
export function waitForActive(display, id, program) {
  return waitUntil(async () => (await activeWindow(display)) === id,
    { what: 'window ' + hex(id) + ' to be active', context: windowContext(display, id, program) });
}

export const hex = (id) => '0x' + id.toString(16);

// What the display shows at this moment, for the message of a wait that ran out: the window
// manager's active window, the input focus and, for each window of `ids`, its states, geometry
// and frame.
export async function describeWindows(display, ids = []) {
  const reading = async (what, read) => {
    try {
      return what + ': ' + (await read());
    } catch (error) {
      return what + ': unreadable (' + error.message.split('\n')[0] + ')';
    }
  };
  const lines = [
    await reading('active window', async () => hex((await activeWindow(display)) ?? 0)),
    await reading('input focus', async () => hex(Number(await run('xdotool', ['getwindowfocus', '-f'], { env: display.env })))),
  ];
  for (const id of ids) {
    lines.push(await reading('window ' + hex(id), async () => {
      const properties = await windowProperties(display, id);
      return JSON.stringify({ states: wmStates(properties), frame: frameExtents(properties), ...(await windowGeometry(display, id)) });
    }));
  }
  return lines.join('\n');
}

// The context of a wait on window `id` (none: the program's viewable windows) of `program`: what
// the display shows, then the program's state and last lines.
export function windowContext(display, id, program) {
  return async () => {
    const ids = id !== undefined ? [id] : program ? await viewableWindowsOf(display, program.pid) : [];
    return (await describeWindows(display, ids)) + (program ? '\n' + program.describe() : '');
  };
}

// The viewable windows that process `pid` made (by _NET_WM_PID).
function viewableWindowsOf(display, pid) {
  return searchWindows(display, ['--all', '--onlyvisible', '--pid', String(pid)]);
}

// The window's inner geometry as X sees it.
export async function windowGeometry(display, id) {
  const out = await run('xwininfo', ['-id', String(id)], { env: display.env });
  const number = (label) => Number(out.match(new RegExp(label + ':\\s+(-?\\d+)'))?.[1]);
  return {
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
    mapState: out.match(/Map State:\s+(\w+)/)?.[1],
  };
}

// The colour of a pixel near the bottom-left corner of the window's content, as "#RRGGBB".
export async function windowColour(display, id) {
  const { x, y, height } = await windowGeometry(display, id);
  const out = await run('import', ['-window', 'root', '-crop', '1x1+' + (x + 10) + '+' + (y + height - 10), '-depth', '8', 'txt:-'], { env: display.env });
  return out.match(/#[0-9A-F]{6}/i)?.[0].toUpperCase();
}

// The window's X properties, each as its text after "=" or ":" (multi-line values joined by "\n").
export async function windowProperties(display, id) {
  const out = await run('xprop', ['-id', String(id)], { env: display.env });
  const properties = {};
  let current;
  for (const line of out.split('\n')) {
    const start = line.match(/^([A-Za-z_][A-Za-z0-9_]*)(?:\([^)]*\))?(?: = |:\s*)(.*)$/);
    if (start) {
      current = start[1];
      properties[current] = start[2];
    } else if (current && line.trim()) {
      properties[current] += (properties[current] ? '\n' : '') + line.trim();
    }
  }
  return properties;
}

// The window manager's states of the window (_NET_WM_STATE), e.g. "_NET_WM_STATE_FULLSCREEN".
export function wmStates(properties) {
  return (properties._NET_WM_STATE ?? '').split(',').map((state) => state.trim()).filter(Boolean);
}

// Minimum and maximum size from WM_NORMAL_HINTS, or undefined where the program set none.
export function sizeHints(properties) {
  const hints = properties.WM_NORMAL_HINTS ?? '';
  const size = (label) => {
    const match = hints.match(new RegExp('program specified ' + label + ' size: (\\d+) by (\\d+)'));
    return match ? { width: Number(match[1]), height: Number(match[2]) } : undefined;
  };
  return { min: size('minimum'), max: size('maximum') };
}

// Window frame widths that the window manager reports: left, right, top, bottom.
export function frameExtents(properties) {
  const values = (properties._NET_FRAME_EXTENTS ?? '').split(',').map((v) => Number(v.trim()));
  return values.length === 4 && values.every(Number.isFinite)
    ? { left: values[0], right: values[1], top: values[2], bottom: values[3] }
    : undefined;
}

// Calls `handle` with each piece of the text that `stream` gives, as the pieces end with
// `separator`, however the text comes in chunks.
function onEachPiece(stream, separator, handle) {
  let partial = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    const pieces = (partial + chunk).split(separator);
    partial = pieces.pop();
    for (const piece of pieces) handle(piece);
  });
}

// Calls `handle` with the text of each event that xev reports. xev writes each event whole, after
// an empty line, as soon as it has it: the last event of a chunk is whole too, though the empty
// line that would end it comes only with the next event.
function onEachXevEvent(stream, handle) {
  let text = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    text += chunk;
    if (!text.endsWith('\n')) return;
    for (const block of text.split('\n\n')) if (block.trim()) handle(block.trim());
    text = '';
  });
}

// Records every window that the window manager takes on from now until stop(), so that a window
// that lives only briefly is caught too; added() lists those that were not managed at the start.
export async function watchManagedWindows(display) {
  const spy = spawn('xprop', ['-root', '-spy', '_NET_CLIENT_LIST'], { env: display.env, stdio: ['ignore', 'pipe', 'ignore'], detached: true });
  let initial;
  const added = new Set();
  onEachPiece(spy.stdout, '\n', (line) => {
    const ids = (line.match(/0x[0-9a-f]+/gi) ?? []).map(Number);
    if (initial === undefined) initial = new Set(ids);
    else for (const id of ids) if (!initial.has(id)) added.add(id);
  });
  await waitUntil(() => initial !== undefined, { what: 'the window list spy to start' });
  return {
    added: () => [...added],
    stop: () => terminate(spy, 1000),
  };
}

// The X events of window `id` from now on until stop(): changes of its structure (map, unmap,
// configure, ...) and of its properties, each as { name, text } with xev's description.
export async function watchWindowEvents(display, id) {
  const spy = spawn('xev', ['-id', String(id), '-event', 'structure', '-event', 'property'],
    { env: display.env, stdio: ['ignore', 'pipe', 'ignore'], detached: true });
  const seen = [];
  onEachXevEvent(spy.stdout, (text) => {
    const name = text.match(/^(\w+) event/)?.[1];
    if (name) seen.push({ name, text });
  });
  // Listening once it reports a property of our own set on the window.
  await waitUntil(async () => {
    await run('xprop', ['-id', String(id), '-f', 'VOVODIVE_TEST_MARK', '8s', '-set', 'VOVODIVE_TEST_MARK', 'mark'], { env: display.env });
    return seen.some((event) => event.name === 'PropertyNotify' && event.text.includes('VOVODIVE_TEST_MARK'));
  }, { what: 'the event spy to listen' });
  return { events: () => [...seen], stop: () => terminate(spy, 1000) };
}

// Whether X shows the window now.
export async function isMapped(display, id) {
  return (await windowGeometry(display, id)).mapState === 'IsViewable';
}

// Starts an X client and waits until its output tells what it was started for: `reportIn(output)`
// gives that, or false while it has not come. Returns the child, the report and all it printed
// so far.
async function startReportingProgram(display, command, args, what, reportIn) {
  const child = spawn(command, args, { env: display.env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let out = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    out += chunk;
  });
  const name = path.basename(command);
  const report = await waitUntil(() => {
    const value = reportIn(out);
    if (value === false && child.exitCode !== null) throw hopeless(name + ' exited with code ' + child.exitCode);
    return value;
  }, { what: name + ' ' + what });
  return { child, report, output: () => out };
}

// An X client whose output names its window (`windowIn`, as reportIn above), once that window
// is mapped.
async function startWindowProgram(display, command, args, windowIn) {
  const { child, report: id, output } = await startReportingProgram(display, command, args, 'to make its window', windowIn);
  await waitUntil(() => isMapped(display, id), { what: 'the window of ' + path.basename(command) + ' to be mapped' });
  return { child, id, output };
}

// A desktop panel (a window of type _NET_WM_WINDOW_TYPE_DOCK) on the display, as a taskbar
// stand-in; mapped() reads whether X shows it now.
export async function startDock(display, bin = e2eConfig().dockWindow) {
  const { child, id } = await startWindowProgram(display, bin, [], (out) => (out.includes('\n') ? Number(out.trim()) : false));
  return {
    id,
    mapped: () => isMapped(display, id),
    stop: () => terminate(child, 1000),
  };
}

// Another program's window that records the key presses it gets (xev), by key name ("Escape",
// "F5", "a"...), in the order the X server delivered them. Its output is taken line by line: a
// window manager that does not focus new windows (metacity) sends it no event that would flush
// the line naming its window.
export async function startKeyRecorder(display) {
  const { child, id, output } = await startWindowProgram(display, 'stdbuf', ['-oL', 'xev', '-event', 'keyboard'], (out) => {
    const match = out.match(/Outer window is (0x[0-9a-f]+)/);
    return match ? Number(match[1]) : false;
  });
  const keys = () => [...output().matchAll(/^KeyPress event,[^\n]*\n[^\n]*\n[^\n]*\(keysym 0x[0-9a-f]+, ([^)]+)\)/gm)].map((m) => m[1]);
  return {
    id,
    keys,
    // Gives the recorder the input focus (not through the window manager, which would raise it).
    focus: () => run('xdotool', ['windowfocus', '--sync', String(id)], { env: display.env }),
    stop: () => terminate(child, 1000),
  };
}

// Another program's grab of the whole keyboard: the X server's answer, "GrabSuccess" or
// "AlreadyGrabbed" (held by someone else). A grab that succeeded is let go at once.
export async function tryKeyboardGrab(display, bin = e2eConfig().keyboardGrabber) {
  return (await run(bin, ['try'], { env: display.env })).trim();
}

// Another program that takes the whole keyboard and keeps it until stop(); `status` is the X
// server's answer to its grab.
export async function holdKeyboard(display, bin = e2eConfig().keyboardGrabber) {
  const { child, report: status } = await startReportingProgram(display, bin, ['hold'], 'to grab',
    (out) => (out.includes('\n') ? out.trim() : false));
  return { status, stop: () => terminate(child, 1000) };
}

// Presses keys as a keyboard would (XTEST, so grabs apply), e.g. 'Escape', 'alt+Tab'.
export function pressKeys(display, ...keys) {
  return run('xdotool', ['key', ...keys], { env: display.env });
}

// ---- processes -----------------------------------------------------------------------------

// A harmless program (a copy of sleep) running under a forbidden name; stop() kills it and removes
// its folder.
export function startForbiddenProcess(name = 'zoom') {
  const folder = mkdtempSync(path.join(tmpdir(), 'vovodive-forbidden-'));
  const binary = path.join(folder, name);
  copyFileSync('/bin/sleep', binary);
  const child = spawn(binary, ['600'], { stdio: 'ignore' });
  return {
    child,
    stop() {
      child.kill('SIGKILL');
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// Every living descendant of `pid` (children, their children, ...).
export function descendantPids(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync('/proc/' + entry + '/stat', 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  const result = [];
  const queue = [pid];
  while (queue.length) {
    for (const child of children.get(queue.shift()) ?? []) {
      result.push(child);
      queue.push(child);
    }
  }
  return result;
}

// The environment a process was started with, as {NAME: value}.
export function readEnviron(pid) {
  const environ = {};
  for (const entry of readFileSync('/proc/' + pid + '/environ', 'utf8').split('\0')) {
    if (!entry) continue;
    const equals = entry.indexOf('=');
    environ[equals < 0 ? entry : entry.slice(0, equals)] = equals < 0 ? '' : entry.slice(equals + 1);
  }
  return environ;
}

export function processName(pid) {
  try {
    return readFileSync('/proc/' + pid + '/comm', 'utf8').trim();
  } catch {
    return '?';
  }
}

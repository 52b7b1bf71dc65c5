// A real PulseAudio server for one test file: run as a plain process with a private runtime
// folder, one null sink as the default output and a socket that the program is pointed at through
// PULSE_SERVER. `pactl` reads and flips the sink's mute as a user or another program would. The
// server can be stopped and resumed (SIGSTOP, SIGCONT) and killed and started anew at the same
// address, as a desktop's sound server may be in the middle of an exam.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { run, waitUntil, hopeless } from './harness.mjs';

const SINK = 'exam_speakers';

export async function startSoundServer() {
  const folder = mkdtempSync(path.join(tmpdir(), 'vovodive-sound-'));
  const socket = path.join(folder, 'native');
  const server = 'unix:' + socket;
  const env = {
    PATH: process.env.PATH,
    HOME: folder,
    XDG_RUNTIME_DIR: folder,
    XDG_CONFIG_HOME: path.join(folder, 'config'),
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
  };
  const pactl = (...args) => run('pactl', ['--server', server, ...args], { env });
  const log = [];
  const said = () => 'pulseaudio said:\n' + log.join('').split('\n').slice(-15).join('\n');
  let child;

  const kill = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGKILL');
      await gone;
    }
  };
  const launch = async () => {
    child = spawn('pulseaudio', [
      '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes', '--log-target=stderr',
      '-L', 'module-null-sink sink_name=' + SINK,
      '-L', 'module-native-protocol-unix socket=' + socket + ' auth-anonymous=1',
    ], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    const started = child;
    started.stderr.setEncoding('utf8');
    started.stderr.on('data', (chunk) => log.push(chunk));
    await waitUntil(async () => {
      if (started.exitCode !== null) throw hopeless('pulseaudio exited with code ' + started.exitCode);
      return (await pactl('get-default-sink')).trim() === SINK;
    }, { what: 'the sound server to offer its null sink', context: said });
  };
  const stop = async () => {
    await kill();
    rmSync(folder, { recursive: true, force: true });
  };
  try {
    await launch();
  } catch (error) {
    await stop();
    throw error;
  }

  // The sink named, by default the one that the server starts with.
  const muted = async (sink = SINK) => {
    const out = await pactl('get-sink-mute', sink);
    if (!/^Mute: (yes|no)$/m.test(out)) throw new Error('unexpected pactl answer: ' + out);
    return /^Mute: yes$/m.test(out);
  };
  return {
    // What the program needs in its environment to find this server.
    env: { PULSE_SERVER: server },
    muted,
    setMuted: (on, sink = SINK) => pactl('set-sink-mute', sink, on ? '1' : '0'),
    waitForMuted: (on, what, context, timeout, sink = SINK) =>
      waitUntil(async () => (await muted(sink)) === on, { what: what ?? 'the sink to be ' + (on ? 'muted' : 'unmuted'), context, timeout }),
    // Another null sink, made the default output as a user picking other speakers would.
    switchToNewSink: async (sink) => {
      await pactl('load-module', 'module-null-sink', 'sink_name=' + sink);
      await pactl('set-default-sink', sink);
    },
    // A stopped server takes connections and answers nothing; pactl would wait on it too.
    pause: () => child.kill('SIGSTOP'),
    resume: () => child.kill('SIGCONT'),
    // A new server at the same address, its sink as a fresh start leaves it: unmuted.
    restart: async () => {
      await kill();
      await launch();
    },
    stop,
  };
}

// A real PulseAudio server for one test file: run as a plain process with a private runtime
// folder, one null sink as the default output and a socket that the program is pointed at through
// PULSE_SERVER. `pactl` reads and flips the sink's mute as a user or another program would; the
// server can be made to hang and then resume.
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
  const child = spawn('pulseaudio', [
    '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes', '--log-target=stderr',
    '-L', 'module-null-sink sink_name=' + SINK,
    '-L', 'module-native-protocol-unix socket=' + socket + ' auth-anonymous=1',
  ], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const log = [];
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => log.push(chunk));
  const said = () => 'pulseaudio said:\n' + log.join('').split('\n').slice(-15).join('\n');

  const pactl = (...args) => run('pactl', ['--server', server, ...args], { env });
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGKILL');
      await gone;
    }
    rmSync(folder, { recursive: true, force: true });
  };
  try {
    await waitUntil(async () => {
      if (child.exitCode !== null) throw hopeless('pulseaudio exited with code ' + child.exitCode);
      return (await pactl('get-default-sink')).trim() === SINK;
    }, { what: 'the sound server to offer its null sink', context: said });
  } catch (error) {
    await stop();
    throw error;
  }

  const muted = async () => {
    const out = await pactl('get-sink-mute', SINK);
    if (!/^Mute: (yes|no)$/m.test(out)) throw new Error('unexpected pactl answer: ' + out);
    return /^Mute: yes$/m.test(out);
  };
  return {
    // What the program needs in its environment to find this server.
    env: { PULSE_SERVER: server },
    muted,
    setMuted: (on) => pactl('set-sink-mute', SINK, on ? '1' : '0'),
    waitForMuted: (on, what, context, timeout) =>
      waitUntil(async () => (await muted()) === on, { what: what ?? 'the sink to be ' + (on ? 'muted' : 'unmuted'), context, timeout }),
    // The server hangs (SIGSTOP) until resumed: connections are taken, nothing is answered.
    pause: () => child.kill('SIGSTOP'),
    resume: () => child.kill('SIGCONT'),
    stop,
  };
}

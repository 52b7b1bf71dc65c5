// The README's first command, tools/demo.sh, in its scripted form: the program goes through an exam
// on the bundled site. Its screenshots show the framed window, the whole screen during the exam and
// the framed window given back; its logs hold the exam's lines, the site's heartbeats and an answer
// from every command.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, describe, it } from 'node:test';

import { e2eConfig, INJECTION_VARIABLES } from './harness.mjs';

const config = e2eConfig();
const DEMO = path.join(config.sourceDir, 'tools', 'demo.sh');
const RUN_TIMEOUT_MS = 300_000;
const COMMANDS = [
  'focus_window', 'set_capture_allowed', 'enter_exam_mode', 'exit_exam_mode',
  'attestation_context', 'arm_native_heartbeat', 'list_forbidden_apps', 'close_forbidden_apps',
];
const EVENTS = [
  'vovodive://violation', 'vovodive://forbidden-process', 'vovodive://forbidden-cleared',
  'vovodive://scanner-error', 'vovodive://vm-detected', 'vovodive://multi-screen-detected',
];

// Runs the demo on the program that ctest built (no setup, no build), on a display of its own.
function runDemo(outDir) {
  const env = { ...process.env, DEMO_NO_BUILD: '1', DEMO_BUILD_DIR: path.dirname(config.bin), DEMO_OUT_DIR: outDir, DEMO_SECONDS: '3' };
  for (const name of [...INJECTION_VARIABLES, 'DISPLAY', 'WAYLAND_DISPLAY', 'DEMO_INTERACTIVE']) delete env[name];
  const child = spawn('bash', [DEMO], { cwd: config.sourceDir, env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  return new Promise((resolve) => {
    const timer = setTimeout(() => process.kill(-child.pid, 'SIGTERM'), RUN_TIMEOUT_MS);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, output });
    });
  });
}

function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', file + ' is no PNG');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// The page's reports in the site's log, in order.
function reports(siteLog, kind) {
  return siteLog.split('\n').filter((line) => line.startsWith('[report] ')).map((line) => JSON.parse(line.slice(9)))
    .filter((report) => report.kind === kind);
}

describe('tools/demo.sh', () => {
  const outDir = mkdtempSync(path.join(tmpdir(), 'vovodive-demo-'));
  after(() => rmSync(outDir, { recursive: true, force: true }));

  it('takes the program through an exam and leaves three screenshots and the exam log', async () => {
    const { code, signal, output } = await runDemo(outDir);
    assert.equal(code, 0, 'tools/demo.sh ended with code ' + code + ' (signal ' + signal + '):\n' + output);
    const display = output.match(/^\[demo\] display \S+ \((\d+)x(\d+),/m);
    assert.ok(display, 'no display size in the output:\n' + output);
    const screen = { width: Number(display[1]), height: Number(display[2]) };

    const before = pngSize(path.join(outDir, 'demo-before.png'));
    const during = pngSize(path.join(outDir, 'demo-during.png'));
    const given = pngSize(path.join(outDir, 'demo-after.png'));
    assert.deepEqual(during, screen, 'the exam fills the screen');
    for (const [name, size] of [['before', before], ['after', given]]) {
      assert.ok(size.width < screen.width && size.height < screen.height, name + ': a window, not the screen: ' + JSON.stringify(size));
    }
    // Given back at 720 x 540 inside its frame again.
    assert.ok(given.width >= 720 && given.height > 540, 'after: ' + JSON.stringify(given));

    const programLog = readFileSync(path.join(outDir, 'demo-program.log'), 'utf8').split('\n');
    const entry = programLog.findIndex((line) => line.startsWith('[lockdown] mode EXAM activé pour session '));
    const exit = programLog.findIndex((line) => line.startsWith('[lockdown] mode POST_EXAM activé pour session '));
    assert.ok(entry >= 0 && exit > entry, 'the exam entered, then left:\n' + programLog.join('\n'));
    const session = programLog[entry].slice('[lockdown] mode EXAM activé pour session '.length);
    assert.match(session, /^[0-9a-f-]{36}$/);
    assert.equal(programLog[exit], '[lockdown] mode POST_EXAM activé pour session ' + session);

    const siteLog = readFileSync(path.join(outDir, 'demo-site.log'), 'utf8');
    const beat = siteLog.match(/^\[beat\] 1 (.*)$/m);
    assert.ok(beat, 'no heartbeat reached the site:\n' + siteLog);
    assert.equal(JSON.parse(beat[1]).sessionId, session);
    assert.equal(JSON.parse(beat[1]).mode, 'exam');
    assert.ok(reports(siteLog, 'beats').some((r) => r.count >= 1), 'the page showed no beat');

    const [loaded] = reports(siteLog, 'loaded');
    assert.deepEqual(loaded.listens, EVENTS.map((event) => ({ event, ok: true })));
    const [left] = reports(siteLog, 'left');
    assert.equal(left.mode, 'post_exam');
    assert.deepEqual(Object.keys(left.answers).sort(), [...COMMANDS].sort());
    for (const answer of Object.values(left.answers)) {
      if (answer.skipped) assert.equal(answer.command, 'close_forbidden_apps', JSON.stringify(answer));
      else if (!answer.ok) assert.doesNotMatch(answer.error, /not found|not allowed/, answer.command);
    }
    for (const command of ['enter_exam_mode', 'arm_native_heartbeat', 'exit_exam_mode']) {
      assert.deepEqual(left.answers[command], { command, ok: true, value: null });
    }
  });
});

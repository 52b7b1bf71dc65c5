// Round-trip benchmark: the time per awaited call of a command from the page through the program's
// bridge, its permission check and its dispatcher back to the page, against the bare engine's own
// page-to-native round trip (a script message handler that answers at once), on a private X display.
// Two commands of the program are timed: focus_window, which also asks the window manager for the
// focus, and a window query of the shell, which only answers, for the bridge alone. The subjects
// alternate over several rounds, so that a change in the machine's load weighs on all of them.
// Usage: node bench/roundtrip.mjs [--rounds N] [--batches N] [--calls N] [--build DIR]   (after the bench build; see README.md)
import path from 'node:path';

import { median, ORIGIN, parseOptions, runBench } from './common.mjs';
import { startProgram } from '../tests/e2e/harness.mjs';

const REPORT_TIMEOUT_MS = 10 * 60_000;

const options = (argv) => parseOptions(argv, { rounds: 3, batches: 5, calls: 2000 }, 'node bench/roundtrip.mjs [--rounds N] [--batches N] [--calls N] [--build DIR]');

const microseconds = (ms) => (ms * 1000).toFixed(1) + ' µs';

// One subject's batches: milliseconds per call, as its page measured them.
async function measure(site, display, subject, { calls, batches }) {
  site.reset();
  const page = '/roundtrip.html?mode=' + subject.mode + '&command=' + subject.command + '&calls=' + calls + '&batches=' + batches;
  site.setRoot({ redirect: page });
  const program = startProgram({ bin: subject.bin, args: subject.args(ORIGIN + page), display });
  try {
    const report = await site.waitForReport((r) => r.kind === 'roundtrip', {
      describe: program.describe,
      timeout: REPORT_TIMEOUT_MS,
    });
    if (report.error) throw new Error(subject.name + ': the page failed: ' + report.error);
    return report.perCallMs;
  } finally {
    await program.stop();
  }
}

const settings = options(process.argv.slice(2));
runBench(settings.build, async (site, display) => {
  const certificate = path.join(settings.build, 'test-pki', 'server.crt');
  // The program opens the site's root by itself; the bare web view is given the page.
  const program = path.join(settings.build, 'vovodive');
  const subjects = [
    { name: 'program focus_window', mode: 'bridge', command: 'focus_window', bin: program, args: () => [] },
    { name: 'program window query', mode: 'bridge', command: 'window.is_fullscreen', bin: program, args: () => [] },
    {
      name: 'bare script message',
      mode: 'bare',
      command: 'focus_window',
      bin: path.join(settings.build, 'bench', 'bare_webview'),
      args: (url) => ['--echo', url, certificate],
    },
  ];
  const perCall = new Map(subjects.map((s) => [s.name, []]));
  for (let round = 1; round <= settings.rounds; round++) {
    for (const subject of subjects) {
      const batches = await measure(site, display, subject, settings);
      perCall.get(subject.name).push(...batches);
      console.log('round ' + round + ' ' + subject.name + ': ' + batches.map(microseconds).join(', ') + ' per call');
    }
  }
  const medians = subjects.map((s) => median(perCall.get(s.name)));
  const bare = medians.at(-1);
  console.log('median per call over ' + settings.rounds * settings.batches + ' batches of ' + settings.calls + ' calls: ' +
    subjects.map((s, i) => s.name + ' ' + microseconds(medians[i])).join(', '));
  for (const [i, subject] of subjects.slice(0, -1).entries())
    console.log('ratio ' + subject.name + ' / bare: ' + (medians[i] / bare).toFixed(2));
});

// Start-up benchmark: time from process start to the first page's load event, for the program
// and for a bare WebKitGTK window on the same page, alternating, on a private X display. The
// program is the product's build (no debug information): it hashes its own executable before its
// window opens, so debug information would be measured as start-up.
// Usage: node bench/startup.mjs [--runs N] [--build DIR]   (after the bench build; see README.md)
import { statSync } from 'node:fs';
import path from 'node:path';

import { median, ORIGIN, parseOptions, runBench } from './common.mjs';
import { startProgram } from '../tests/e2e/harness.mjs';

const START_URL = ORIGIN + '/';

const options = (argv) => parseOptions(argv, { runs: 10 }, 'node bench/startup.mjs [--runs N] [--build DIR]');

// One start: milliseconds from spawn to the page's load report; the process is stopped after.
async function timeOneStart(site, display, subject) {
  site.reset();
  site.setRoot({ file: 'index.html' });
  const started = performance.now();
  const program = startProgram({ bin: subject.bin, args: subject.args, display });
  try {
    await site.waitForReport((r) => r.kind === 'load', { describe: program.describe });
    return performance.now() - started;
  } finally {
    await program.stop();
  }
}

const { runs, build } = options(process.argv.slice(2));
runBench(build, async (site, display) => {
  const pki = path.join(build, 'test-pki');
  const subjects = [
    { name: 'program', bin: path.join(build, 'vovodive'), args: [] },
    { name: 'bare web view', bin: path.join(build, 'bench', 'bare_webview'), args: [START_URL, path.join(pki, 'server.crt')] },
  ];
  const megabytes = (statSync(subjects[0].bin).size / 2 ** 20).toFixed(1);
  console.log('program: ' + subjects[0].bin + ' (' + megabytes + ' MB)');
  // One unmeasured start each fills the system's file caches.
  for (const subject of subjects) await timeOneStart(site, display, subject);
  const times = new Map(subjects.map((s) => [s.name, []]));
  for (let run = 1; run <= runs; run++) {
    for (const subject of subjects) {
      const ms = await timeOneStart(site, display, subject);
      times.get(subject.name).push(ms);
      console.log('run ' + run + ' ' + subject.name + ': ' + ms.toFixed(0) + ' ms');
    }
  }
  const [program, bare] = subjects.map((s) => median(times.get(s.name)));
  console.log('median over ' + runs + ' runs: program ' + program.toFixed(0) + ' ms, bare web view ' + bare.toFixed(0) +
    ' ms, ratio ' + (program / bare).toFixed(2));
});

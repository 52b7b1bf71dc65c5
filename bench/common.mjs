// What the benchmark scripts share: their options and the median.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startExamSite } from '../tools/exam_site.mjs';
import { startDisplay } from '../tests/e2e/harness.mjs';

export const BENCH_DIR = path.dirname(fileURLToPath(import.meta.url));
export const HTTPS_PORT = 8443;
export const ORIGIN = 'https://exam.localhost:' + HTTPS_PORT;

// Reads "--name value" pairs; counts are positive integers, --build a folder (by default the
// bench preset's, the product's build with the test settings). Anything else ends with the usage
// text.
export function parseOptions(argv, defaults, usage) {
  const result = { build: path.join(BENCH_DIR, '..', 'build', 'bench'), ...defaults };
  for (let i = 0; i < argv.length; i += 2) {
    const [flag, value] = [argv[i], argv[i + 1]];
    const name = flag?.startsWith('--') ? flag.slice(2) : undefined;
    if (name === 'build' && value) result.build = path.resolve(value);
    else if (name && name in defaults && Number.isInteger(Number(value)) && Number(value) > 0) result[name] = Number(value);
    else throw new Error('usage: ' + usage);
  }
  return result;
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Runs a benchmark's body(site, display) with a private X display and the exam site serving
// bench/site/, stopping both afterwards; a failure ends the process with its message.
export function runBench(build, body) {
  (async () => {
    const display = await startDisplay();
    let site;
    try {
      site = await startExamSite({ pki: path.join(build, 'test-pki'), staticDir: path.join(BENCH_DIR, 'site'), httpsPort: HTTPS_PORT });
      await body(site, display);
    } finally {
      await site?.stop();
      await display.stop();
    }
  })().catch((error) => {
    console.error(error.message);
    process.exit(1);
  });
}

// What the benchmark scripts share: their options and the median.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const BENCH_DIR = path.dirname(fileURLToPath(import.meta.url));

// Reads "--name value" pairs; counts are positive integers, --build a folder. Anything else
// ends with the usage text.
export function parseOptions(argv, defaults, usage) {
  const result = { build: path.join(BENCH_DIR, '..', 'build', 'test'), ...defaults };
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

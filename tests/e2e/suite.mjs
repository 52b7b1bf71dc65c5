// The fixture of an end-to-end test file: one display and one exam site for the whole file,
// programs started through it and all stopped when the file ends (failed or not).
import { after, before } from 'node:test';

import { startExamSite } from '../../tools/exam_site.mjs';
import { e2eConfig, SITE_DIR, startDisplay, startProgram } from './harness.mjs';

// `display` starts the display (startDisplay: Xvfb with openbox, unless told otherwise).
export function useExamSuite({ display: makeDisplay = startDisplay } = {}) {
  const config = e2eConfig();
  const programs = [];
  const suite = {
    config,
    display: undefined,
    site: undefined,
    // Starts the program (config.bin unless `bin` is given) on the suite's display.
    start(options = {}) {
      const program = startProgram({ bin: config.bin, display: suite.display, ...options });
      programs.push(program);
      return program;
    },
    // A report of the site, with the program's stderr in the message if none comes. Fails early
    // when the program has ended and its processes are gone without sending it; for a report that
    // may come as the program ends, use site.waitForReport.
    waitForReport(program, predicate, options = {}) {
      const gone = new AbortController();
      program.finished.then(() => gone.abort(new Error('the program ended without the awaited report\n' + program.describe())));
      return suite.site.waitForReport(predicate, { describe: program.describe, signal: gone.signal, ...options });
    },
  };
  before(async () => {
    suite.display = await makeDisplay();
    suite.site = await startExamSite({
      pki: config.pki,
      staticDir: SITE_DIR,
      httpsPort: config.httpsPort,
      devPort: config.devPort,
      plainPort: config.plainPort,
    });
  });
  after(async () => {
    await Promise.all(programs.map((program) => program.stop()));
    await suite.site?.stop();
    await suite.display?.stop();
  });
  return suite;
}

// At start the program asks the exam site which versions it accepts. A newer minimum sends the
// window to the program's own update page; any other answer, or none, leaves the exam site alone.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { findWindow, waitUntil, windowColour, windowContext } from './harness.mjs';
import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();
const LATEST_VERSION = '/api/vovodive/latest-version/' + suite.config.platform;

// The exam page fills the window with its own colour and reports that it still lives.
const EXAM_COLOUR = '#00804A';
const UPDATE_PAGE_COLOUR = '#0B1020';
const EXAM_PAGE = `<!doctype html><meta charset="utf-8">
<style>html, body { margin: 0; height: 100%; background: ${EXAM_COLOUR}; }</style><body><script>
let beat = 0;
setInterval(() => fetch('/__report', { method: 'POST', body: JSON.stringify({ kind: 'exam-page', beat: beat++ }) }), 100);
</script>`;

function startWithAnswer(answer) {
  suite.site.reset();
  suite.site.setRoot(EXAM_PAGE);
  suite.site.route(LATEST_VERSION, answer);
  return suite.start();
}

const json = (body, status = 200) => ({ status, type: 'application/json', body });

describe('version check', () => {
  it('shows the update page when the site requires a newer version', async () => {
    const program = startWithAnswer(json('{"latest":"9.1.0","minSupported":"9.0.0"}'));
    await program.waitForLine(/^\[updater\] version bloquée: current=1\.3\.0 latest=Some\("9\.1\.0"\) min_supported=Some\("9\.0\.0"\)$/);
    const id = await findWindow(suite.display, undefined, { program });
    await waitUntil(async () => (await windowColour(suite.display, id)) === UPDATE_PAGE_COLOUR, {
      what: 'the window to show the update page',
      context: windowContext(suite.display, id, program),
    });
    const request = suite.site.requests().find((r) => r.path === LATEST_VERSION);
    assert.equal(request.method, 'GET');
    assert.deepEqual(program.stderrLines().filter((l) => l.startsWith('[updater]')).length, 1);
  });

  const unchanged = [
    {
      name: 'a minimum equal to its version, whatever the latest',
      answer: json('{"latest":"1.4.0","minSupported":"1.3.0"}'),
      line: /^\[updater\] version OK: current=1\.3\.0 latest=Some\("1\.4\.0"\) min_supported=Some\("1\.3\.0"\)$/,
    },
    {
      name: 'an older latest version and no minimum',
      answer: json('["1.2.9"]'),
      line: /^\[updater\] version OK: current=1\.3\.0 latest=Some\("1\.2\.9"\) min_supported=None$/,
    },
    {
      name: 'a broken answer',
      answer: json('{"minSupported":9}'),
      line: /^\[updater\] latest-version JSON invalide \(fail-open\): \S/,
    },
    {
      name: 'an error status, even with a newer minimum',
      answer: json('{"minSupported":"9.0.0"}', 503),
      line: /^\[updater\] latest-version HTTP 503 Service Unavailable \(fail-open\)$/,
    },
    {
      name: 'no answer at all',
      answer: (req) => req.socket.destroy(),
      line: /^\[updater\] latest-version injoignable \(fail-open\): \S/,
    },
  ];
  for (const { name, answer, line } of unchanged) {
    it('stays on the exam site after ' + name, async () => {
      const program = startWithAnswer(answer);
      await program.waitForLine(line);
      // The page keeps beating well after the verdict, on its own colour.
      const beats = () => suite.site.reports().filter((r) => r.kind === 'exam-page').map((r) => r.beat);
      const lastBeforeVerdict = Math.max(-1, ...beats());
      await suite.waitForReport(program, (r) => r.kind === 'exam-page' && r.beat >= lastBeforeVerdict + 10);
      // The window paints the page in its own time; a page that went to the update page would
      // never show the exam's colour.
      const id = await findWindow(suite.display, undefined, { program });
      await waitUntil(async () => (await windowColour(suite.display, id)) === EXAM_COLOUR, {
        what: 'the window to show the exam page',
        context: windowContext(suite.display, id, program),
      });
      assert.equal(program.stderrLines().filter((l) => l.startsWith('[updater]')).length, 1, program.describe());
      await program.stop();
    });
  }
});

// The command surface through the real program: which pages may call commands and hear events,
// the refusal of every other page and of every name outside the table, and the answers that the
// page sees for the small commands and their argument errors.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { probeUrl } from './harness.mjs';
import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();
const { config } = suite;

const CAPTURE_UNAVAILABLE =
  'capture exclusion is not available on this system: X11 offers no way to keep a window out of screen captures';
const refusal = (command) => 'Command ' + command + ' not allowed by ACL';
const PROGRAM_EVENT = 'vovodive://violation';
const ECHO_EVENT = 'acl-echo';

const PAGE = '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Page</title></head><body><p>Page</p></body></html>';
const PAGE_PATHS = ['/acl/page', '/acl/deep/page'];
const https = (host, path = '/acl/page') => 'https://' + host + ':' + config.httpsPort + path;

// The page's answer to one call, as the probe reported it.
const answer = (entry) => ('error' in entry ? { error: entry.error } : { value: entry.value ?? null });

// Listens to the echo event, emits it with `payload` and settles with what the handler received
// (or with the first refusal).
const hearOwnEmit = (payload) => `new Promise((heard, failed) => {
  window.shellBridge.listen(${JSON.stringify(ECHO_EVENT)}, heard)
    .then(() => window.shellBridge.invoke('event.emit', { event: ${JSON.stringify(ECHO_EVENT)}, payload: ${JSON.stringify(payload)} }))
    .catch(failed);
})`;

// Sends the program's start page through `pages` ({url, plan}) in order. Each probe goes on to a
// small page of the product origin that moves to the next one, so that no address carries the
// rest of the chain.
function chainPages(pages) {
  const step = (index) => config.productOrigin + '/acl/step/' + index;
  const mover = (url) => '<!doctype html><script>location.replace(' + JSON.stringify(url) + ');</script>';
  pages.forEach(({ url, plan }, index) => {
    const next = index + 1 < pages.length ? step(index + 1) : undefined;
    const target = mover(probeUrl(url, { ...plan, next }, config));
    suite.site.route(new URL(step(index)).pathname, target);
    if (index === 0) suite.site.setRoot(target);
  });
  for (const path of PAGE_PATHS) suite.site.route(path, PAGE);
}

// The probe reports of a chain, by tag. The pages report in order, so once one page never
// reports, the waits for the pages after it fail at once instead of each waiting in vain.
function chainReports(program) {
  let stalledAt;
  return async (tag) => {
    const ofTag = (r) => r.kind === 'probe' && r.tag === tag;
    const seen = suite.site.reports().find(ofTag);
    if (seen) return seen;
    if (stalledAt) throw new Error('the chain of pages stopped at "' + stalledAt + '", before "' + tag + '"');
    try {
      return await suite.waitForReport(program, ofTag);
    } catch (error) {
      stalledAt = tag;
      throw error;
    }
  };
}

describe('pages of each origin in the window "main"', () => {
  // `at`: where the page ends up when the shell serves it under another address.
  const cases = [
    { page: "the product's origin, with a path, a query and a fragment", url: https(config.productHost, '/acl/deep/page?q=1&r=deux'), admitted: true },
    { page: 'a subdomain of the product', url: https('a.' + config.productHost), admitted: true },
    { page: "the sibling service's origin", url: https(config.siblingHost), admitted: true },
    { page: 'a subdomain of the sibling service', url: https('a.' + config.siblingHost), admitted: true },
    { page: "the maker's application host", url: https(config.makerAppHost), admitted: true },
    { page: "another subdomain of the maker's domain", url: https('other.' + config.makerDomain), admitted: true },
    { page: "the maker's bare domain", url: https(config.makerDomain), admitted: false },
    { page: 'the product host over plain http', url: 'http://' + config.productHost + ':' + config.plainPort + '/acl/page', admitted: false },
    { page: 'the development server on the loopback name', url: 'http://localhost:' + config.devPort + '/acl/page', admitted: true },
    { page: 'the development server on the numeric loopback address', url: 'http://127.0.0.1:' + config.devPort + '/acl/page', admitted: false },
    { page: 'the loopback name on another port', url: 'http://localhost:' + config.plainPort + '/acl/page', admitted: false },
    { page: 'the "dovoridi" scheme page', url: 'http://dovoridi.localhost/', at: 'dovoridi://localhost/', admitted: true },
    { page: 'the "revoruvu" scheme page', url: 'http://revoruvu.localhost/', at: 'revoruvu://localhost/', admitted: true },
    // The shell serves its schemes on the default port only: on another port the name is just a
    // host, and the page there is whatever that server sends.
    { page: 'a scheme\'s address on another port', url: 'http://revoruvu.localhost:' + config.devPort + '/acl/page', admitted: false },
  ];
  const tagOf = (index) => 'origin-' + index;
  const expected = (tag, admitted) =>
    admitted
      ? {
          errors: [],
          listen: [{ value: null }],
          calls: [{ value: null }, { error: CAPTURE_UNAVAILABLE }, { value: null }],
          heard: [{ value: { heardBy: tag } }],
        }
      : {
          errors: [],
          listen: [{ error: refusal('event.listen') }],
          calls: [{ error: refusal('focus_window') }, { error: refusal('set_capture_allowed') }, { error: refusal('event.emit') }],
          heard: [{ error: refusal('event.listen') }],
        };
  let program;
  let probeReport;

  before(() => {
    suite.site.reset();
    chainPages(cases.map(({ url }, index) => ({
      url,
      plan: {
        tag: tagOf(index),
        listen: [PROGRAM_EVENT],
        invoke: [
          { command: 'focus_window' },
          { command: 'set_capture_allowed', args: { allowed: true } },
          // An event of its own, so that this emit can never reach the echo's handler.
          { command: 'event.emit', args: { event: 'acl-unheard', payload: null } },
        ],
        read: [hearOwnEmit({ heardBy: tagOf(index) })],
      },
    })));
    program = suite.start();
    probeReport = chainReports(program);
  });
  after(() => program?.stop());

  cases.forEach(({ page, url, at, admitted }, index) => {
    it((admitted ? 'admits ' : 'refuses ') + page, async () => {
      const report = await probeReport(tagOf(index));
      assert.ok(report.href.startsWith(at ?? url), 'the page ran at ' + report.href);
      assert.deepEqual(
        {
          errors: report.errors,
          listen: report.listens.map(answer),
          calls: report.invokes.map(answer),
          heard: report.reads.map(answer),
        },
        expected(tagOf(index), admitted),
      );
    });
  });
});

describe('names, arguments and frames on an admitted page', () => {
  const calls = [
    { call: 'a command of the program', command: 'focus_window', answer: { value: null } },
    { call: 'another letter case', command: 'Focus_window', answer: { error: refusal('Focus_window') } },
    { call: 'a trailing blank', command: 'focus_window ', answer: { error: refusal('focus_window ') } },
    { call: 'a misspelling', command: 'focus_windw', answer: { error: refusal('focus_windw') } },
    { call: 'closing the window', command: 'window.close', answer: { error: refusal('window.close') } },
    { call: 'minimising the window', command: 'window.minimize', answer: { error: refusal('window.minimize') } },
    { call: "the URL opener's other commands", command: 'url_opener.open_path', args: { path: '/' }, answer: { error: refusal('url_opener.open_path') } },
    { call: 'full screen on', command: 'window.set_fullscreen', args: { value: true }, answer: { value: null } },
    { call: 'full screen off', command: 'window.set_fullscreen', args: { value: false }, answer: { value: null } },
    { call: 'keeping above on', command: 'window.set_always_on_top', args: { value: true }, answer: { value: null } },
    { call: 'keeping above off', command: 'window.set_always_on_top', args: { value: false }, answer: { value: null } },
    { call: 'allowing capture', command: 'set_capture_allowed', args: { allowed: true }, answer: { error: CAPTURE_UNAVAILABLE } },
    { call: 'excluding capture', command: 'set_capture_allowed', args: { allowed: false }, answer: { error: CAPTURE_UNAVAILABLE } },
    {
      call: 'an integer for a boolean',
      command: 'set_capture_allowed',
      args: { allowed: 1 },
      answer: { error: 'invalid args `allowed` for command `set_capture_allowed`: invalid type: integer `1`, expected a boolean' },
    },
    {
      call: 'a missing argument',
      command: 'set_capture_allowed',
      args: {},
      answer: { error: 'invalid args `allowed` for command `set_capture_allowed`: command set_capture_allowed missing required key allowed' },
    },
    {
      call: 'arguments that are no object',
      command: 'set_capture_allowed',
      args: [true],
      answer: { error: 'invalid args `allowed` for command `set_capture_allowed`: command set_capture_allowed missing required key allowed' },
    },
  ];
  // Calls that a JSON plan cannot carry, made by the page itself; the last shows that the bridge
  // still works after the malformed ones.
  const pageCalls = [
    {
      call: 'raw bytes for a named argument',
      expression: "window.shellBridge.invoke('set_capture_allowed', new Uint8Array([1]))",
      answer: {
        error: 'invalid args `allowed` for command `set_capture_allowed`: command set_capture_allowed expected a value for key allowed but the IPC call used a bytes payload',
      },
    },
    { call: 'arguments that JSON cannot carry', expression: "window.shellBridge.invoke('focus_window', { count: 1n })", answer: { error: /BigInt/ } },
    {
      call: 'a lone surrogate in an argument, read as U+FFFD',
      expression: "window.shellBridge.invoke('arm_native_heartbeat', { req: { session_id: '\\ud800', session_token: 'A'.repeat(32) } })",
      answer: { error: 'invalid_session_id' },
    },
    {
      call: 'arguments nested deeper than the bridge reads',
      expression: "window.shellBridge.invoke('focus_window', { deep: JSON.parse('['.repeat(64) + ']'.repeat(64)) })",
      answer: { error: 'invalid bridge message: arguments nested deeper than 64 levels' },
    },
    {
      call: 'a message longer than the bridge reads',
      expression: "window.shellBridge.invoke('focus_window', { pad: 'x'.repeat(1 << 20) })",
      answer: { error: 'invalid bridge message: longer than 1048576 bytes' },
    },
    { call: 'a command right after them', expression: "window.shellBridge.invoke('focus_window')", answer: { value: null } },
  ];
  // The frame comes from the product's origin into a page of the development server: the test
  // build trusts its certificate only for hosts already opened in the window itself.
  const frameUrl = https(config.productHost, '/acl-frame.html');
  let program;
  let probeReport;

  before(() => {
    suite.site.reset();
    chainPages([
      {
        url: https(config.productHost),
        plan: {
          tag: 'calls',
          invoke: calls.map(({ command, args }) => ({ command, args })),
          read: pageCalls.map(({ expression }) => expression),
        },
      },
      {
        // A refused page's arguments are never read, however deep they nest.
        url: 'http://localhost:' + config.plainPort + '/acl/page',
        plan: {
          tag: 'refused-deep',
          read: [
            "window.shellBridge.invoke('focus_window', { deep: JSON.parse('['.repeat(10000) + ']'.repeat(10000)) })",
            "window.shellBridge.invoke('focus_window')",
          ],
        },
      },
      {
                url: 'http://localhost:' + config.devPort + '/acl-frame-host.html?frame=' + encodeURIComponent(frameUrl),
        plan: {
          tag: 'frame-host',
          waitFor: 'window.aclFrameReported === true',
          invoke: [{ command: 'focus_window' }],
          read: ['typeof window.shellBridge', 'typeof window.webkit?.messageHandlers?.shellBridge'],
        },
      },
    ]);
    program = suite.start();
    probeReport = chainReports(program);
  });
  after(() => program?.stop());

  calls.forEach(({ call, command, answer: expected }, index) => {
    it('answers ' + call + ' (' + JSON.stringify(command) + ')', async () => {
      const report = await probeReport('calls');
      assert.deepEqual(report.errors, []);
      assert.deepEqual(answer(report.invokes[index]), expected);
    });
  });

  pageCalls.forEach(({ call, answer: expected }, index) => {
    it('answers ' + call, async () => {
      const report = await probeReport('calls');
      const got = answer(report.reads[index]);
      if (expected.error instanceof RegExp) assert.match(got.error ?? '(no error)', expected.error);
      else assert.deepEqual(got, expected);
    });
  });

  it('refuses a page of another origin before reading its arguments, and stays up', async () => {
    const report = await probeReport('refused-deep');
    assert.deepEqual(report.reads.map(answer), [{ error: refusal('focus_window') }, { error: refusal('focus_window') }]);
  });

  it('refuses without a line on standard error', async () => {
    await probeReport('calls');
    assert.deepEqual(program.stderrLines().filter((line) => line.includes('not allowed')), []);
  });

  it('gives a frame of another admitted origin no way to the native side', async () => {
    // The page around the frame goes on only once the frame has reported; it has the bridge, and
    // its own scripts do not see the handler either.
    const top = await probeReport('frame-host');
    assert.equal(top.waitedOut, false, 'the frame never reported');
    assert.deepEqual(top.invokes.map(answer), [{ value: null }]);
    assert.deepEqual(top.reads.map((read) => read.value), ['object', 'undefined']);

    const frame = suite.site.reports().find((r) => r.kind === 'acl-frame');
    assert.equal(frame.from.host, config.productHost);
    assert.deepEqual({ bridge: frame.bridge, handler: frame.handler }, { bridge: 'undefined', handler: 'unreachable: TypeError' });
  });
});

// Links that leave the exam: a click that the page has not cancelled, on a link of the web, mail
// or telephone that opens a new window or is made with Ctrl or Shift, goes to the system's own
// handler (here a recording stand-in for xdg-open); every other click is left to the page.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, describe, it } from 'node:test';

import { waitUntil } from './harness.mjs';
import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();
// On the default port: the handler takes web addresses of any host there. The host is a loopback
// one, should a click that the page keeps open it in the page.
const opened = (name) => 'https://opened.localhost/' + name;

// Each link is clicked once, in this order, as the page's own script would click it.
const CLICKS = [
  { id: 'blank', target: '_blank', href: opened('blank'), taken: true },
  { id: 'doc-cancel', target: '_blank', href: opened('doc-cancel'), taken: false },
  { id: 'win-cancel', target: '_blank', href: opened('win-cancel'), taken: false },
  { id: 'ctrl', href: opened('ctrl'), init: { ctrlKey: true }, taken: true },
  { id: 'shift', href: opened('shift'), init: { shiftKey: true }, taken: true },
  { id: 'alt', target: '_blank', href: opened('alt'), init: { altKey: true }, taken: false },
  { id: 'mail', target: '_blank', href: 'mailto:candidat@example.invalid', taken: true },
  { id: 'file', target: '_blank', href: 'file:///etc/hostname', taken: false },
  { id: 'shadow', target: '_blank', href: opened('shadow'), shadow: true, taken: true },
  { id: 'last', target: '_blank', href: opened('last'), taken: true },
];

const PAGE = `<!doctype html><meta charset="utf-8"><body><div id="links"></div><script>
const clicks = ${JSON.stringify(CLICKS)};
// The page's own listeners, added after the program's script: each cancels one click.
document.addEventListener('click', (event) => { if (event.target.id === 'doc-cancel') event.preventDefault(); });
window.addEventListener('click', (event) => { if (event.target.id === 'win-cancel') event.preventDefault(); });
const links = document.getElementById('links');
for (const click of clicks) {
  const a = document.createElement('a');
  a.id = click.id; a.href = click.href; a.textContent = click.id;
  if (click.target) a.target = click.target;
  if (click.shadow) {
    const host = document.createElement('div');
    host.attachShadow({ mode: 'open' }).appendChild(a);
    links.appendChild(host);
  } else {
    links.appendChild(a);
  }
  click.element = a;
}
for (const click of clicks)
  click.element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, ...click.init }));
fetch('/__report', { method: 'POST', body: JSON.stringify({ kind: 'clicked', href: location.href }) });
</script>`;

describe('links of the exam page', () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'vovodive-e2e-xdg-open-'));
  const record = path.join(folder, 'opened.txt');
  after(() => rmSync(folder, { recursive: true, force: true }));

  it('go to the system only when the page left the click alone and the link leaves the exam', async () => {
    writeFileSync(path.join(folder, 'xdg-open'), '#!/bin/sh\nprintf "%s\\n" "$1" >> "$XDG_OPEN_RECORD"\n');
    chmodSync(path.join(folder, 'xdg-open'), 0o755);
    suite.site.reset();
    suite.site.setRoot(PAGE);
    const program = suite.start({ extraEnv: { PATH: folder + ':' + process.env.PATH, XDG_OPEN_RECORD: record } });
    const taken = CLICKS.filter((c) => c.taken).map((c) => c.href);
    const recorded = () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
    // Every click was made before the last one; each taken click reaches the handler.
    await waitUntil(() => taken.every((href) => recorded().includes(href)), {
      what: 'the system handler to be called for every taken link',
      context: () => 'recorded: ' + JSON.stringify(recorded()) + '\n' + program.describe(),
    });
    assert.deepEqual([...recorded()].sort(), [...taken].sort());
    const page = await suite.waitForReport(program, (r) => r.kind === 'clicked');
    assert.equal(page.href, suite.config.productOrigin + '/', 'the page itself stayed');
  });
});

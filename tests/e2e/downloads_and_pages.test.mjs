// What the candidate meets besides the exam pages: downloads with their notices and the
// program's own pages on its URI schemes.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { findWindow, probeUrl, waitUntil } from './harness.mjs';
import { useExamSuite } from './suite.mjs';

const suite = useExamSuite();

// The page reports every notice the program shows and clicks a download link for each address
// the test hands it through /__next.
const DOWNLOAD_PAGE = `<!doctype html><meta charset="utf-8"><body><script>
const report = (o) => fetch('/__report', { method: 'POST', body: JSON.stringify(o) });
new MutationObserver((records) => {
  for (const r of records) for (const n of r.addedNodes)
    if (n.id === 'zk-dl-toast') report({ kind: 'toast', text: n.textContent, background: n.style.background });
}).observe(document.body, { childList: true });
let last = '';
setInterval(async () => {
  const next = await (await fetch('/__next', { cache: 'no-store' })).text();
  if (next && next !== last) {
    last = next;
    // "HREF plain": a plain link, which the answer's own headers make a download.
    const [href, plain] = next.split(' ');
    const a = document.createElement('a');
    a.href = href;
    if (!plain) a.download = 'page-chosen-name.bin';
    document.body.appendChild(a); a.click();
  }
}, 100);
report({ kind: 'ready' });
</script>`;

const STARTED = '#0b1020', SUCCEEDED = '#14532d', FAILED = '#7f1d1d';
const rgb = (hex) => 'rgb(' + [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ') + ')';

describe('downloads of the exam page', () => {
  let program, downloads, next = '';
  const finished = (name, success = true) => '[downloads] terminé (success=' + success + ') : ' + name;
  const count = (line) => program.stderrLines().filter((l) => l === line).length;
  const download = async (href, name, success = true) => {
    const before = count(finished(name, success));
    next = href;
    await waitUntil(() => count(finished(name, success)) > before, { what: 'the download of ' + href, context: program.describe });
  };
  const toast = (text, colour) => suite.waitForReport(program, (r) => r.kind === 'toast' && r.text === text && r.background === rgb(colour));

  before(async () => {
    suite.site.reset();
    suite.site.setRoot(DOWNLOAD_PAGE);
    suite.site.route('/__next', (req, res) => { res.writeHead(200, { 'Cache-Control': 'no-store' }); res.end(next); });
    suite.site.route('/files/r%C3%A9sum%C3%A9.pdf', { type: 'application/pdf', body: '%PDF résumé' });
    suite.site.route('/files/..%2F..%2Fescape.txt', { type: 'text/plain', body: 'escape' });
    suite.site.route('/files/taken.txt', { type: 'text/plain', body: 'new' });
    suite.site.route('/files/two%0Alines%00.txt', { type: 'text/plain', body: 'two lines' });
    // The answer names a file outside the folder, as the engine's own suggestion would keep it.
    const attachment = (name) => ({ 'Content-Disposition': 'attachment; filename="' + name + '"' });
    suite.site.route('/files/crowd.txt', { type: 'text/plain', headers: attachment('../escaped.txt'), body: 'escaped' });
    suite.site.route('/files/broken.bin', (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': '100000' });
      res.write('abc');
      setTimeout(() => res.destroy(), 100);
    });
    program = suite.start();
    await findWindow(suite.display, undefined, { program });
    await suite.waitForReport(program, (r) => r.kind === 'ready');
    downloads = path.join(program.home, 'Downloads');
  });

  it('saves under the name from the address, then with a time suffix, with both notices', async () => {
    await download('/files/r%C3%A9sum%C3%A9.pdf', 'résumé.pdf');
    assert.ok(program.stderrLines().includes('[downloads] démarré : résumé.pdf'));
    assert.equal(readFileSync(path.join(downloads, 'résumé.pdf'), 'utf8'), '%PDF résumé');
    await toast('⬇ Téléchargement de résumé.pdf démarré…', STARTED);
    await toast('✓ résumé.pdf téléchargé — disponible dans votre dossier Téléchargements', SUCCEEDED);

    await download('/files/r%C3%A9sum%C3%A9.pdf?again', 'résumé.pdf');
    const suffixed = readdirSync(downloads).filter((n) => /^résumé-\d{10}\.pdf$/.test(n));
    assert.equal(suffixed.length, 1, readdirSync(downloads).join(', '));
    assert.equal(readFileSync(path.join(downloads, suffixed[0]), 'utf8'), '%PDF résumé');
  });

  it('never overwrites a file, not even one with the suffixed name', async () => {
    const seconds = Math.floor(Date.now() / 1000);
    for (const name of ['taken.txt', ...[0, 1, 2, 3].map((d) => 'taken-' + (seconds + d) + '.txt')])
      writeFileSync(path.join(downloads, name), 'old');
    await download('/files/taken.txt', 'taken.txt');
    const taken = readdirSync(downloads).filter((n) => n.startsWith('taken'));
    assert.ok(taken.every((n) => n.endsWith('.txt')));
    const fresh = taken.filter((n) => readFileSync(path.join(downloads, n), 'utf8') === 'new');
    assert.equal(fresh.length, 1, taken.join(', '));
    assert.equal(taken.filter((n) => readFileSync(path.join(downloads, n), 'utf8') === 'old').length, 5);
  });

  it('keeps an encoded path inside the Downloads folder', async () => {
    await download('/files/..%2F..%2Fescape.txt', '../../escape.txt');
    assert.equal(readFileSync(path.join(downloads, '.._.._escape.txt'), 'utf8'), 'escape');
    assert.ok(!existsSync(path.join(program.home, 'escape.txt')));
    assert.ok(!existsSync(path.join(path.dirname(program.home), 'escape.txt')));
  });

  it('writes a name with a line break or a NUL on one log line', async () => {
    await download('/files/two%0Alines%00.txt', 'two\\nlines\\0.txt');
    assert.ok(program.stderrLines().includes('[downloads] démarré : two\\nlines\\0.txt'));
    assert.equal(readFileSync(path.join(downloads, 'two_lines_.txt'), 'utf8'), 'two lines');
    assert.deepEqual(program.stderrLines().filter((line) => /^lines/.test(line)), []);
  });

  it('cancels a download that has no free name in the folder, writing nothing anywhere', async () => {
    // Every candidate of the coming minute is taken, as a page could take them with downloads
    // of its own.
    const seconds = Math.floor(Date.now() / 1000);
    for (let second = seconds - 1; second <= seconds + 60; ++second) {
      writeFileSync(path.join(downloads, 'crowd-' + second + '.txt'), 'old');
      for (let counter = 2; counter <= 1000; ++counter)
        writeFileSync(path.join(downloads, 'crowd-' + second + '-' + counter + '.txt'), 'old');
    }
    writeFileSync(path.join(downloads, 'crowd.txt'), 'old');
    const before = readdirSync(downloads).length;

    next = '/files/crowd.txt plain';
    await waitUntil(() => program.stderrLines().includes(finished('crowd.txt', false)), {
      what: 'the refused download to end', context: program.describe,
    });
    await toast('✗ Le téléchargement a échoué. Réessayez.', FAILED);
    assert.ok(program.stderrLines().some((line) => line.startsWith('[downloads] annulé : crowd.txt (no free name for it in ')));
    assert.ok(!program.stderrLines().includes('[downloads] démarré : crowd.txt'));
    assert.equal(readdirSync(downloads).length, before);
    assert.ok(!existsSync(path.join(program.home, 'escaped.txt')));
    assert.ok(!existsSync(path.join(path.dirname(program.home), 'escaped.txt')));
    assert.ok(readdirSync(downloads).every((n) => n === 'crowd.txt' || !readFileSync(path.join(downloads, n), 'utf8').includes('escaped')));
  });

  it('tells of a failed download', async () => {
    await download('/files/broken.bin', 'broken.bin', false);
    await toast('✗ Le téléchargement a échoué. Réessayez.', FAILED);
  });
});

describe('downloads without a Downloads folder', () => {
  it('are cancelled, writing nothing anywhere', async () => {
    suite.site.reset();
    let next = '';
    suite.site.setRoot(DOWNLOAD_PAGE);
    suite.site.route('/__next', (req, res) => { res.writeHead(200, { 'Cache-Control': 'no-store' }); res.end(next); });
    suite.site.route('/files/nofolder.txt', {
      type: 'text/plain', headers: { 'Content-Disposition': 'attachment; filename="escaped.txt"' }, body: 'escaped',
    });
    // A home whose Downloads folder cannot be made: a file holds its name.
    const home = mkdtempSync(path.join(tmpdir(), 'vovodive-e2e-nofolder-'));
    writeFileSync(path.join(home, 'Downloads'), 'not a folder');
    try {
      const program = suite.start({ extraEnv: { HOME: home } });
      await suite.waitForReport(program, (r) => r.kind === 'ready');
      next = '/files/nofolder.txt plain';
      await program.waitForLine(/^\[downloads\] terminé \(success=false\) : nofolder\.txt$/);
      assert.ok(program.stderrLines().some((line) => line.startsWith('[downloads] annulé : nofolder.txt (Downloads folder ')));
      assert.deepEqual(readdirSync(home).filter((name) => name.includes('escaped') || name.includes('nofolder')), []);
      assert.equal(readFileSync(path.join(home, 'Downloads'), 'utf8'), 'not a folder');
      await program.stop();
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});

describe('the program\'s own pages', () => {
  it('serves the update and compatibility pages for any path of their addresses', async () => {
    suite.site.reset();
    const read = ['document.title', 'document.documentElement.lang', 'document.body.innerText',
      'document.querySelector("a.download") && document.querySelector("a.download").href',
      'JSON.stringify(window.__shellInitTrace)'];
    const revoruvu = probeUrl('http://revoruvu.localhost/x/y?q=1', { tag: 'compat', read });
    suite.site.setRoot({ redirect: probeUrl('http://dovoridi.localhost/any/path', { tag: 'update', read, next: revoruvu }) });
    const program = suite.start();
    const [update, compat] = await Promise.all(['update', 'compat'].map((tag) =>
      suite.waitForReport(program, (r) => r.tag === tag && r.kind === 'probe')));

    const [title, lang, text, link, trace] = update.reads.map((r) => r.value);
    assert.equal(title, 'Mise à jour requise — Quorvexal');
    assert.equal(lang, 'fr');
    assert.match(text, /Nouvelle version disponible/);
    assert.match(text, /Version actuelle\u00a0: 1\.3\.0/);
    assert.equal(link, config().productOrigin + '/download');
    assert.equal(trace, '[0,1,2,3]');

    const [compatTitle, , compatText] = compat.reads.map((r) => r.value);
    assert.equal(compatTitle, 'Mise à jour de macOS requise');
    assert.match(compatText, /Cette version de macOS est trop ancienne pour passer l'examen\./);
    assert.doesNotMatch(compatText, /1\.3\.0/);
  });
});

describe('navigations inside a frame', () => {
  // The address the shell answers for its "dovoridi" scheme, on the default port, is here a real
  // server's: a frame that goes there lands on it and says so.
  let portEighty = [];
  before(async () => {
    const landed = '<!doctype html><script>parent.postMessage("frame-landed", "*");</script>';
    for (const address of ['127.0.0.1', '::1']) {
      const server = http.createServer((req, res) => { res.writeHead(200, { 'Content-Type': 'text/html' }); res.end(landed); });
      try {
        await new Promise((resolve, reject) => { server.once('error', reject); server.listen(80, address, resolve); });
        portEighty.push(server);
      } catch (error) {
        if (address !== '::1') throw new Error('a server on port 80 is needed (run the test in a network namespace of its own): ' + error.message);
      }
    }
  });
  after(() => Promise.all(portEighty.map((server) => new Promise((resolve) => server.close(resolve)))));

  it('keep a sandboxed frame of another origin in the frame when it goes to a scheme address', async () => {
    suite.site.reset();
    const escape = probeUrl('http://dovoridi.localhost/anything?x=1', { tag: 'frame-escape' });
    suite.site.route('/frame-start', `<!doctype html><script>location = ${JSON.stringify(escape)};</script>`);
    suite.site.setRoot({ redirect: 'http://localhost:' + config().devPort + '/frame-top' });
    suite.site.route('/frame-top', `<!doctype html><body>
<iframe sandbox="allow-scripts" src="http://127.0.0.1:${config().plainPort}/frame-start"></iframe>
<script>
window.addEventListener('message', (event) => {
  if (event.data === 'frame-landed')
    fetch('${config().productOrigin}/__report', { method: 'POST', body: JSON.stringify({ kind: 'top-alive', href: location.href }) });
});
</script>`);
    const program = suite.start();
    const first = await suite.waitForReport(program, (r) => r.kind === 'top-alive' || (r.kind === 'probe' && r.tag === 'frame-escape'));
    assert.deepEqual({ kind: first.kind, href: first.href }, { kind: 'top-alive', href: 'http://localhost:' + config().devPort + '/frame-top' });
    await program.stop();
  });
});

const config = () => suite.config;

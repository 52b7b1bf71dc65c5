import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useFreshPage, addInitScripts, routeSite, readResource, fill, html, ORIGIN } from './support.mjs';

const OVERLAY = '__zk_oldwebkit__';

let context;
let page;

useFreshPage((fresh) => ({ context, page } = fresh));

test('the page global is frozen, fixed and seen by the page\'s own scripts', async () => {
  await routeSite(context, {
    '/': html('<script>window.seenFirst = JSON.stringify(window.__ZK_VOVODIVE__);</script>'),
  });
  await addInitScripts(page, ['global']);
  await page.goto(`${ORIGIN}/`);

  assert.equal(await page.evaluate(() => window.seenFirst),
    '{"version":"1.3.0","platform":"linux","isVovodive":true}');
  const shape = await page.evaluate(() => {
    const descriptor = Object.getOwnPropertyDescriptor(window, '__ZK_VOVODIVE__');
    return {
      writable: descriptor.writable,
      enumerable: descriptor.enumerable,
      configurable: descriptor.configurable,
      frozen: Object.isFrozen(descriptor.value),
    };
  });
  assert.deepEqual(shape, { writable: false, enumerable: true, configurable: false, frozen: true });

  const tampered = await page.evaluate(() => {
    'use strict';
    const attempts = [
      () => { window.__ZK_VOVODIVE__ = { isVovodive: false }; },
      () => { window.__ZK_VOVODIVE__.isVovodive = false; },
      () => { delete window.__ZK_VOVODIVE__; },
    ];
    return attempts.filter((attempt) => { try { attempt(); return false; } catch { return true; } }).length;
  });
  assert.equal(tampered, 3, 'every change is refused');
  assert.equal(await page.evaluate(() => window.__ZK_VOVODIVE__.isVovodive), true);
});

test('running the global script again keeps the first object and raises nothing', async () => {
  await routeSite(context, { '/': html('') });
  await addInitScripts(page, ['global']);
  await page.goto(`${ORIGIN}/`);
  await page.evaluate(() => { window.firstObject = window.__ZK_VOVODIVE__; });

  const again = fill(await readResource('vovodive_global_script.js'), { '{{VERSION}}': '9.9.9', '{{PLATFORM}}': 'other' });
  await page.evaluate(again);
  assert.deepEqual(await page.evaluate(() => ({
    same: window.__ZK_VOVODIVE__ === window.firstObject,
    version: window.__ZK_VOVODIVE__.version,
  })), { same: true, version: '1.3.0' });
});

// The guard's probe of the syntax is an evaluation of text. Each case replaces the global evaluation
// before the guard runs, for text in the newer syntax only, to stand for an engine or a page policy.
function refuseNewSyntax(errorName) {
  const original = window.eval;
  window.eval = (source) => {
    if (/\?\.|\?\?/.test(source)) throw new globalThis[errorName]('refused');
    return original(source);
  };
}

const ENGINE_CASES = [
  { name: 'a current engine', evaluation: null, overlay: false },
  { name: 'an engine that cannot parse the syntax', evaluation: 'SyntaxError', overlay: true },
  { name: 'a page whose policy forbids evaluation', evaluation: 'EvalError', overlay: false },
];

for (const { name, evaluation, overlay } of ENGINE_CASES) {
  test(`engine guard: ${name} ${overlay ? 'gets' : 'does not get'} the overlay`, async () => {
    await routeSite(context, { '/': html('<main>exam</main>') });
    if (evaluation) {
      await page.addInitScript(refuseNewSyntax, evaluation);
    }
    await addInitScripts(page, ['engine_guard']);
    await page.goto(`${ORIGIN}/`);

    assert.equal(await page.evaluate(() => window.__zkWebkitGuard), true);
    assert.equal(await page.locator(`#${OVERLAY}`).count(), overlay ? 1 : 0);
  });
}

test('engine guard: the overlay covers the page with its French notice', async () => {
  await routeSite(context, { '/': html('<main>exam</main>') });
  await page.addInitScript(refuseNewSyntax, 'SyntaxError');
  await addInitScripts(page, ['engine_guard']);
  await page.goto(`${ORIGIN}/`);

  const overlay = await page.evaluate((id) => {
    const element = document.getElementById(id);
    const style = getComputedStyle(element);
    const box = element.getBoundingClientRect();
    return {
      count: document.querySelectorAll(`#${id}`).length,
      parent: element.parentElement.tagName,
      covers: box.left === 0 && box.top === 0 && box.width === innerWidth && box.height === innerHeight,
      zIndex: style.zIndex,
      background: style.backgroundColor,
      lines: [...element.children].map((child) => child.textContent),
      onTop: document.elementFromPoint(innerWidth / 2, innerHeight / 2).closest(`#${id}`) === element,
    };
  }, OVERLAY);
  assert.deepEqual(overlay, {
    count: 1,
    parent: 'BODY',
    covers: true,
    zIndex: '2147483647',
    background: 'rgb(11, 16, 32)',
    lines: [
      '\u26A0',
      'Version de macOS trop ancienne',
      "Cette version de macOS est trop ancienne pour passer l'examen. "
        + 'Veuillez mettre à jour macOS (Ventura 13 ou plus récent), puis relancer l\'application.',
    ],
    onTop: true,
  });
});

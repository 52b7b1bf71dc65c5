import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useFreshPage, routeSite, readResource, evaluateToast, html, ORIGIN } from './support.mjs';

const TOAST = 'zk-dl-toast';

let context;
let page;

useFreshPage((fresh) => ({ context, page } = fresh));

// The page listens for keys everywhere it can, in both phases, before the guard arrives.
const LISTENING_PAGE = html(`<input id="field" autofocus>
<script>
  window.seen = [];
  const note = (where) => (event) => window.seen.push(where + ':' + (event.key || event.code));
  document.addEventListener('keydown', note('document-capture'), true);
  document.body.addEventListener('keydown', note('body'));
  document.getElementById('field').addEventListener('keydown', note('field'));
  window.addEventListener('keydown', note('window'));
</script>`);

async function openWithKeyboardGuard() {
  await routeSite(context, { '/': LISTENING_PAGE });
  await page.goto(`${ORIGIN}/`);
  await page.evaluate(await readResource('keyboard_guard_script.js'));
  await page.focus('#field');
}

test('keyboard guard: Escape never reaches the page; other keys do', async () => {
  await openWithKeyboardGuard();
  await page.keyboard.press('Escape');
  await page.keyboard.press('a');
  assert.deepEqual(await page.evaluate(() => window.seen),
    ['document-capture:a', 'field:a', 'body:a', 'window:a']);
  assert.equal(await page.inputValue('#field'), 'a');
});

const KEY_EVENTS = [
  { name: 'key Escape', init: { key: 'Escape' }, swallowed: true },
  { name: 'code Escape with another key value', init: { key: 'Unidentified', code: 'Escape' }, swallowed: true },
  { name: 'key Enter', init: { key: 'Enter', code: 'Enter' }, swallowed: false },
];

for (const { name, init, swallowed } of KEY_EVENTS) {
  test(`keyboard guard: ${name} is ${swallowed ? 'swallowed' : 'passed on'}`, async () => {
    await openWithKeyboardGuard();
    const outcome = await page.evaluate((eventInit) => {
      const event = new KeyboardEvent('keydown', { ...eventInit, bubbles: true, cancelable: true });
      const notCancelled = document.getElementById('field').dispatchEvent(event);
      return { cancelled: !notCancelled, seenBy: window.seen.length };
    }, init);
    assert.deepEqual(outcome, swallowed ? { cancelled: true, seenBy: 0 } : { cancelled: false, seenBy: 4 });
  });
}

async function openForNotices() {
  await routeSite(context, { '/': html('<main>exam</main>') });
  await page.goto(`${ORIGIN}/`);
}

function toasts() {
  return page.evaluate((id) => [...document.querySelectorAll(`#${id}`)].map((toast) => {
    const style = getComputedStyle(toast);
    return {
      text: toast.textContent,
      elements: toast.children.length,
      parent: toast.parentElement.tagName,
      background: style.backgroundColor,
      position: style.position,
      pointerEvents: style.pointerEvents,
      zIndex: style.zIndex,
    };
  }), TOAST);
}

test('notice: shown at the bottom in the given colour, passing clicks through', async () => {
  await openForNotices();
  await evaluateToast(page, { message: '\u2B07 Téléchargement de report.pdf démarré\u2026', color: '#0b1020', durationMs: 15000 });
  assert.deepEqual(await toasts(), [{
    text: '\u2B07 Téléchargement de report.pdf démarré\u2026',
    elements: 0,
    parent: 'BODY',
    background: 'rgb(11, 16, 32)',
    position: 'fixed',
    pointerEvents: 'none',
    zIndex: '2147483647',
  }]);
  const placement = await page.evaluate((id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return { bottomGap: innerHeight - box.bottom, centred: Math.abs(box.left + box.width / 2 - innerWidth / 2) <= 1 };
  }, TOAST);
  assert.deepEqual(placement, { bottomGap: 24, centred: true });
});

test('notice: a second one replaces the first, whose timer leaves it alone', async () => {
  const start = new Date('2030-01-01T08:00:00Z');
  // Installed well before the pause, which must lie ahead of page time even on a slow machine.
  await page.clock.install({ time: start.getTime() - 3_600_000 });
  await page.clock.pauseAt(start);
  await openForNotices();

  await evaluateToast(page, { message: 'premier', color: '#0b1020', durationMs: 1000 });
  await evaluateToast(page, { message: 'second', color: '#14532d', durationMs: 5000 });
  assert.deepEqual((await toasts()).map(({ text, background }) => ({ text, background })),
    [{ text: 'second', background: 'rgb(20, 83, 45)' }]);

  await page.clock.runFor(1000);
  assert.deepEqual((await toasts()).map(({ text }) => text), ['second']);
  await page.clock.runFor(3999);
  assert.deepEqual((await toasts()).map(({ text }) => text), ['second']);
  await page.clock.runFor(1);
  assert.deepEqual(await toasts(), []);
});

const LITERAL_MESSAGES = [
  'Il a dit "bonjour" et \'au revoir\'',
  '<img src=x onerror="window.injected = true"><b>gras</b> &amp; </script>',
  'ligne 1\nligne 2\\fin\t\u2028${window.injected}',
];

for (const message of LITERAL_MESSAGES) {
  test(`notice: ${JSON.stringify(message)} is shown literally`, async () => {
    await openForNotices();
    await evaluateToast(page, { message, color: '#7f1d1d', durationMs: 8000 });
    const [toast] = await toasts();
    assert.equal(toast.text, message);
    assert.equal(toast.elements, 0);
    assert.equal(await page.evaluate(() => window.injected), undefined);
  });
}

test('notice: a document without a body gets none, and no error', async () => {
  await openForNotices();
  await evaluateToast(page, { message: 'premier', color: '#0b1020', durationMs: 15000 });
  await page.evaluate(() => document.body.remove());
  await evaluateToast(page, { message: 'second', color: '#0b1020', durationMs: 15000 });
  assert.deepEqual(await toasts(), []);
});

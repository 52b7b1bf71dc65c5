import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useFreshPage, addInitScripts, routeSite, html, ORIGIN } from './support.mjs';

const BANNER = '__zk_offline_banner__';
const START = new Date('2030-01-01T08:00:00Z');

let context;
let page;
let probes;

// Probes are held until the test answers them, so the page's state between two probes can be read.
function probeQueue() {
  const arrived = [];
  const waiting = [];
  return {
    handle(route) {
      if (waiting.length > 0) waiting.shift()(route);
      else arrived.push(route);
    },
    next() {
      return arrived.length > 0 ? Promise.resolve(arrived.shift()) : new Promise((resolve) => waiting.push(resolve));
    },
  };
}

// Lets page time run in small steps until the next probe reaches the site; returns it with the
// page time at which it was sent.
async function nextProbe() {
  let route;
  probes.next().then((arrived) => { route = arrived; });
  while (route === undefined) {
    await page.clock.runFor(100);
  }
  const sentAt = Number(new URL(route.request().url()).searchParams.get('__zk_ping'));
  return { route, sentAt };
}

function bannerText() {
  return page.evaluate((id) => document.getElementById(id)?.textContent ?? null, BANNER);
}

useFreshPage((fresh) => ({ context, page } = fresh));

beforeEach(async () => {
  probes = probeQueue();
  await routeSite(context, {
    '/': html('<main>exam</main>'),
    '/favicon.ico': (route) => probes.handle(route),
  });
  // Installed well before the pause, which must lie ahead of page time even on a slow machine.
  await page.clock.install({ time: START.getTime() - 3_600_000 });
  await page.clock.pauseAt(START);
});

async function openExam() {
  await addInitScripts(page, ['offline_banner']);
  await page.goto(`${ORIGIN}/`);
}

test('the banner needs two failed probes in a row and goes with the first answer', async () => {
  await openExam();

  const first = await nextProbe();
  assert.equal(first.sentAt, START.getTime() + 5000);
  const probe = new URL(first.route.request().url());
  assert.equal(first.route.request().method(), 'HEAD');
  assert.equal(probe.origin + probe.pathname, `${ORIGIN}/favicon.ico`);
  await first.route.abort();

  const second = await nextProbe();
  // Page time runs on while the aborted answer travels back, so only the interval's kind is
  // certain: 2 s after the failure, well before the 5 s of the normal watch.
  assert.ok(second.sentAt - first.sentAt >= 2000 && second.sentAt - first.sentAt < 5000,
    `re-check after a failure comes 2 s later, came after ${second.sentAt - first.sentAt} ms`);
  assert.equal(await bannerText(), null, 'one failure shows nothing');
  await second.route.abort();

  const third = await nextProbe();
  assert.equal(await bannerText(), 'Reconnexion en cours\u2026 votre épreuve continue.');
  const banner = await page.evaluate((id) => {
    const element = document.getElementById(id);
    const style = getComputedStyle(element);
    return { parent: element.parentElement.tagName, position: style.position, top: style.top,
      zIndex: style.zIndex, background: style.backgroundColor, color: style.color, count: document.querySelectorAll(`#${id}`).length };
  }, BANNER);
  assert.deepEqual(banner, { parent: 'BODY', position: 'fixed', top: '0px', zIndex: '2147483646',
    background: 'rgb(58, 47, 0)', color: 'rgb(255, 232, 163)', count: 1 });
  await third.route.abort();

  const fourth = await nextProbe();
  assert.equal(await page.locator(`#${BANNER}`).count(), 1, 'a third failure keeps the one banner');
  await fourth.route.fulfill({ status: 204 });

  const fifth = await nextProbe();
  assert.ok(fifth.sentAt - fourth.sentAt >= 5000, 'after a success the watch goes back to 5 s');
  assert.equal(await bannerText(), null, 'the first success removes the banner');
  await fifth.route.abort();

  const sixth = await nextProbe();
  assert.equal(await bannerText(), null, 'the count started again from zero');
  await sixth.route.abort();
  await nextProbe();
  assert.notEqual(await bannerText(), null);
});

test('an answer with an error status counts as success', async () => {
  await openExam();
  for (const status of [404, 500]) {
    await (await nextProbe()).route.abort();
    await (await nextProbe()).route.abort();
    const answered = await nextProbe();
    assert.notEqual(await bannerText(), null);
    await answered.route.fulfill({ status, body: 'no' });
    await nextProbe();
    assert.equal(await bannerText(), null, `status ${status} removes the banner`);
  }
});

test('an offline event only looks at once; two failed probes are still needed', async () => {
  await openExam();
  await page.evaluate(() => window.dispatchEvent(new Event('offline')));
  assert.equal(await bannerText(), null);

  const first = await nextProbe();
  assert.ok(first.sentAt < START.getTime() + 5000, 'the event brings the probe forward');
  await first.route.abort();
  const second = await nextProbe();
  assert.equal(await bannerText(), null);
  await second.route.abort();
  const third = await nextProbe();
  assert.notEqual(await bannerText(), null);

  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  assert.notEqual(await bannerText(), null, 'an online event alone does not hide it');
  await third.route.fulfill({ status: 200 });
});

test('a probe unanswered for 5 s is aborted and counts as a failure', async () => {
  const aborted = [];
  page.on('requestfailed', (request) => aborted.push(request.url()));
  await openExam();

  const first = await nextProbe();
  await page.clock.runFor(5000);
  const second = await nextProbe();
  assert.ok(second.sentAt - first.sentAt >= 7000 && second.sentAt - first.sentAt < 7200,
    'the time-out counts as a failure: re-check 2 s after it');
  assert.equal(await bannerText(), null);
  await page.clock.runFor(5000);
  await nextProbe();
  assert.notEqual(await bannerText(), null, 'two timed-out probes show the banner');
  assert.deepEqual(aborted, [first.route.request().url(), second.route.request().url()]);
});

test('without request abortion, the answer of a timed-out probe is ignored', async () => {
  // Counts settled probes one microtask after the watch's own handlers have run.
  await page.addInitScript(() => {
    delete window.AbortController;
    window.__probesSettled = 0;
    const pageFetch = window.fetch;
    window.fetch = function (...args) {
      const pending = pageFetch.apply(this, args);
      const counted = () => Promise.resolve().then(() => { window.__probesSettled += 1; });
      pending.then(counted, counted);
      return pending;
    };
  });
  await openExam();

  const first = await nextProbe();
  await page.clock.runFor(5000);
  const second = await nextProbe();
  await page.clock.runFor(5000);
  const third = await nextProbe();
  assert.notEqual(await bannerText(), null);

  await first.route.fulfill({ status: 200 });
  await second.route.fulfill({ status: 200 });
  await page.waitForFunction(() => window.__probesSettled === 2, null, { polling: 50 });
  assert.notEqual(await bannerText(), null, 'late answers change nothing');
  await third.route.fulfill({ status: 200 });
  await page.waitForFunction(() => window.__probesSettled === 3, null, { polling: 50 });
  assert.equal(await bannerText(), null, 'a timely answer still counts');
});

import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useFreshPage, addInitScripts, routeSite, html, ORIGIN } from './support.mjs';

const TOKEN_URL = '/auth/v1/token?grant_type=password';
const AUTH_OK = (reason) => `[zk-login] auth ok (${reason}) \u2014 attente synchro cookie\u2026`;

let context;
let page;
let site;
let requests;
let logs;
let loginBody;
let destinationAnswer;

useFreshPage((fresh) => ({ context, page } = fresh));

beforeEach(async () => {
  logs = [];
  page.on('console', (message) => logs.push(message.text()));
  loginBody = '<form>login</form>';
  destinationAnswer = null;
  site = {
    '/': html('home'),
    '/login': (route) => route.fulfill(html(loginBody)),
    '/exam': html('exam'),
    '/home': html('home'),
    // The navigation step's own fetches may be answered by the test; the final navigation is served.
    '/dashboard': (route) => (destinationAnswer && !route.request().isNavigationRequest()
      ? destinationAnswer(route) : route.fulfill(html('dashboard'))),
    '/auth/v1/token': { status: 200, contentType: 'application/json', body: '{"access_token":"t"}' },
  };
  requests = await routeSite(context, site);
});

async function open(pathAndQuery) {
  await addInitScripts(page, ['offline_banner', 'global', 'login_redirect', 'engine_guard']);
  await page.goto(ORIGIN + pathAndQuery);
}

function loginUrl(next) {
  return next === undefined ? '/login' : `/login?next=${encodeURIComponent(next)}`;
}

function navigationsAfterLogin() {
  return requests.filter((request) => request.navigation && !new URL(request.url).pathname.startsWith('/login'))
    .map((request) => request.url);
}

function fetchesOf(pathname) {
  return requests.filter((request) => !request.navigation && new URL(request.url).pathname === pathname).length;
}

// Calls fetch in the page and waits out the token layer's settling delay: a timer of the same
// length set after the script's own fires after it.
function fetchAndSettle(url, init) {
  return page.evaluate(async ({ url, init }) => {
    const response = await fetch(url, init);
    await new Promise((resolve) => setTimeout(resolve, 200));
    return { status: response.status, going: window.__zkGoing === true };
  }, { url, init });
}

test('token layer: a successful password grant on the login page leads to one navigation', async () => {
  await open(loginUrl('/dashboard'));
  const result = await fetchAndSettle(TOKEN_URL, { method: 'POST', body: '{}' });
  assert.deepEqual(result, { status: 200, going: true });
  await page.waitForURL(`${ORIGIN}/dashboard`);

  assert.deepEqual(navigationsAfterLogin(), [`${ORIGIN}/dashboard`]);
  assert.deepEqual(logs.filter((line) => line.startsWith('[zk-login]')),
    [AUTH_OK('fetch'), `[zk-login] cookie synchro -> ${ORIGIN}/dashboard`]);
});

const TOKEN_CASES = [
  { name: 'a failed token request', page: loginUrl('/dashboard'), url: TOKEN_URL, answer: 401 },
  { name: 'a refresh grant', page: loginUrl('/dashboard'), url: '/auth/v1/token?grant_type=refresh_token', answer: 200 },
  { name: 'a password grant away from the login page', page: '/exam', url: TOKEN_URL, answer: 200 },
  { name: 'a password grant on a page below the login path', page: '/login/help', url: TOKEN_URL, answer: 200 },
];

for (const { name, page: at, url, answer } of TOKEN_CASES) {
  test(`token layer: ${name} leads nowhere`, async () => {
    await context.route('**/auth/v1/token*', (route) => route.fulfill({ status: answer, body: '{}' }));
    await open(at);
    const result = await fetchAndSettle(url, { method: 'POST' });
    assert.deepEqual(result, { status: answer, going: false });
  });
}

test('token layer: the page\'s request is passed through untouched', async () => {
  await open(loginUrl('/dashboard'));
  const seen = await page.evaluate(async (url) => {
    const request = new Request(url, { method: 'POST', headers: { 'x-probe': '1' }, body: 'grant' });
    const response = await fetch(request);
    return { status: response.status, body: await response.json(), patched: window.__zkFetchPatch };
  }, TOKEN_URL);
  assert.deepEqual(seen, { status: 200, body: { access_token: 't' }, patched: true });
  await page.waitForURL(`${ORIGIN}/dashboard`);
});

const HISTORY_CASES = [
  {
    name: 'a client-side move that the router bounces back to the login page',
    script: "history.pushState({}, '', '/dashboard'); history.replaceState({}, '', '/login');",
    lands: `${ORIGIN}/dashboard`,
    reason: 'history.pushState',
  },
  {
    name: 'a state change without an address',
    script: "history.replaceState({ step: 2 }, '');",
    lands: `${ORIGIN}/`,
    reason: 'history.replaceState',
  },
  {
    name: 'a history function the page replaced before load',
    pageScript: 'const own = history.pushState; history.pushState = function () { return own.apply(this, arguments); };',
    script: "history.pushState({}, '', '/home'); history.replaceState({}, '', '/login');",
    lands: `${ORIGIN}/home`,
    reason: 'history.pushState',
  },
];

for (const { name, pageScript, script, lands, reason } of HISTORY_CASES) {
  test(`history layer: ${name} leads to one navigation`, async () => {
    if (pageScript) loginBody = `<script>${pageScript}</script>`;
    await open(loginUrl('/exam'));
    await page.evaluate(script);
    await page.waitForURL(lands);
    assert.deepEqual(navigationsAfterLogin(), [lands]);
    assert.equal(logs.filter((line) => line.startsWith('[zk-login] auth ok')).join(), AUTH_OK(reason));
  });
}

test('history layer: a move that leaves the login page is the router\'s own', async () => {
  await open(loginUrl('/exam'));
  const going = await page.evaluate(async () => {
    history.pushState({}, '', '/dashboard');
    await new Promise((resolve) => setTimeout(resolve, 0));
    return window.__zkGoing === true;
  });
  assert.equal(going, false);
});

for (const { name, write } of [
  { name: 'local storage', write: () => localStorage.setItem('sb-project-auth-token', '{}') },
  { name: 'a cookie', write: () => { document.cookie = 'sb-project-auth-token=abc; path=/'; } },
]) {
  test(`watchdog: a session appearing in ${name} leads to one navigation`, async () => {
    await open(loginUrl('/dashboard'));
    await page.evaluate(write);
    await page.waitForURL(`${ORIGIN}/dashboard`);
    assert.deepEqual(navigationsAfterLogin(), [`${ORIGIN}/dashboard`]);
    assert.ok(logs.includes(AUTH_OK('watchdog')));
  });
}

test('watchdog: a session already there at load does not count, only its appearance', async () => {
  const start = new Date('2030-01-01T08:00:00Z');
  // Installed well before the pause, which must lie ahead of page time even on a slow machine.
  await page.clock.install({ time: start.getTime() - 3_600_000 });
  await page.clock.pauseAt(start);
  await page.addInitScript(() => localStorage.setItem('sb-project-auth-token', '{}'));
  await open(loginUrl('/dashboard'));

  await page.clock.runFor(4000);
  assert.equal(await page.evaluate(() => window.__zkGoing === true), false);

  await page.evaluate(() => localStorage.removeItem('sb-project-auth-token'));
  await page.clock.runFor(400);
  await page.evaluate(() => { document.cookie = 'sb-other-auth-token=abc; path=/'; });
  await page.clock.runFor(400);
  await page.waitForURL(`${ORIGIN}/dashboard`);
  assert.ok(logs.includes(AUTH_OK('watchdog')));
});

test('the three layers firing together make a single navigation', async () => {
  const held = [];
  destinationAnswer = (route) => { held.push(route); };
  await open(loginUrl('/dashboard'));
  // A sign-in as the site does it: token request, session stored, router bounce; then long enough
  // for every layer to have had its turn while the destination is held.
  await page.evaluate(async (url) => {
    await fetch(url, { method: 'POST' });
    localStorage.setItem('sb-project-auth-token', '{}');
    history.pushState({}, '', '/dashboard');
    history.replaceState({}, '', '/login?next=%2Fdashboard');
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }, TOKEN_URL);

  assert.equal(held.length, 1, 'one series of attempts');
  await held[0].fulfill(html('dashboard'));
  await page.waitForURL(`${ORIGIN}/dashboard`);
  assert.deepEqual(navigationsAfterLogin(), [`${ORIGIN}/dashboard`]);
  assert.equal(logs.filter((line) => line.startsWith('[zk-login] auth ok')).length, 1);
});

// Answers fulfilled by the test are not followed through redirects, so the cases below vary the
// answer's status and the destination's own address.
test('navigation step: tries again after a network error or a failed answer', async () => {
  let attempts = 0;
  destinationAnswer = (route) => {
    attempts += 1;
    if (attempts === 1) return route.abort('connectionreset');
    if (attempts === 2) return route.fulfill({ status: 503, body: 'busy' });
    return route.fulfill(html('dashboard'));
  };
  await open(loginUrl('/dashboard'));
  await page.evaluate((url) => fetch(url, { method: 'POST' }), TOKEN_URL);
  await page.waitForURL(`${ORIGIN}/dashboard`);

  assert.equal(attempts, 3);
  assert.deepEqual(navigationsAfterLogin(), [`${ORIGIN}/dashboard`]);
  assert.ok(logs.includes(`[zk-login] cookie synchro -> ${ORIGIN}/dashboard`));
});

test('navigation step: an answer whose address still names the login page is not taken', async () => {
  let secondAttempt;
  const secondArrived = new Promise((resolve) => { secondAttempt = resolve; });
  let attempts = 0;
  destinationAnswer = (route) => {
    attempts += 1;
    if (attempts === 2) secondAttempt();
    return route.fulfill(html('dashboard'));
  };
  await open(loginUrl('/dashboard?from=/login'));
  await page.evaluate((url) => fetch(url, { method: 'POST' }), TOKEN_URL);
  await secondArrived;
  assert.deepEqual(navigationsAfterLogin(), []);
});

for (const { name, answer, timeoutLine } of [
  { name: 'failed answers', answer: (route) => route.fulfill({ status: 503, body: 'busy' }), timeoutLine: true },
  { name: 'network errors', answer: (route) => route.abort('connectionreset'), timeoutLine: false },
]) {
  test(`navigation step: after 40 attempts with ${name} it goes to the destination anyway`, async () => {
    let attempts = 0;
    destinationAnswer = (route) => { attempts += 1; return answer(route); };
    await open(loginUrl('/dashboard'));
    await page.evaluate((url) => fetch(url, { method: 'POST' }), TOKEN_URL);
    await page.waitForURL(`${ORIGIN}/dashboard`, { timeout: 60000 });

    assert.equal(attempts, 40);
    assert.deepEqual(navigationsAfterLogin(), [`${ORIGIN}/dashboard`]);
    const fallback = `[zk-login] timeout synchro cookie, fallback ${ORIGIN}/dashboard`;
    assert.equal(logs.includes(fallback), timeoutLine);
  });
}

// A crafted login link must not carry the locked window off the exam site or run script in it.
const DESTINATION_CASES = [
  { next: 'https://evil.test/steal', lands: `${ORIGIN}/` },
  { next: '//evil.test/steal', lands: `${ORIGIN}/` },
  { next: '/\\evil.test/steal', lands: `${ORIGIN}/` },
  { next: 'javascript:alert(document.domain)//', lands: `${ORIGIN}/` },
  { next: 'data:text/html,<script>alert(1)</script>', lands: `${ORIGIN}/` },
  { next: '', lands: `${ORIGIN}/` },
  { next: undefined, lands: `${ORIGIN}/` },
  { next: '/dashboard?tab=2', lands: `${ORIGIN}/dashboard?tab=2` },
  { next: 'dashboard', lands: `${ORIGIN}/dashboard` },
  { next: '/.//evil.test/steal', lands: `${ORIGIN}//evil.test/steal` },
];

for (const { next, lands } of DESTINATION_CASES) {
  test(`destination: next=${JSON.stringify(next)} lands on ${lands}`, async () => {
    const dialogs = [];
    page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
    site['//evil.test/steal'] = html('still the exam site');
    await open(loginUrl(next));
    await page.evaluate((url) => fetch(url, { method: 'POST' }), TOKEN_URL);
    await page.waitForURL(lands);

    assert.deepEqual(navigationsAfterLogin(), [lands]);
    assert.deepEqual(requests.filter((request) => new URL(request.url).origin !== ORIGIN), []);
    assert.deepEqual(dialogs, []);
  });
}

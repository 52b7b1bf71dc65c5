// Shared fixture of the page-script tests: Debian's Chromium, the scripts as the window installs
// them, and a routed exam site so that no real server is needed.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, afterEach, before, beforeEach } from 'node:test';
import { chromium } from 'playwright-core';

export const ORIGIN = 'https://exam.test';

const SOURCE_DIR = process.env.VOVODIVE_SOURCE_DIR
  ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// One browser for the test file and a fresh context and page for every test, handed to `assign`
// before the file's own beforeEach hooks run.
export function useFreshPage(assign) {
  let browser;
  let context;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser.close(); });
  beforeEach(async () => {
    context = await browser.newContext();
    assign({ context, page: await context.newPage() });
  });
  afterEach(async () => { await context.close(); });
}

export function readResource(fileName) {
  return readFile(path.join(SOURCE_DIR, 'scripts', fileName), 'utf8');
}

// Plain text substitution, as the program fills its templates: no escaping, no `$` patterns.
export function fill(template, values) {
  let text = template;
  for (const [placeholder, value] of Object.entries(values)) {
    text = text.split(placeholder).join(value);
  }
  return text;
}

const INIT_SCRIPTS = {
  offline_banner: () => readResource('offline_banner_script.js'),
  global: async () => fill(await readResource('vovodive_global_script.js'),
    { '{{VERSION}}': '1.3.0', '{{PLATFORM}}': 'linux' }),
  login_redirect: () => readResource('login_redirect_script.js'),
  engine_guard: () => readResource('engine_guard_script.js'),
};

// Adds the named initialization scripts in the window's own order, whatever order they are named in.
export async function addInitScripts(page, names) {
  for (const name of Object.keys(INIT_SCRIPTS)) {
    if (names.includes(name)) await page.addInitScript({ content: await INIT_SCRIPTS[name]() });
  }
}

export async function evaluateToast(page, { message, color, durationMs }) {
  const script = fill(await readResource('download_toast_script.js'), {
    '{{MESSAGE}}': JSON.stringify(message),
    '{{COLOR}}': color,
    '{{DURATION_MS}}': String(durationMs),
  });
  await page.evaluate(script);
}

export function html(body) {
  return { status: 200, contentType: 'text/html; charset=utf-8', body: `<!DOCTYPE html><html><body>${body}</body></html>` };
}

// Routes the exam site through `handlers` (path -> fulfil options, or a function of the route).
// Every request is recorded; a request to any other site is refused and recorded too.
export async function routeSite(context, handlers) {
  const requests = [];
  await context.route('**/*', async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    requests.push({ url: request.url(), method: request.method(), navigation: request.isNavigationRequest() });
    if (url.origin !== ORIGIN) return route.abort('blockedbyclient');
    const handler = handlers[url.pathname];
    if (handler === undefined) return route.fulfill({ status: 404, body: 'not found' });
    if (typeof handler === 'function') return handler(route);
    return route.fulfill(handler);
  });
  return requests;
}

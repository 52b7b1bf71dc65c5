import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useFreshPage, readResource, fill } from './support.mjs';

// What the build puts in place of the operator's origin.
const PRODUCT_ORIGIN = 'https://examen.quorvexal.example';

let context;
let page;

useFreshPage((fresh) => ({ context, page } = fresh));

// Serves a page as the scheme handler answers: every path, the same text, as UTF-8 HTML.
async function serve(scheme, fileName, version) {
  const built = (await readResource(fileName)).split('@PRODUCT_ORIGIN@').join(PRODUCT_ORIGIN);
  const body = fill(built, { '{{VERSION}}': version });
  await context.route(`http://${scheme}.localhost/**`, (route) => route.fulfill({
    status: 200, headers: { 'content-type': 'text/html; charset=utf-8' }, body,
  }));
  await page.goto(`http://${scheme}.localhost/`);
}

function rendered(selectors) {
  return page.evaluate((wanted) => ({
    lang: document.documentElement.lang,
    title: document.title,
    texts: wanted.map((selector) => document.querySelector(selector)?.textContent.replace(/[ \t\n\r]+/g, ' ').trim() ?? null),
    leftovers: /\{\{|@PRODUCT_ORIGIN@/.test(document.documentElement.outerHTML),
  }), selectors);
}

test('update page: French notice with the version and the download link', async () => {
  await serve('dovoridi', 'update_page.html', '1.3.0');
  assert.deepEqual(await rendered(['.badge', 'h1', 'p:nth-of-type(1)', 'p:nth-of-type(2)', 'a', '.version']), {
    lang: 'fr',
    title: 'Mise à jour requise — Quorvexal',
    texts: [
      'Mise à jour requise',
      'Nouvelle version disponible',
      'Votre version de Quorvexal Vovodive est obsolète.',
      'Téléchargez la nouvelle version pour pouvoir passer un examen.',
      'Télécharger la mise à jour',
      'Version actuelle\u00A0: 1.3.0',
    ],
    leftovers: false,
  });
  assert.equal(await page.getAttribute('a', 'href'), `${PRODUCT_ORIGIN}/download`);
  assert.equal(await page.evaluate(() => document.querySelector('.badge').innerText), 'MISE À JOUR REQUISE');

  const background = () => page.evaluate(() => getComputedStyle(document.querySelector('a')).backgroundColor);
  assert.equal(await background(), 'rgb(230, 237, 246)');
  await page.hover('a');
  assert.equal(await background(), 'rgb(204, 214, 230)');
});

test('compatibility page: French notice with the update steps and an empty version line', async () => {
  await serve('revoruvu', 'compat_page.html', '');
  assert.deepEqual(await rendered(['.icon', 'h1', 'p strong', 'p:not(.steps)', '.steps', '.version']), {
    lang: 'fr',
    title: 'Mise à jour de macOS requise',
    texts: [
      '\u26A0',
      'Mise à jour de macOS requise',
      'macOS Ventura (13)',
      "Cette version de macOS est trop ancienne pour passer l'examen. Veuillez mettre à jour vers "
        + "macOS Ventura (13) ou plus récent, puis relancer l'application.",
      'Pour mettre à jour : menu Pomme \uF8FF \u2192 Réglages Système \u2192 Général \u2192 Mise à jour de logiciels.',
      '',
    ],
    leftovers: false,
  });
});

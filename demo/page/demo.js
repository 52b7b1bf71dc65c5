// The demo exam page. It listens to every event of the program, calls every native command and
// shows each answer and each event as it comes. The site hands it the exam session (id and token)
// and the demo script's orders: "enter" enters the exam, "exit" leaves it; the person at the
// keyboard can do the same with the two buttons. Each step is reported to the site, which the demo
// script waits on.
const identity = window.__ZK_VOVODIVE__;

const COMMANDS = [
  ['focus_window', 'met la fenêtre au premier plan'],
  ['set_capture_allowed', "autorise la capture d'écran"],
  ['attestation_context', 'identifiant du poste et empreinte du programme'],
  ['list_forbidden_apps', 'applications interdites ouvertes'],
  ['close_forbidden_apps', 'ferme les applications interdites'],
  ['enter_exam_mode', "entre dans l'épreuve et verrouille le poste"],
  ['arm_native_heartbeat', 'arme le battement natif vers le site'],
  ['exit_exam_mode', "quitte l'épreuve et libère le poste"],
];

const EVENTS = [
  ['vovodive://violation', 'Violation'],
  ['vovodive://forbidden-process', 'Application interdite ouverte'],
  ['vovodive://forbidden-cleared', "Plus d'application interdite"],
  ['vovodive://scanner-error', "Échec de l'analyse des processus"],
  ['vovodive://vm-detected', 'Machine virtuelle détectée'],
  ['vovodive://multi-screen-detected', 'Plusieurs écrans'],
];

const MODES = {
  setup: { state: 'Préparation', banner: 'Préparation — poste libre' },
  exam: { state: 'Épreuve en cours', banner: 'Épreuve en cours — poste verrouillé' },
  post_exam: { state: 'Épreuve terminée', banner: 'Épreuve terminée — poste libéré' },
};

const POLL_MS = 500;
const JOURNAL_LENGTH = 6;

const $ = (id) => document.getElementById(id);
const time = (ms) => new Date(ms).toLocaleTimeString('fr-FR');
const list = (names) => (names.length ? names.join(', ') : 'aucune');

// The last answer of each command, as reported to the site.
const answers = {};
const eventCounts = new Map();
let session;
let mode = 'setup';
let busy = false;
let enteredAt;
let leftAt;
let beatsShown = 0;
let ordersDone = 0;

function report(message) {
  return fetch('/__report', { method: 'POST', body: JSON.stringify(message) }).catch(() => undefined);
}

// Resolves once what the page shows now has been painted.
function afterPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
}

async function getJson(url) {
  const response = await fetch(url, { cache: 'no-store' });
  if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
  return response.json();
}

// ---- commands ------------------------------------------------------------------------------------

function describeAnswer(command, value) {
  if (value === null || value === undefined) return 'OK';
  if (command === 'attestation_context') {
    return 'poste ' + value.device_id + ' · empreinte ' + String(value.binary_hash).slice(0, 16) + '…';
  }
  if (command === 'list_forbidden_apps') {
    return value.length ? value.map((app) => app.name + ' (pid ' + app.pid + ')').join(', ') : 'aucune application interdite ouverte';
  }
  if (command === 'close_forbidden_apps') return 'fermées : ' + list(value.killed) + ' · encore ouvertes : ' + list(value.remaining);
  return JSON.stringify(value);
}

function showAnswer(command, className, text) {
  const cell = $('answer-' + command);
  cell.className = className;
  cell.textContent = text;
}

async function call(command, args) {
  showAnswer(command, 'pending', 'en attente…');
  let answer;
  try {
    if (!window.shellBridge) throw 'pont natif absent';
    const value = await window.shellBridge.invoke(command, args);
    answer = { command, ok: true, value: value ?? null };
    showAnswer(command, 'ok', describeAnswer(command, value));
  } catch (error) {
    const text = typeof error === 'string' ? error : String(error?.message ?? error);
    answer = { command, ok: false, error: text };
    showAnswer(command, 'error', 'Erreur : ' + text);
  }
  answers[command] = answer;
  return answer;
}

function skip(command, reason) {
  answers[command] = { command, skipped: reason };
  showAnswer(command, 'pending', 'non appelée : ' + reason);
}

// Closing kills processes of the whole machine: done unasked only when none is open.
async function listAndClose() {
  const listed = await call('list_forbidden_apps');
  if (listed.ok && listed.value.length === 0) await call('close_forbidden_apps');
  else skip('close_forbidden_apps', 'des applications interdites sont ouvertes (bouton ci-dessous)');
}

async function runCalls() {
  await call('focus_window');
  // Capture allowed, so that the demo's screenshots show the page.
  await call('set_capture_allowed', { allowed: true });
  await call('attestation_context');
  await listAndClose();
}

// ---- the exam ------------------------------------------------------------------------------------

function request(withToken) {
  const req = { session_id: session.session_id };
  if (withToken && session.session_token) req.session_token = session.session_token;
  return { req };
}

function showMode(next) {
  mode = next;
  document.body.dataset.mode = next;
  $('state').textContent = MODES[next].state;
  $('banner').textContent = MODES[next].banner;
  $('enter').hidden = next === 'exam';
  $('enter').textContent = next === 'post_exam' ? "Recommencer l'épreuve" : "Commencer l'épreuve";
  $('exit').hidden = next !== 'exam';
  showTimer();
}

function showTimer() {
  const seconds = (from, to = Date.now()) => Math.floor((to - from) / 1000);
  let text = '—';
  if (mode === 'exam') {
    text = 'depuis ' + seconds(enteredAt) + ' s';
    if (session.interactive || session.hold_seconds === null) text += " — quittez l'épreuve avec le bouton « Quitter l'épreuve »";
    else text += ' sur les ' + session.hold_seconds + ' s prévues, puis sortie automatique';
  } else if (mode === 'post_exam') {
    text = 'terminée à ' + time(leftAt) + ' après ' + seconds(enteredAt, leftAt) + ' s';
  }
  $('timer').textContent = text;
}

// Runs one step of the exam at a time: a click during another step is dropped.
async function step(kind, body) {
  if (busy) return;
  busy = true;
  try {
    await body();
    await afterPaint();
    await report({ kind, mode, answers });
  } finally {
    busy = false;
  }
}

function enterExam() {
  return step('entered', async () => {
    if (mode === 'exam') return;
    const entered = await call('enter_exam_mode', request(true));
    if (!entered.ok) return;
    enteredAt = Date.now();
    showMode('exam');
    if (session.session_token) await call('arm_native_heartbeat', request(true));
    else skip('arm_native_heartbeat', 'le site ne donne pas de jeton de session');
    await call('focus_window');
  });
}

function leaveExam() {
  return step('left', async () => {
    if (mode !== 'exam') return;
    const left = await call('exit_exam_mode', request(false));
    if (!left.ok) return;
    leftAt = Date.now();
    showMode('post_exam');
  });
}

async function follow() {
  try {
    const state = await getJson('/__demo/state');
    if (state.beats !== beatsShown) {
      beatsShown = state.beats;
      $('beats').textContent = String(beatsShown);
      await afterPaint();
      report({ kind: 'beats', count: beatsShown });
    }
    // An order waits while a click's step runs.
    while (ordersDone < state.orders.length && !busy) {
      const order = state.orders[ordersDone++];
      await (order === 'enter' ? enterExam() : leaveExam());
    }
  } catch {
    // No demo site (the page opened elsewhere) or the site has stopped: only the buttons remain.
  }
  showTimer();
  setTimeout(follow, POLL_MS);
}

// ---- events --------------------------------------------------------------------------------------

function describeEvent(event, payload) {
  switch (event) {
    case 'vovodive://violation':
      return payload.message + ' (' + payload.kind + ', ' + time(Number(payload.timestamp_ms)) + ')';
    case 'vovodive://forbidden-process':
      return 'processus « ' + payload.process + ' »';
    case 'vovodive://forbidden-cleared':
      return '—';
    case 'vovodive://scanner-error':
      return String(payload);
    case 'vovodive://vm-detected':
      return (payload.strong ? 'signes forts : ' : 'signes faibles : ') + list(payload.signals);
    case 'vovodive://multi-screen-detected':
      return payload.count + ' écrans';
    default:
      return JSON.stringify(payload);
  }
}

function showEvent(event, label, payload) {
  let text;
  try {
    text = describeEvent(event, payload);
  } catch {
    text = JSON.stringify(payload);
  }
  eventCounts.set(event, (eventCounts.get(event) ?? 0) + 1);
  $('count-' + event).textContent = String(eventCounts.get(event));
  $('payload-' + event).textContent = text;
  const entry = document.createElement('li');
  entry.textContent = time(Date.now()) + ' — ' + label + ' : ' + text;
  $('journal').prepend(entry);
  while ($('journal').children.length > JOURNAL_LENGTH) $('journal').lastElementChild.remove();
  report({ kind: 'event', event, payload });
}

async function listenAll() {
  const listens = [];
  for (const [event, label] of EVENTS) {
    try {
      if (!window.shellBridge) throw 'pont natif absent';
      await window.shellBridge.listen(event, (payload) => showEvent(event, label, payload));
      listens.push({ event, ok: true });
    } catch (error) {
      const text = typeof error === 'string' ? error : String(error?.message ?? error);
      listens.push({ event, ok: false, error: text });
      $('payload-' + event).textContent = 'écoute impossible : ' + text;
      $('payload-' + event).className = 'error';
    }
  }
  return listens;
}

// ---- the page ------------------------------------------------------------------------------------

function row(cells) {
  const tr = document.createElement('tr');
  for (const [content, id, className] of cells) {
    const td = document.createElement('td');
    if (content instanceof Node) td.append(content);
    else td.textContent = content;
    if (id) td.id = id;
    if (className) td.className = className;
    tr.append(td);
  }
  return tr;
}

function buildTables() {
  for (const [command, what] of COMMANDS) {
    const name = document.createElement('div');
    name.innerHTML = '<code></code><div class="hint"></div>';
    name.firstChild.textContent = command;
    name.lastChild.textContent = what;
    $('commands').append(row([[name], ['pas encore appelée', 'answer-' + command, 'pending']]));
  }
  for (const [event, label] of EVENTS) {
    const name = document.createElement('div');
    name.innerHTML = '<div></div><code class="hint"></code>';
    name.firstChild.textContent = label;
    name.lastChild.textContent = event;
    $('events').append(row([[name], ['0', 'count-' + event], ['—', 'payload-' + event]]));
  }
}

function showIdentity() {
  $('detected').textContent = identity?.isVovodive ? 'oui' : 'non (navigateur ordinaire)';
  $('version').textContent = identity?.version ?? '—';
  $('platform').textContent = identity?.platform ?? '—';
}

async function start() {
  buildTables();
  showIdentity();
  try {
    session = await getJson('/__demo/session');
  } catch {
    // Without the demo site: a session of the page's own, no token, and the buttons only.
    session = { session_id: crypto.randomUUID(), session_token: null, interactive: true, hold_seconds: null };
  }
  $('session-id').textContent = session.session_id;
  showMode('setup');
  const listens = await listenAll();
  await runCalls();
  await afterPaint();
  await report({ kind: 'loaded', identity: identity ?? null, listens, answers });
  follow();
}

$('again').addEventListener('click', () => {
  if (!busy) runCalls();
});
$('close-apps').addEventListener('click', async () => {
  await call('close_forbidden_apps');
  await call('list_forbidden_apps');
});
$('enter').addEventListener('click', enterExam);
$('exit').addEventListener('click', leaveExam);
window.addEventListener('load', start, { once: true });

// The demo exam page: shows the lockdown's identity, calls two native commands, shows their
// answers (an error text is an answer too) and tells the site that the page is ready.
const identity = window.__ZK_VOVODIVE__;

function showIdentity() {
  document.getElementById('detected').textContent = identity?.isVovodive ? 'oui' : 'non (navigateur ordinaire)';
  document.getElementById('version').textContent = identity?.version ?? '—';
  document.getElementById('platform').textContent = identity?.platform ?? '—';
}

async function call(command, args) {
  const cell = document.getElementById(command);
  cell.className = 'pending';
  cell.textContent = 'en attente…';
  let answer;
  try {
    if (!window.shellBridge) throw 'pont natif absent';
    const value = await window.shellBridge.invoke(command, args);
    answer = { command, ok: true, value: value ?? null };
    cell.className = 'ok';
    cell.textContent = value === undefined || value === null ? 'OK' : 'OK : ' + JSON.stringify(value);
  } catch (error) {
    const text = typeof error === 'string' ? error : String(error?.message ?? error);
    answer = { command, ok: false, error: text };
    cell.className = 'error';
    cell.textContent = 'Erreur : ' + text;
  }
  return answer;
}

async function runCalls() {
  return [await call('focus_window'), await call('set_capture_allowed', { allowed: true })];
}

async function start() {
  showIdentity();
  const answers = await runCalls();
  await fetch('/__report', {
    method: 'POST',
    body: JSON.stringify({ kind: 'loaded', identity: identity ?? null, answers }),
  }).catch(() => undefined);
}

document.getElementById('again').addEventListener('click', runCalls);
window.addEventListener('load', start, { once: true });

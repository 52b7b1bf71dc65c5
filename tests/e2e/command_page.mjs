// A page on the exam origin that calls the program's commands for the test, one at a time: each
// page that loads introduces itself, then fetches its orders from the site and reports every
// answer. Several programs may live one after the other; each order goes to one page.
import { setTimeout as delay } from 'node:timers/promises';

const IDLE_ANSWER_MS = 20_000;

const PAGE = `<!doctype html><meta charset="utf-8"><title>exam</title><body><script>
const page = Math.random().toString(36).slice(2);
const report = (o) => fetch('/__report', { method: 'POST', body: JSON.stringify({ page, ...o }) });
(async () => {
  await report({ kind: 'page' });
  for (;;) {
    let order;
    try {
      order = await (await fetch('/__order?page=' + page)).json();
    } catch {
      continue;
    }
    if (!order.command) continue;
    try {
      const value = await window.shellBridge.invoke(order.command, order.args);
      await report({ kind: 'answer', id: order.id, ok: true, value: value ?? null });
    } catch (error) {
      await report({ kind: 'answer', id: order.id, ok: false, error: String(error) });
    }
  }
})();
</script>`;

export function useCommandPages(suite) {
  const pending = new Map(); // page -> orders not yet fetched
  const parked = new Map(); // page -> a response waiting for an order
  const seen = new Set();
  let next = 1;

  const deliver = (page) => {
    const res = parked.get(page);
    const queue = pending.get(page);
    if (!res || !queue?.length) return;
    parked.delete(page);
    res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
    res.end(JSON.stringify(queue.shift()));
  };

  const serve = () => {
    suite.site.setRoot(PAGE);
    suite.site.route('/__order', (req, res) => {
      const page = new URL(req.url, 'http://site.invalid').searchParams.get('page');
      parked.set(page, res);
      res.on('close', () => {
        if (parked.get(page) === res) parked.delete(page);
      });
      // An idle fetch is answered now and then, so that none is ever cut by a time-out.
      delay(IDLE_ANSWER_MS, undefined, { ref: false }).then(() => {
        if (parked.get(page) !== res) return;
        parked.delete(page);
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end('{}');
      });
      deliver(page);
    });
  };

  return {
    serve,
    // The page of a program that started after the previous call: waits for it to introduce itself.
    async pageOf(program) {
      const intro = await suite.waitForReport(program, (r) => r.kind === 'page' && !seen.has(r.page));
      seen.add(intro.page);
      const page = intro.page;
      return {
        // The command's answer: { ok: true, value } or { ok: false, error }.
        async invoke(command, args = {}) {
          const id = next++;
          if (!pending.has(page)) pending.set(page, []);
          pending.get(page).push({ id, command, args });
          deliver(page);
          const { ok, value, error } = await suite.waitForReport(program, (r) => r.kind === 'answer' && r.id === id && r.page === page);
          return ok ? { ok, value } : { ok, error };
        },
      };
    },
  };
}

// Test probe, run after the shell's own scripts in every top-level document of the test build.
// It does nothing unless the address ends in "#probe=" and URI-encoded JSON instructions:
//   report  URL that receives the results (text/plain JSON POST; GET ?r= when a policy blocks it)
//   tag     echoed in every report
//   when    "start" (before the page's own scripts) or "load" (default)
//   waitFor expression polled every 50 ms (up to 20 s) until it is truthy
//   listen  [event names]; every event heard is reported as {tag, event, payload}
//   invoke  [{command, args}], called in order through the page bridge
//   read    [expressions], evaluated in the page after the calls
//   next    URL to go to once the report is sent
// Errors are caught and reported; the probe never throws into the page.
(() => {
  const PREFIX = '#probe=';
  if (!location.hash.startsWith(PREFIX)) return;
  let plan;
  try {
    plan = JSON.parse(decodeURIComponent(location.hash.slice(PREFIX.length)));
  } catch {
    return;
  }
  if (!plan || typeof plan.report !== 'string') return;

  const pageFetch = window.fetch ? window.fetch.bind(window) : null;
  const evaluate = (0, eval);

  const describeError = (error) => {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return (error.name || 'Error') + ': ' + error.message;
    try {
      return JSON.stringify(error);
    } catch {
      return String(error);
    }
  };
  const jsonSafe = (value) => {
    try {
      return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
    } catch {
      return String(value);
    }
  };

  const post = async (message) => {
    const body = JSON.stringify({ tag: plan.tag, href: location.href, ...message });
    try {
      if (!pageFetch) throw new Error('no fetch');
      await pageFetch(plan.report, { method: 'POST', mode: 'cors', keepalive: true, body });
    } catch {
      await new Promise((resolve) => {
        const image = new Image();
        image.onload = image.onerror = resolve;
        image.src = plan.report + '?r=' + encodeURIComponent(body);
      });
    }
  };

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  const run = async () => {
    const result = { kind: 'probe', when: plan.when || 'load', errors: [] };
    try {
      if (plan.waitFor) {
        const deadline = Date.now() + 20000;
        let ready = false;
        while (!ready && Date.now() < deadline) {
          try {
            ready = Boolean(evaluate(plan.waitFor));
          } catch {
            ready = false;
          }
          if (!ready) await sleep(50);
        }
        result.waitedOut = !ready;
      }
      const bridge = window.shellBridge;
      result.listens = [];
      for (const event of plan.listen || []) {
        try {
          await bridge.listen(event, (payload, name) => post({ kind: 'event', event: name || event, payload: jsonSafe(payload) }));
          result.listens.push({ event, ok: true });
        } catch (error) {
          result.listens.push({ event, ok: false, error: describeError(error) });
        }
      }
      result.invokes = [];
      for (const call of plan.invoke || []) {
        try {
          const value = await bridge.invoke(call.command, call.args);
          result.invokes.push({ command: call.command, ok: true, value: jsonSafe(value) });
        } catch (error) {
          result.invokes.push({ command: call.command, ok: false, error: describeError(error) });
        }
      }
      result.reads = [];
      for (const expression of plan.read || []) {
        try {
          const value = await evaluate(expression);
          result.reads.push({ expression, type: typeof value, value: jsonSafe(value) });
        } catch (error) {
          result.reads.push({ expression, error: describeError(error) });
        }
      }
    } catch (error) {
      result.errors.push(describeError(error));
    }
    await post(result);
    if (typeof plan.next === 'string') location.assign(plan.next);
  };

  if (plan.when === 'start') run();
  else window.addEventListener('load', () => run(), { once: true });
})();

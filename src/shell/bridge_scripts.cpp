/*
 * Holds three browser scripts as text for the webview to inject; bridge.cpp adds them at document
 * start in the top frame only. PAGE_SCRIPT, in the main world, defines a frozen, non-configurable
 * window.shellBridge once, using the dispatchEvent, CustomEvent and JSON functions it saved before
 * page code ran. invoke gives each call a fresh id and keeps its resolve and reject in a map until
 * a reply with that id arrives. An ArrayBuffer or typed view is sent as a plain byte array. listen
 * stores the handler locally before asking the native side, and drops it again if that call fails.
 */
#include "shell/bridge_scripts.h"

namespace shell::bridge {

// The two worlds share only the DOM: requests, replies and events cross it as JSON text in
// custom events on the document, which a frame of another origin cannot reach.
const std::string_view PAGE_SCRIPT = R"js((() => {
  if (Object.prototype.hasOwnProperty.call(window, 'shellBridge')) return;
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent;
  const stringify = JSON.stringify, parse = JSON.parse;
  const pending = new Map();
  const handlers = new Map();
  let nextId = 1;

  doc.addEventListener('__shell_bridge_reply', (event) => {
    let reply;
    try { reply = parse(event.detail); } catch (_) { return; }
    const entry = pending.get(reply.id);
    if (!entry) return;
    pending.delete(reply.id);
    if (reply.ok) entry.resolve(reply.value); else entry.reject(reply.value);
  });
  doc.addEventListener('__shell_bridge_event', (event) => {
    let message;
    try { message = parse(event.detail); } catch (_) { return; }
    for (const id of message.ids) {
      const handler = handlers.get(id);
      if (handler) try { handler(message.payload, message.event); } catch (error) { console.error(error); }
    }
  });

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      const request = { id, cmd: String(cmd) };
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        const view = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        request.bytes = Array.from(view);
      } else {
        request.payload = args === undefined ? {} : args;
      }
      let text;
      try { text = stringify(request); } catch (error) { reject(String(error)); return; }
      pending.set(id, { resolve, reject });
      dispatch.call(doc, new Custom('__shell_bridge_request', { detail: text }));
    });
  }
  async function listen(event, handler) {
    if (typeof handler !== 'function') throw 'listen needs a function';
    const id = nextId++;
    handlers.set(id, handler);
    try {
      await invoke('event.listen', { event, handler: id });
    } catch (error) {
      handlers.delete(id);
      throw error;
    }
    return id;
  }
  async function unlisten(event, id) {
    handlers.delete(id);
    await invoke('event.unlisten', { event, handler: id });
  }
  Object.defineProperty(window, 'shellBridge', {
    value: Object.freeze({ invoke, listen, unlisten }),
    writable: false, configurable: false, enumerable: false,
  });
})();)js";

// The relay runs in the bridge world. It drops any request that is not a JSON object, and adds
// location.href as the page address. It turns the arguments back into text and awaits the native
// handler's reply text; a thrown error becomes ok false with the error text. Only after a
// successful event.listen or event.unlisten does it add or remove the handler id under that event
// name. __shellDeliver, which native emits call, forwards an event only when some id is registered
// for it, and passes every registered id so the page script calls each handler.
const std::string_view RELAY_SCRIPT = R"js((() => {
  const handler = window.webkit.messageHandlers.shellBridge;
  const listeners = new Map();  // event name -> Set of handler ids
  const send = (name, detail) => document.dispatchEvent(new CustomEvent(name, { detail: JSON.stringify(detail) }));

  document.addEventListener('__shell_bridge_request', async (event) => {
    let request;
    try { request = JSON.parse(event.detail); } catch (_) { return; }
    if (typeof request !== 'object' || request === null) return;
    // The arguments travel as text, read natively only once the call is allowed.
    const message = { cmd: request.cmd, url: location.href };
    if ('bytes' in request) message.bytes = JSON.stringify(request.bytes);
    else if (request.payload !== undefined) message.payload = JSON.stringify(request.payload);
    let reply;
    try {
      reply = JSON.parse(await handler.postMessage(JSON.stringify(message)));
    } catch (error) {
      reply = { ok: false, value: String(error) };
    }
    const args = request.payload || {};
    if (reply.ok && request.cmd === 'event.listen') {
      if (!listeners.has(args.event)) listeners.set(args.event, new Set());
      listeners.get(args.event).add(args.handler);
    } else if (reply.ok && request.cmd === 'event.unlisten') {
      listeners.get(args.event)?.delete(args.handler);
    }
    send('__shell_bridge_reply', { id: request.id, ok: reply.ok, value: reply.value });
  });

  Object.defineProperty(window, '__shellDeliver', {
    value: (event, payload) => {
      const ids = listeners.get(event);
      if (ids && ids.size) send('__shell_bridge_event', { event, payload, ids: Array.from(ids) });
    },
  });
})();)js";

// The page's own listeners decide first: the click is judged last, once it has come back up to
// the window, so that a click the page cancelled anywhere on its way is left to the page. The
// link may lie in a shadow root; the event's path still shows it.
const std::string_view LINK_CLICK_SCRIPT = R"js((() => {
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    const judge = (late) => {
      window.removeEventListener('click', judge);
      if (late !== event) return;  // the click it was for never came back up
      if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
      const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
      if (!link) return;
      if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
      let url;
      try { url = new URL(link.href, location.href); } catch (_) { return; }
      if (!schemes.includes(url.protocol)) return;
      event.preventDefault();
      window.shellBridge.invoke('url_opener.open_url', { url: url.href }).catch(() => {});
    };
    // Added while the click is on its way, it runs after every listener the window had then.
    window.addEventListener('click', judge);
  }, true);
})();)js";

}  // namespace shell::bridge

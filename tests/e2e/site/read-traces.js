// Loaded as a page's first script: what the shell had already done to the document when the
// page's own code started.
window.shellTracesSeenFirst = (() => {
  const global = window.__ZK_VOVODIVE__;
  return {
    offlineBanner: window.__zkVovodiveOfflineInstalled ?? null,
    global: global === undefined ? null : { ...global },
    globalFrozen: global === undefined ? null : Object.isFrozen(global),
    fetchPatch: window.__zkFetchPatch ?? null,
    webkitGuard: window.__zkWebkitGuard ?? null,
    initTrace: window.__shellInitTrace === undefined ? null : [...window.__shellInitTrace],
    bridge: typeof window.shellBridge,
  };
})();

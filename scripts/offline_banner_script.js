(function () {
  if (window.__zkVovodiveOfflineInstalled) return;
  window.__zkVovodiveOfflineInstalled = true;

  var PROBE_INTERVAL_MS = 5000;
  var RECHECK_INTERVAL_MS = 2000;
  var PROBE_TIMEOUT_MS = 5000;
  var FAILURES_BEFORE_BANNER = 2;
  var BANNER_ID = "__zk_offline_banner__";

  var consecutiveFailures = 0;
  var pendingCheck = null;

  function scheduleCheck(delayMs) {
    if (pendingCheck !== null) clearTimeout(pendingCheck);
    pendingCheck = setTimeout(check, delayMs);
  }

  function showBanner() {
    if (document.getElementById(BANNER_ID)) return;
    var parent = document.body || document.documentElement;
    if (!parent) return;
    var banner = document.createElement("div");
    banner.id = BANNER_ID;
    banner.style.cssText =
      "position:fixed;top:0;left:0;right:0;z-index:2147483646;" +
      "display:flex;align-items:center;justify-content:center;gap:10px;" +
      "background:#3a2f00;color:#ffe8a3;" +
      "font:600 13px/1.4 -apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,Helvetica,Arial,sans-serif;" +
      "padding:8px 16px;box-shadow:0 1px 0 rgba(0,0,0,0.25);";
    var dot = document.createElement("span");
    dot.style.cssText = "width:8px;height:8px;border-radius:50%;background:#ffc107;flex:none;";
    var text = document.createElement("span");
    text.textContent = "Reconnexion en cours\u2026 votre épreuve continue.";
    banner.appendChild(dot);
    banner.appendChild(text);
    parent.appendChild(banner);
  }

  function removeBanner() {
    var banner = document.getElementById(BANNER_ID);
    if (banner && banner.parentNode) banner.parentNode.removeChild(banner);
  }

  function onProbeSucceeded() {
    consecutiveFailures = 0;
    scheduleCheck(PROBE_INTERVAL_MS);
    removeBanner();
  }

  function onProbeFailed() {
    consecutiveFailures += 1;
    scheduleCheck(RECHECK_INTERVAL_MS);
    if (consecutiveFailures >= FAILURES_BEFORE_BANNER) showBanner();
  }

  // A probe ends exactly once: by its answer, its network error, or its time-out,
  // whichever comes first; whatever arrives after that is ignored.
  function check() {
    pendingCheck = null;
    var settled = false;
    function settle(succeeded) {
      if (settled) return;
      settled = true;
      clearTimeout(timeout);
      if (succeeded) onProbeSucceeded();
      else onProbeFailed();
    }
    var controller = typeof AbortController === "function" ? new AbortController() : null;
    var timeout = setTimeout(function () {
      if (controller) controller.abort();
      settle(false);
    }, PROBE_TIMEOUT_MS);
    try {
      var url = location.origin + "/favicon.ico?__zk_ping=" + Date.now();
      var options = { method: "HEAD", cache: "no-store" };
      if (controller) options.signal = controller.signal;
      fetch(url, options).then(
        function () { settle(true); },
        function () { settle(false); }
      );
    } catch (e) {
      settle(false);
    }
  }

  // The browser's own idea of being on- or offline is only a hint to look again at once.
  window.addEventListener("offline", function () { scheduleCheck(0); });
  window.addEventListener("online", function () { scheduleCheck(0); });

  scheduleCheck(PROBE_INTERVAL_MS);
})();

(function () {
  if (window.__zkWebkitGuard) return;
  window.__zkWebkitGuard = true;

  // Evaluated from text so that an engine without this syntax can still parse the guard itself.
  try {
    (0, eval)("null?.x ?? 0");
    return;
  } catch (e) {
    // Only a parse failure means an old engine; a refusal to evaluate (security policy) does not.
    if (!e || e.name !== "SyntaxError") return;
  }

  var OVERLAY_ID = "__zk_oldwebkit__";
  var MAX_TICKS = 100;
  var FONT_STACK = "-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,Helvetica,Arial,sans-serif";

  function element(tag, css, text) {
    var node = document.createElement(tag);
    node.style.cssText = css;
    if (text) node.textContent = text;
    return node;
  }

  function addOverlay() {
    if (document.getElementById(OVERLAY_ID)) return;
    var parent = document.body || document.documentElement;
    if (!parent) return;
    var overlay = element("div",
      "position:fixed;top:0;left:0;right:0;bottom:0;z-index:2147483647;" +
      "background:#0b1020;color:#e6edf6;" +
      "display:flex;flex-direction:column;align-items:center;justify-content:center;" +
      "font:500 18px/1.5 " + FONT_STACK + ";padding:48px;text-align:center;box-sizing:border-box;");
    overlay.id = OVERLAY_ID;
    overlay.appendChild(element("div", "font-size:48px;margin-bottom:24px;", "\u26A0"));
    overlay.appendChild(element("div", "font-size:24px;font-weight:700;margin-bottom:12px;",
      "Version de macOS trop ancienne"));
    overlay.appendChild(element("p", "max-width:560px;color:#a3b3c8;margin:0;", [
      "Cette version de macOS est trop ancienne pour passer l'examen.",
      "Veuillez mettre à jour macOS (Ventura 13 ou plus récent),",
      "puis relancer l'application."
    ].join(" ")));
    parent.appendChild(overlay);
  }

  if (document.body) addOverlay();
  document.addEventListener("DOMContentLoaded", addOverlay);
  var ticks = 0;
  var timer = setInterval(function () {
    ticks += 1;
    addOverlay();
    if (document.getElementById(OVERLAY_ID) || ticks > MAX_TICKS) clearInterval(timer);
  }, 100);
})();

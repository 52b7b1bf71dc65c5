(function () {
  try {
    var TOAST_ID = "zk-dl-toast";
    var previous = document.getElementById(TOAST_ID);
    if (previous && previous.parentNode) previous.parentNode.removeChild(previous);

    var toast = document.createElement("div");
    toast.id = TOAST_ID;
    toast.textContent = {{MESSAGE}};
    toast.style.cssText =
      "position:fixed;left:50%;bottom:24px;transform:translateX(-50%);max-width:80vw;" +
      "padding:12px 20px;color:#e6edf6;" +
      "font:500 14px/1.5 -apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,Helvetica,Arial,sans-serif;" +
      "border-radius:8px;box-shadow:0 6px 24px rgba(0,0,0,0.35);z-index:2147483647;pointer-events:none;";
    toast.style.background = '{{COLOR}}';
    document.body.appendChild(toast);

    setTimeout(function () {
      // A newer notice has its own timer; leave it alone.
      if (document.getElementById(TOAST_ID) === toast && toast.parentNode) toast.parentNode.removeChild(toast);
    }, {{DURATION_MS}});
  } catch (e) {
    // A notice is a courtesy: a page without a body simply gets none.
  }
})();

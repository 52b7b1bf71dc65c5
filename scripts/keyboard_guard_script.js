(function () {
  if (window.__zkVovodiveKeyboardInstalled) return;
  window.__zkVovodiveKeyboardInstalled = true;

  // Escape would leave full screen or close the page's own dialogs during the exam.
  // Caught in the capture phase, it never reaches the page's listeners.
  function swallowEscape(event) {
    if (event.key === "Escape" || event.code === "Escape") {
      event.preventDefault();
      event.stopImmediatePropagation();
    }
  }

  document.addEventListener("keydown", swallowEscape, true);
  window.addEventListener("keydown", swallowEscape, true);
})();

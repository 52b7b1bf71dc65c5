(function () {
  try {
    Object.defineProperty(window, "__ZK_VOVODIVE__", {
      value: Object.freeze({ version: "{{VERSION}}", platform: "{{PLATFORM}}", isVovodive: true }),
      writable: false,
      configurable: false,
      enumerable: true
    });
  } catch (e) {
    // Already defined in this document: the first definition stands.
  }
})();

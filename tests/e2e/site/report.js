// Sends what the page saw to the site that served it.
window.reportToSite = (message) =>
  fetch('/__report', { method: 'POST', body: JSON.stringify(message) }).catch(() => undefined);

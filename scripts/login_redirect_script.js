(function () {
  var LOGIN_PATH = "/login";
  var MAX_ATTEMPTS = 40;
  var RETRY_DELAY_MS = 250;
  var TOKEN_SETTLE_MS = 200;
  var WATCHDOG_INTERVAL_MS = 400;
  var WATCHDOG_MAX_TICKS = 1801;
  var SESSION_KEY = /^sb-.*-auth-token$/;
  var SESSION_COOKIE = /(?:^|;\s*)sb-[^=;\s]*-auth-token/;

  // Kept before the page can replace it, for the navigation's own requests.
  var pageFetch = window.fetch;

  function isLoginPage() {
    return location.pathname === LOGIN_PATH;
  }

  // A destination comes from the address or from the page; following it blindly would let a crafted
  // link carry the locked window to another site or run a "javascript:" address in this origin.
  // Only an address that resolves to this very origin is followed, in its resolved form.
  function sameOriginOrRoot(candidate, base) {
    try {
      var resolved = new URL(candidate, base);
      if (location.origin !== "null" && resolved.origin === location.origin) return resolved.href;
    } catch (e) {
      // Not an address at all.
    }
    return "/";
  }

  function nextDestination() {
    try {
      var next = new URLSearchParams(location.search).get("next");
      return next ? sameOriginOrRoot(next, location.href) : "/";
    } catch (e) {
      return "/";
    }
  }

  function navigateOnce(destination, reason) {
    if (window.__zkGoing) return;
    window.__zkGoing = true;
    console.warn("[zk-login] auth ok (" + reason + ") \u2014 attente synchro cookie\u2026");
    var attempts = 0;

    // The session cookie may not be visible to the server yet; wait until the destination
    // answers without bouncing back to the login page.
    function retryOrGiveUp() {
      if (attempts < MAX_ATTEMPTS) setTimeout(attempt, RETRY_DELAY_MS);
      else location.replace(destination);
    }

    function attempt() {
      attempts += 1;
      var pending;
      try {
        pending = pageFetch.call(window, destination, { cache: "no-store", credentials: "same-origin", redirect: "follow" });
      } catch (e) {
        retryOrGiveUp();
        return;
      }
      pending.then(
        function (response) {
          var finalUrl = response.url;
          if (response.ok && finalUrl.indexOf(LOGIN_PATH) === -1) {
            console.log("[zk-login] cookie synchro -> " + finalUrl);
            location.replace(finalUrl || destination);
          } else if (attempts < MAX_ATTEMPTS) {
            setTimeout(attempt, RETRY_DELAY_MS);
          } else {
            console.warn("[zk-login] timeout synchro cookie, fallback " + destination);
            location.replace(destination);
          }
        },
        retryOrGiveUp
      );
    }
    attempt();
  }

  // Layer A: the page leaves the login page through the history API.
  function wrapHistory(name) {
    var previous = history[name];
    if (typeof previous !== "function" || previous.__zkWrapped) return;
    var wrapper = function (state, title, url) {
      var pathBefore = location.pathname;
      var hrefBefore = location.href;
      var result = previous.apply(this, arguments);
      if (pathBefore === LOGIN_PATH) {
        var destination = typeof url === "string" && url !== "" ? sameOriginOrRoot(url, hrefBefore) : "/";
        if (destination.indexOf(LOGIN_PATH) === -1) {
          setTimeout(function () {
            if (isLoginPage()) navigateOnce(destination, "history." + name);
          }, 0);
        }
      }
      return result;
    };
    wrapper.__zkWrapped = true;
    history[name] = wrapper;
  }

  function wrapHistoryFunctions() {
    wrapHistory("pushState");
    wrapHistory("replaceState");
  }

  wrapHistoryFunctions();
  window.addEventListener("load", wrapHistoryFunctions);

  // Layer B: the password-grant token request succeeds.
  if (!window.__zkFetchPatch && typeof pageFetch === "function") {
    window.__zkFetchPatch = true;
    window.fetch = function (input) {
      var pending = pageFetch.apply(this, arguments);
      try {
        if (isLoginPage()) {
          var url = typeof input === "string" ? input : (input && input.url) || "";
          if (url.indexOf("/auth/v1/token") !== -1 && url.indexOf("grant_type=password") !== -1) {
            pending.then(function (response) {
              if (!response.ok) return;
              setTimeout(function () {
                if (isLoginPage()) navigateOnce(nextDestination(), "fetch");
              }, TOKEN_SETTLE_MS);
            }, function () {});
          }
        }
      } catch (e) {
        // Watching must never disturb the page's own request.
      }
      return pending;
    };
  }

  // Layer C: a session appears in storage or cookies while on the login page.
  if (!window.__zkAuthWatchdog) {
    window.__zkAuthWatchdog = true;

    var sessionPresent = function () {
      try {
        for (var i = 0; i < localStorage.length; i += 1) {
          if (SESSION_KEY.test(localStorage.key(i))) return true;
        }
      } catch (e) {
        // Storage may be refused to this document; the cookies still count.
      }
      try {
        return SESSION_COOKIE.test(document.cookie);
      } catch (e) {
        return false;
      }
    };

    var sessionNoted = sessionPresent();
    var ticks = 0;
    var watchdog = setInterval(function () {
      var present = sessionPresent();
      if (!isLoginPage()) {
        sessionNoted = present;
        return;
      }
      if (present && !sessionNoted) {
        clearInterval(watchdog);
        navigateOnce(nextDestination(), "watchdog");
        return;
      }
      sessionNoted = present;
      ticks += 1;
      if (ticks >= WATCHDOG_MAX_TICKS) clearInterval(watchdog);
    }, WATCHDOG_INTERVAL_MS);
  }
})();

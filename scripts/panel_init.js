/*
 * talvo-hvac panel script. The shell runs it at the start of every document in
 * the top frame of a panel window, after the framework's own scripts and
 * before the page's scripts; window.__TV_PANEL_URL is assigned in front of it.
 *
 * - Desktop bridge: answers the page's "talvo.tts." messages with the shell's
 *   native speech commands (tts_available, tts_speak, tts_stop).
 * - Launcher guard: when the window lands on the platform's launcher page of
 *   its start address's origin, sends it back to the start address, a few
 *   times at most so that a start address that leads there cannot loop.
 */
(function () {
  "use strict";
  if (window.__TALVO_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__TALVO_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__TALVO_DESKTOP__ = true;

  const MAKER_DOMAIN = "@TALVO_MAKER_DOMAIN@";
  const MAX_TEXT = 400;
  const DEFAULT_LANG = "fa-IR";
  let nativeTtsProbed = false;
  let nativeTtsAvailable = false;

  // The framework's invoke as it stands at call time; null without it.
  function invoke(cmd, args) {
    try {
      const vessel = window.__VESSEL__;
      const core = vessel && vessel.core;
      if (!core || !core.invoke) return null;
      return core.invoke(cmd, args);
    } catch (e) {
      return null;
    }
  }

  function isTrustedOrigin(origin) {
    if (origin === window.location.origin) return true;
    let host;
    try {
      host = new URL(origin).hostname;
    } catch (e) {
      return false;
    }
    return (
      host === MAKER_DOMAIN ||
      host.endsWith("." + MAKER_DOMAIN) ||
      host === "localhost" ||
      host === "127.0.0.1"
    );
  }

  // Asks the shell once per document; while that answer is pending, false.
  function probeNativeTts() {
    if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    const answer = invoke("tts_available", {});
    if (!answer || typeof answer.then !== "function") {
      nativeTtsAvailable = false;
      return Promise.resolve(false);
    }
    return Promise.resolve(answer).then(
      (value) => {
        nativeTtsAvailable = !!value;
        return nativeTtsAvailable;
      },
      () => {
        nativeTtsAvailable = false;
        return false;
      },
    );
  }

  // The first MAX_TEXT UTF-16 units, without half of a surrogate pair.
  function cutText(text) {
    let cut = text.slice(0, MAX_TEXT);
    const last = cut.charCodeAt(cut.length - 1);
    if (cut.length === MAX_TEXT && last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
    return cut.trim();
  }

  function speak(message) {
    const text = typeof message.text === "string" ? cutText(message.text) : "";
    if (!text) return;
    const lang = typeof message.lang === "string" ? message.lang : DEFAULT_LANG;
    const rate =
      typeof message.rate === "number" && message.rate > 0 && message.rate <= 2
        ? message.rate
        : 1.0;
    probeNativeTts().then((available) => {
      if (available) invoke("tts_speak", { text, lang, rate });
    });
  }

  function answerPing(event) {
    probeNativeTts().then((available) => {
      if (!available) return;
      const target = event.source || window;
      const targetOrigin = event.origin === "null" ? "*" : event.origin;
      try {
        target.postMessage({ type: "talvo.tts.pong" }, targetOrigin);
      } catch (e) {
        // The page may have gone away.
      }
    });
  }

  window.addEventListener("message", (event) => {
    const data = event.data;
    if (!data || typeof data.type !== "string" || !data.type.startsWith("talvo.tts.")) return;
    if (!isTrustedOrigin(event.origin)) return;
    switch (data.type) {
      case "talvo.tts.speak":
        speak(data);
        break;
      case "talvo.tts.stop":
        if (nativeTtsAvailable) invoke("tts_stop", {});
        break;
      case "talvo.tts.ping":
        answerPing(event);
        break;
    }
  });
})();

(function () {
  "use strict";
  if (window.__TV_SCOPE_GUARD__) return;
  window.__TV_SCOPE_GUARD__ = true;

  // Sign-in and hand-off routes that return to the panel by themselves.
  const KEEP_PARAMS = [
    "auth",
    "next",
    "redirect",
    "share",
    "talvo_sso",
    "signin",
    "login",
    "ticket",
  ];
  const LAUNCHER_ENTRY_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
  // A browser panel may show any address.
  const BROWSER_PANEL = "/app/browser";
  const BOUNCE_KEY = "talvo.scope.bounce";
  const BOUNCE_LIMIT = 3;
  const BOUNCE_WINDOW_MS = 15000;
  const FALLBACK_KEY = "tvb";
  const FALLBACK_LIMIT = 2;

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRY_PATHS.indexOf(path) !== -1;
  }

  function parseAddress(text) {
    try {
      return new URL(text);
    } catch (e) {
      return null;
    }
  }

  // Scheme, host and port.
  function sameOrigin(a, b) {
    return a.protocol === b.protocol && a.host === b.host;
  }

  // The address to send the window back to, or "" to leave it alone.
  function scopeTarget(startStr, hereStr, refStr) {
    const start = parseAddress(startStr);
    const here = parseAddress(hereStr);
    if (!start || !here) return "";
    if (!sameOrigin(start, here)) return "";
    const panel = /^\/app\/[^/]+/.exec(start.pathname);
    if (!panel) return "";
    const own = panel[0];
    if (own === BROWSER_PANEL) return "";
    if (here.pathname === own || here.pathname.startsWith(own + "/")) return "";
    if (KEEP_PARAMS.some((key) => here.searchParams.has(key))) return "";
    if (isLauncherEntry(here.pathname)) return start.href;
    if (refStr) {
      const ref = parseAddress(refStr);
      if (ref && sameOrigin(ref, start) && isLauncherEntry(ref.pathname)) return start.href;
    }
    return "";
  }

  // Counts bounces in this window's session storage; throws when storage fails.
  function bounceWithRecord(target) {
    const now = Date.now();
    let n = 0;
    const stored = window.sessionStorage.getItem(BOUNCE_KEY);
    if (typeof stored === "string" && stored) {
      const record = JSON.parse(stored);
      if (
        record &&
        typeof record.t === "number" &&
        now - record.t < BOUNCE_WINDOW_MS &&
        typeof record.n === "number"
      ) {
        n = record.n | 0;
      }
    }
    if (n >= BOUNCE_LIMIT) return;
    window.sessionStorage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: now }));
    window.location.replace(target);
  }

  // Without storage the count travels in the address itself.
  function bounceWithQueryCounter(here, target) {
    const counter = new RegExp("[?&]" + FALLBACK_KEY + "=(\\d+)").exec(here);
    const seen = counter ? Number(counter[1]) | 0 : 0;
    if (seen >= FALLBACK_LIMIT) return;
    try {
      const next = new URL(target);
      next.searchParams.set(FALLBACK_KEY, String(seen + 1));
      window.location.replace(next.href);
    } catch (e) {
      // Leave the page alone.
    }
  }

  window.__tvScopeTarget = scopeTarget;
  try {
    if (window.top !== window) return;
    const start = window.__TV_PANEL_URL;
    if (typeof start !== "string" || !start) return;
    const here = String(window.location.href);
    let ref = "";
    try {
      ref = String(document.referrer || "");
    } catch (e) {
      ref = "";
    }
    const target = scopeTarget(start, here, ref);
    if (!target) return;
    try {
      bounceWithRecord(target);
    } catch (e) {
      bounceWithQueryCounter(here, target);
    }
  } catch (e) {
    // The guard never breaks a page.
  }
})();

// Stand-ins for the browser globals the panel script touches, in a bare
// JavaScriptCore context. Addresses go through the shell's own URL parser
// (the native __parseUrl, __formEncode and __formDecode).
var window = globalThis;
window.top = window;

const page = {
  href: "about:blank",
  replaced: [],
  posted: [],
  listeners: [],
  storage: new Map(),
  storageMode: "ok", // "ok", "unavailable" (access throws) or "refusing" (setItem throws)
};

class URLSearchParams {
  constructor(query, onUpdate) {
    this.list = [];
    this.onUpdate = onUpdate;
    const text = String(query || "").replace(/^\?/, "");
    for (const piece of text.split("&")) {
      if (!piece) continue;
      const equals = piece.indexOf("=");
      const name = equals < 0 ? piece : piece.slice(0, equals);
      const value = equals < 0 ? "" : piece.slice(equals + 1);
      this.list.push([__formDecode(name), __formDecode(value)]);
    }
  }
  has(name) {
    return this.list.some(([key]) => key === name);
  }
  get(name) {
    const entry = this.list.find(([key]) => key === name);
    return entry ? entry[1] : null;
  }
  set(name, value) {
    const index = this.list.findIndex(([key]) => key === name);
    if (index < 0) {
      this.list.push([name, String(value)]);
    } else {
      this.list[index][1] = String(value);
      this.list = this.list.filter(([key], i) => key !== name || i === index);
    }
    if (this.onUpdate) this.onUpdate(this.toString());
  }
  toString() {
    return this.list.map(([key, value]) => __formEncode(key) + "=" + __formEncode(value)).join("&");
  }
}

class URL {
  constructor(input, base) {
    const parts = __parseUrl(String(input), base === undefined ? null : String(base));
    if (parts === null) throw new TypeError("Invalid URL");
    this.parts = JSON.parse(parts);
    this.searchParams = new URLSearchParams(this.parts.search, (query) => {
      const href = this.parts.withoutQuery + (query ? "?" + query : "") + this.parts.hash;
      this.parts = JSON.parse(__parseUrl(href, null));
    });
  }
  get href() {
    return this.parts.href;
  }
  get origin() {
    return this.parts.origin;
  }
  get protocol() {
    return this.parts.protocol;
  }
  get host() {
    return this.parts.host;
  }
  get hostname() {
    return this.parts.hostname;
  }
  get port() {
    return this.parts.port;
  }
  get pathname() {
    return this.parts.pathname;
  }
  get search() {
    return this.parts.search;
  }
  get hash() {
    return this.parts.hash;
  }
  toString() {
    return this.parts.href;
  }
}

window.location = {
  get href() {
    return page.href;
  },
  get origin() {
    return new URL(page.href).origin;
  },
  replace(address) {
    page.replaced.push(String(address));
  },
};
window.document = {
  referrer: "",
};

const storage = {
  getItem(key) {
    return page.storage.has(key) ? page.storage.get(key) : null;
  },
  setItem(key, value) {
    if (page.storageMode === "refusing") throw new Error("QuotaExceededError");
    page.storage.set(key, String(value));
  },
};
Object.defineProperty(window, "sessionStorage", {
  get() {
    if (page.storageMode === "unavailable") throw new Error("SecurityError");
    return storage;
  },
});

window.addEventListener = (type, listener) => page.listeners.push({ type, listener });
window.postMessage = (data, targetOrigin) => page.posted.push({ data, targetOrigin });

// Delivers a message event as the browser would after a postMessage.
function dispatchMessage(data, origin, source) {
  const event = { data, origin, source: source === undefined ? window : source };
  for (const { type, listener } of page.listeners) {
    if (type === "message") listener(event);
  }
}

// The framework's page global with an invoke that records every call and
// answers tts_available as `probe` says: "true", "false", "reject", "pending"
// (settled later by shell.settleProbe), "plain" (not a promise) or "throws".
const shell = {
  calls: [],
  settleProbe: null,
};
function installFakeVessel(probe) {
  window.__VESSEL__ = {
    core: {
      invoke(cmd, args) {
        shell.calls.push([cmd, args]);
        if (cmd !== "tts_available") return Promise.resolve(null);
        switch (probe) {
          case "true":
            return Promise.resolve(true);
          case "false":
            return Promise.resolve(false);
          case "reject":
            return Promise.reject(new Error("refused"));
          case "pending":
            return new Promise((resolve) => {
              shell.settleProbe = resolve;
            });
          case "plain":
            return true;
          default:
            throw new Error("invoke failed");
        }
      },
    },
  };
}

// IPC bootstrap: carries page command calls to the application over the IPC
// scheme. The per-run invoke key stays inside this closure.
(function () {
  "use strict";
  const invokeKey = __VESSEL_INVOKE_KEY__;
  const endpoint = __VESSEL_IPC_ENDPOINT__;
  // Everything that touches the key is taken now, before any page script
  // runs, so a page that later swaps a global or adds a getter to
  // Object.prototype never sees it.
  const send = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const isView = ArrayBuffer.isView;
  const toUtf8 = TextEncoder.prototype.encode.bind(new TextEncoder());
  const create = Object.create;
  const internals = {};
  Object.defineProperty(window, "__VESSEL_INTERNALS__", { value: internals });

  function isBytes(args) {
    return args instanceof ArrayBuffer || isView(args);
  }

  // A name that encodeURIComponent refuses (a lone surrogate) still goes out,
  // as UTF-8 with U+FFFD in its place, so the call gets its refusal.
  function commandPath(cmd) {
    const name = String(cmd);
    try {
      return encode(name);
    } catch {
      let path = "";
      for (const byte of toUtf8(name)) path += "%" + (byte < 16 ? "0" : "") + byte.toString(16);
      return path;
    }
  }

  // The options and headers have no prototype: the engine reads only their
  // own members, and no getter of the page gets them as `this`.
  function post(cmd, args) {
    const bytes = isBytes(args);
    const headers = create(null);
    headers["Content-Type"] = bytes ? "application/octet-stream" : "application/json";
    headers["Vessel-Invoke-Key"] = invokeKey;
    const init = create(null);
    init.method = "POST";
    init.body = bytes ? args : stringify(args);
    init.headers = headers;
    return send(endpoint + commandPath(cmd), init);
  }

  // Resolves with the command's JSON value, rejects with its error text.
  // Arguments that cannot be sent (a BigInt, a cycle) reject the promise too.
  internals.invoke = function (cmd, args) {
    let request;
    try {
      request = post(cmd, args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(error);
    }
    return request.then(function (response) {
      return response.text().then(function (text) {
        const value = JSON.parse(text);
        if (!response.ok) throw value;
        return value;
      });
    });
  };
})();

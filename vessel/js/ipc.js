// IPC bootstrap: carries page command calls to the application. The per-run
// invoke key stays inside this closure. Most calls are messages to the IPC
// message handler, the fastest round trip; the key buys the document's
// token for them, which the application bound to the document's origin as
// the engine gave it. A page that gets hold of its own token gains nothing:
// the token speaks for that page's origin only. Calls with bytes, or with a
// long JSON text, go as requests on the IPC scheme instead, with the key and
// the engine's Origin header: the engine encodes and streams a request body
// in the web process, while a message string is converted in the
// application's, which for a long ASCII text such as base64 costs more.
(function () {
  "use strict";
  const invokeKey = __VESSEL_INVOKE_KEY__;
  const tokenEndpoint = __VESSEL_TOKEN_ENDPOINT__;
  const callEndpoint = __VESSEL_CALL_ENDPOINT__;
  // JSON texts longer than this, in UTF-16 code units, go as requests;
  // around it the two cost about the same.
  const longText = 65536;
  // Everything that touches the key or the token is taken now, before any
  // page script runs, so a page that later swaps a global or adds a getter
  // to Object.prototype never sees them.
  const handler = window.webkit.messageHandlers[__VESSEL_IPC_HANDLER__];
  const postMessage = handler.postMessage.bind(handler);
  const send = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const sliceText = Function.prototype.call.bind(String.prototype.slice);
  const encode = encodeURIComponent;
  const isView = ArrayBuffer.isView;
  const toUtf8 = TextEncoder.prototype.encode.bind(new TextEncoder());
  const wellFormed = Function.prototype.call.bind(String.prototype.toWellFormed);
  const create = Object.create;
  const internals = {};
  Object.defineProperty(window, "__VESSEL_INTERNALS__", { value: internals });

  // A response's JSON value, or its error text thrown.
  function answer(response) {
    return response.text().then(function (text) {
      const value = parse(text);
      if (!response.ok) throw value;
      return value;
    });
  }

  // A POST on the IPC scheme with the key. Its options and headers have no
  // prototype: the engine reads only their own members, and no getter of
  // the page gets them as `this`.
  function request(url, contentType, body) {
    const headers = create(null);
    headers["Vessel-Invoke-Key"] = invokeKey;
    if (contentType !== null) headers["Content-Type"] = contentType;
    const init = create(null);
    init.method = "POST";
    init.headers = headers;
    if (body !== undefined) init.body = body;
    return send(url, init).then(answer);
  }

  // The handshake runs once per document, on its first call message.
  let token = null;
  let handshake = null;
  function documentToken() {
    if (handshake === null) {
      handshake = request(tokenEndpoint, null, undefined).then(function (issued) {
        token = issued;
        return issued;
      });
    }
    return handshake;
  }

  // A name that encodeURIComponent refuses (a lone surrogate) still goes out,
  // as UTF-8 with U+FFFD in its place, so the call gets its refusal.
  function commandPath(name) {
    try {
      return encode(name);
    } catch {
      let path = "";
      for (const byte of toUtf8(name)) path += "%" + (byte < 16 ? "0" : "") + byte.toString(16);
      return path;
    }
  }

  // "r" and the JSON value resolves, "e" and the error text rejects.
  function settle(reply) {
    const value = parse(sliceText(reply, 1));
    if (reply[0] !== "r") throw value;
    return value;
  }

  // A call message is one string, which a script message carries fastest:
  // the token, the command name as JSON (with any lone surrogate as U+FFFD,
  // so it still gets its refusal), then the arguments' JSON text.
  function post(call, issued) {
    return postMessage(issued + call).then(settle);
  }

  // Resolves with the command's JSON value, rejects with its error text.
  // Arguments that cannot be sent (a BigInt, a cycle) reject the promise
  // too; a value that JSON has no text for goes as no arguments.
  internals.invoke = function (cmd, args) {
    let call;
    try {
      const name = String(cmd);
      const value = args === undefined ? {} : args;
      if (value instanceof ArrayBuffer || isView(value)) {
        return request(callEndpoint + commandPath(name), "application/octet-stream", value);
      }
      const text = stringify(value);
      if (text !== undefined && text.length > longText) {
        return request(callEndpoint + commandPath(name), "application/json", text);
      }
      call = stringify(wellFormed(name)) + (text === undefined ? "" : text);
      if (token !== null) return post(call, token);
    } catch (error) {
      return Promise.reject(error);
    }
    return documentToken().then(function (issued) {
      return post(call, issued);
    });
  };
})();

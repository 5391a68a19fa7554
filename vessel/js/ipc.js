// IPC bootstrap: carries page command calls to the application as messages
// to the IPC message handler. The per-run invoke key stays inside this
// closure; it buys the document's token, which the application bound to the
// document's origin as the engine gave it. A page that gets hold of its own
// token gains nothing: the token speaks for that page's origin only.
(function () {
  "use strict";
  const invokeKey = __VESSEL_INVOKE_KEY__;
  const tokenEndpoint = __VESSEL_TOKEN_ENDPOINT__;
  // Everything that touches the key or the token is taken now, before any
  // page script runs, so a page that later swaps a global or adds a getter
  // to Object.prototype never sees them.
  const handler = window.webkit.messageHandlers[__VESSEL_IPC_HANDLER__];
  const postMessage = handler.postMessage.bind(handler);
  const send = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const sliceText = Function.prototype.call.bind(String.prototype.slice);
  const isView = ArrayBuffer.isView;
  const Bytes = Uint8Array;
  const fromCharCode = String.fromCharCode;
  const apply = Reflect.apply;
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

  // The handshake runs once per document, on its first call. Its options
  // have no prototype: the engine reads only their own members, and no
  // getter of the page gets them as `this`.
  let token = null;
  let handshake = null;
  function documentToken() {
    if (handshake === null) {
      const headers = create(null);
      headers["Vessel-Invoke-Key"] = invokeKey;
      const init = create(null);
      init.method = "POST";
      init.headers = headers;
      handshake = send(tokenEndpoint, init).then(answer).then(function (issued) {
        token = issued;
        return issued;
      });
    }
    return handshake;
  }

  // A script message carries a typed array as a plain object of indices,
  // so bytes go as a string of one character per byte.
  function byteString(bytes) {
    let text = "";
    for (let at = 0; at < bytes.length; at += 8192) {
      text += apply(fromCharCode, null, bytes.subarray(at, at + 8192));
    }
    return text;
  }

  // A call is one string, which a script message carries fastest: the
  // token, "j" or "b", the command name as JSON (with any lone surrogate as
  // U+FFFD, so it still gets its refusal), then the arguments as JSON text
  // (a value that JSON has no text for, as no arguments), or as bytes after "b".
  function message(cmd, args) {
    const name = stringify(wellFormed(String(cmd)));
    if (args instanceof ArrayBuffer) return "b" + name + byteString(new Bytes(args));
    if (isView(args)) {
      return "b" + name + byteString(new Bytes(args.buffer, args.byteOffset, args.byteLength));
    }
    const text = stringify(args);
    return "j" + name + (text === undefined ? "" : text);
  }

  // "r" and the JSON value resolves, "e" and the error text rejects.
  function settle(reply) {
    const value = parse(sliceText(reply, 1));
    if (reply[0] !== "r") throw value;
    return value;
  }

  function post(call, issued) {
    return postMessage(issued + call).then(settle);
  }

  // Resolves with the command's JSON value, rejects with its error text.
  // Arguments that cannot be sent (a BigInt, a cycle) reject the promise too.
  internals.invoke = function (cmd, args) {
    let call;
    try {
      call = message(cmd, args === undefined ? {} : args);
      if (token !== null) return post(call, token);
    } catch (error) {
      return Promise.reject(error);
    }
    return documentToken().then(function (issued) {
      return post(call, issued);
    });
  };
})();

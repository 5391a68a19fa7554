// IPC bootstrap: carries page command calls to the application over the IPC
// scheme. The per-run invoke key stays inside this closure.
(function () {
  "use strict";
  const invokeKey = __VESSEL_INVOKE_KEY__;
  const endpoint = __VESSEL_IPC_ENDPOINT__;
  // Taken now, so a page that swaps fetch later never sees the key.
  const send = window.fetch.bind(window);
  const internals = {};
  Object.defineProperty(window, "__VESSEL_INTERNALS__", { value: internals });

  function isBytes(args) {
    return args instanceof ArrayBuffer || ArrayBuffer.isView(args);
  }

  function post(cmd, args) {
    const bytes = isBytes(args);
    return send(endpoint + encodeURIComponent(cmd), {
      method: "POST",
      body: bytes ? args : JSON.stringify(args),
      headers: {
        "Content-Type": bytes ? "application/octet-stream" : "application/json",
        "Vessel-Invoke-Key": invokeKey,
      },
    });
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

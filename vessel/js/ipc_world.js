// IPC bootstrap in the framework's own script world, which the engine gives
// the top-frame document alone: no page script runs here, and only here is
// the IPC message handler. The per-run invoke key and the document's token
// stay in this world. The page's side (ipc.js) hands each call over as an
// event on the document and gets its answer back the same way, as text.
//
// The key buys the document's token, which the application bound to this
// document of its web view and to the Origin header that the engine set;
// the next document of the main frame makes it worthless. Short calls go
// as messages, the fastest round trip; calls with bytes, or with a long JSON
// text, as requests on the IPC scheme, whose body the engine encodes and
// streams in the web process.
(function () {
  "use strict";
  const invokeKey = __VESSEL_INVOKE_KEY__;
  const tokenEndpoint = __VESSEL_TOKEN_ENDPOINT__;
  const callEndpoint = __VESSEL_CALL_ENDPOINT__;
  const callEvent = __VESSEL_CALL_EVENT__;
  const answerEvent = __VESSEL_ANSWER_EVENT__;
  const handler = window.webkit.messageHandlers[__VESSEL_IPC_HANDLER__];

  // The handshake runs once per document, on its first call. A document back
  // from the back-forward cache was committed again, so it asks again.
  let token = null;
  let handshake = null;
  window.addEventListener("pageshow", function (event) {
    if (event.persisted) {
      token = null;
      handshake = null;
    }
  });

  // A response as an answer: "r" and the JSON value, or "e" and the error text.
  function answerOf(response) {
    return response.text().then(function (text) {
      return (response.ok ? "r" : "e") + text;
    });
  }

  function failure(error) {
    return "e" + JSON.stringify(error && error.message ? String(error.message) : String(error));
  }

  function documentToken() {
    if (handshake === null) {
      handshake = fetch(tokenEndpoint, { method: "POST", headers: { "Vessel-Invoke-Key": invokeKey } })
        .then(function (response) {
          if (!response.ok) throw new Error("no IPC token");
          return response.json();
        })
        .then(function (issued) {
          token = issued;
          return issued;
        });
      handshake.catch(function () {
        handshake = null;  // a failed handshake may be tried again
      });
    }
    return handshake;
  }

  function post(call, issued) {
    return handler.postMessage(issued + call);
  }

  function request(path, contentType, body, issued) {
    return fetch(callEndpoint + path, {
      method: "POST",
      headers: { "Vessel-Invoke-Key": invokeKey, "Vessel-Token": issued, "Content-Type": contentType },
      body: body,
    }).then(answerOf);
  }

  // A call as the page's side hands it over: "<id> m<message>" for a call
  // message, "<id> j<path> <JSON text>" for a long one, or [id, path, bytes].
  function send(detail) {
    if (typeof detail !== "string") {
      return [detail[0], function (issued) {
        return request(detail[1], "application/octet-stream", detail[2], issued);
      }];
    }
    const space = detail.indexOf(" ");
    const id = detail.slice(0, space);
    const rest = detail.slice(space + 2);
    if (detail[space + 1] === "m") {
      return [id, function (issued) { return post(rest, issued); }];
    }
    const gap = rest.indexOf(" ");
    return [id, function (issued) {
      return request(rest.slice(0, gap), "application/json", rest.slice(gap + 1), issued);
    }];
  }

  function answer(id, reply) {
    document.dispatchEvent(new CustomEvent(answerEvent, { detail: id + " " + reply }));
  }

  document.addEventListener(callEvent, function (event) {
    const detail = event.detail;
    if (typeof detail !== "string" && !Array.isArray(detail)) return;
    const [id, call] = send(detail);
    const sent = token !== null ? call(token) : documentToken().then(call);
    sent.then(function (reply) { answer(id, reply); },
              function (error) { answer(id, failure(error)); });
  });
})();

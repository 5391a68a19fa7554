// IPC bootstrap in the framework's own script world, which the engine gives
// the top-frame document alone: no page script runs here, and only here is
// the IPC message handler. The per-run invoke key and the document's token
// stay in this world. The page's side (ipc.js) hands each call over as an
// event on the document and gets its answer back the same way.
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
  const readyEvent = __VESSEL_READY_EVENT__;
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
      handshake = fetch(tokenEndpoint, {
        method: "POST",
        headers: { "Vessel-Invoke-Key": invokeKey },
      })
        .then(function (response) {
          if (!response.ok) throw new Error("no IPC token");
          return response.json();
        })
        .then(function (issued) {
          token = issued;
          return issued;
        });
      handshake.catch(function () {
        handshake = null; // a failed handshake may be tried again
      });
    }
    return handshake;
  }

  function post(call, issued) {
    return handler.postMessage(issued + call);
  }

  // The command name as the path of its call, made here, so that whatever
  // name the page hands over only ever reaches a call. A name that
  // encodeURIComponent refuses (a lone surrogate) still goes out, as UTF-8
  // with U+FFFD in its place, so the call gets its refusal.
  function commandPath(name) {
    try {
      return encodeURIComponent(name);
    } catch {
      let path = "";
      for (const byte of new TextEncoder().encode(name)) {
        path += "%" + (byte < 16 ? "0" : "") + byte.toString(16);
      }
      return path;
    }
  }

  function request(name, body, issued) {
    const json = typeof body === "string";
    return fetch(callEndpoint + commandPath(name), {
      method: "POST",
      headers: {
        "Vessel-Invoke-Key": invokeKey,
        "Vessel-Token": issued,
        "Content-Type": json ? "application/json" : "application/octet-stream",
      },
      body: body,
    }).then(answerOf);
  }

  // A long JSON text's request, from "<name length>:<name><text>" after
  // the call's number and its space; none when it is not of that shape.
  function longTextRequest(detail, from) {
    const colon = detail.indexOf(":", from);
    const length = detail.slice(from, colon);
    if (colon < 0 || !/^[0-9]{1,9}$/.test(length)) return null;
    const nameEnd = colon + 1 + Number(length);
    if (nameEnd > detail.length) return null;
    const name = detail.slice(colon + 1, nameEnd);
    const body = detail.slice(nameEnd);
    return function (issued) {
      return request(name, body, issued);
    };
  }

  // A call as the page's side hands it over: "<id> <message>" for a call
  // message (its name's JSON starts with '"'), "<id> <name length>:<name>
  // <JSON text>" for a request of a long text, or [id, name, body] for a
  // request, the body a JSON text or bytes. None for anything else.
  function send(detail) {
    if (typeof detail === "string") {
      const space = detail.indexOf(" ");
      if (space < 0) return null;
      const id = detail.slice(0, space);
      if (detail[space + 1] !== '"') {
        const call = longTextRequest(detail, space + 1);
        return call === null ? null : [id, call];
      }
      const message = detail.slice(space + 1);
      return [
        id,
        function (issued) {
          return post(message, issued);
        },
      ];
    }
    if (!Array.isArray(detail) || detail.length !== 3 || typeof detail[1] !== "string") return null;
    const [id, name, body] = detail;
    if (typeof body !== "string" && !(body instanceof ArrayBuffer) && !ArrayBuffer.isView(body)) {
      return null;
    }
    return [
      String(id),
      function (issued) {
        return request(name, body, issued);
      },
    ];
  }

  function answer(id, reply) {
    document.dispatchEvent(new CustomEvent(answerEvent, { detail: id + " " + reply }));
  }

  document.addEventListener(callEvent, function (event) {
    const sending = send(event.detail);
    if (sending === null) return;
    event.preventDefault(); // taken
    const [id, call] = sending;
    const sent = token !== null ? call(token) : documentToken().then(call);
    sent.then(
      function (reply) {
        answer(id, reply);
      },
      function (error) {
        answer(id, failure(error));
      },
    );
  });
  // For calls that the page's side made before this world listened.
  document.dispatchEvent(new CustomEvent(readyEvent));
})();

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

  // The handshake runs once per document, as it starts. A document back from
  // the back-forward cache was committed again, so it asks again.
  let token = null;
  let handshake = null;
  window.addEventListener("pageshow", function (event) {
    if (event.persisted) {
      token = null;
      handshake = null;
      documentToken();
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

  // The end of the JSON string literal at `from`, after its closing quote;
  // -1 when there is none.
  function literalEnd(text, from) {
    if (text[from] !== '"') return -1;
    for (let at = from + 1; ;) {
      const quote = text.indexOf('"', at);
      if (quote < 0) return -1;
      let escapes = 0;
      while (text[quote - 1 - escapes] === "\\") ++escapes;
      if (escapes % 2 === 0) return quote + 1;
      at = quote + 1;
    }
  }

  // A long JSON text's call, from the JSON text of [number, name,
  // arguments]; the arguments' text is sent as it stands, a slice of the
  // whole that is not copied. None when it is not of that shape.
  function longTextCall(detail) {
    const idEnd = literalEnd(detail, 1);
    const id = detail.slice(2, idEnd - 1);
    if (idEnd < 0 || !/^[0-9]{1,16}$/.test(id) || detail[idEnd] !== ",") return null;
    const nameEnd = literalEnd(detail, idEnd + 1);
    if (nameEnd < 0 || detail[nameEnd] !== "," || detail[detail.length - 1] !== "]") return null;
    let name;
    try {
      name = JSON.parse(detail.slice(idEnd + 1, nameEnd));
    } catch {
      return null;
    }
    const body = detail.slice(nameEnd + 1, detail.length - 1);
    return [
      id,
      function (issued) {
        return request(name, body, issued);
      },
    ];
  }

  // A call as the page's side hands it over: "<id> <message>" for a call
  // message, the JSON text of [id, name, arguments] for a request of a long
  // text, or [id, name, body] for a request, the body a JSON text or bytes.
  // None for anything else.
  function send(detail) {
    if (typeof detail === "string") {
      if (detail[0] === "[") return longTextCall(detail);
      const space = detail.indexOf(" ");
      if (space < 0 || detail[space + 1] !== '"') return null;
      const id = detail.slice(0, space);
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
  // Asked for while the document loads, so that its first call need not wait
  // for it; a failed handshake is tried again by the next call.
  documentToken();
  // For calls that the page's side made before this world listened.
  document.dispatchEvent(new CustomEvent(readyEvent));
})();

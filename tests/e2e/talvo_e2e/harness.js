// Helpers for the test pages, served by the fake platform at /__e2e/harness.js.
// A page reports values under keys; the runner waits for them.
(function () {
  "use strict";

  function report(key, value) {
    return fetch("/__e2e/result", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({
        key: key,
        value: value === undefined ? null : value,
        url: location.href,
      }),
      keepalive: true,
    }).catch(function () {});
  }

  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function settleWithin(promise, ms) {
    var timer;
    var late = new Promise(function (resolve) {
      timer = setTimeout(function () {
        resolve({ pending: true });
      }, ms);
    });
    var settled = Promise.resolve(promise).then(
      function (value) {
        return { ok: value === undefined ? null : value };
      },
      function (error) {
        return { err: errorText(error) };
      },
    );
    return Promise.race([settled, late]).finally(function () {
      clearTimeout(timer);
    });
  }

  // A page command through the framework: {ok: value}, {err: text}, or
  // {pending: true} when nothing came back within `ms`.
  function invoke(command, args, ms) {
    var vessel = window.__VESSEL__;
    if (!vessel || !vessel.core || typeof vessel.core.invoke !== "function") {
      return Promise.resolve({ missing: "__VESSEL__" });
    }
    var call;
    try {
      call = vessel.core.invoke(command, args === undefined ? {} : args);
    } catch (error) {
      return Promise.resolve({ err: errorText(error) });
    }
    return settleWithin(call, ms || 15000);
  }

  // Runs the script steps the runner queues on `channel`, one after another,
  // each as the body of an async function; its outcome is reported under
  // "step:<channel>:<number>".
  async function drive(channel) {
    var after = -1;
    for (;;) {
      var reply;
      try {
        reply = await fetch(
          "/__e2e/step?channel=" + encodeURIComponent(channel) + "&after=" + after,
          { cache: "no-store" },
        );
      } catch (error) {
        await new Promise(function (resolve) {
          setTimeout(resolve, 500);
        });
        continue;
      }
      if (reply.status !== 200) continue;
      var step = await reply.json();
      after = step.seq;
      var outcome;
      try {
        var body = Object.getPrototypeOf(async function () {}).constructor(step.code);
        var value = await body();
        outcome = { ok: value === undefined ? null : value };
      } catch (error) {
        outcome = { err: errorText(error) };
      }
      await report("step:" + channel + ":" + step.seq, outcome);
    }
  }

  window.e2e = {
    report: report,
    invoke: invoke,
    settleWithin: settleWithin,
    drive: drive,
    errorText: errorText,
  };
  window.addEventListener("load", function () {
    report("loaded", { url: location.href, top: window.top === window });
  });
})();

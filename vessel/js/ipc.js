// IPC bootstrap, the page's side: page command calls go to the framework's
// own script world (ipc_world.js), the only one that can reach the
// application, as events on the document; their answers come back the same
// way. They carry the call's own name, arguments and answer, and nothing
// that would let another frame or a later document call: the key and the
// token never enter the page's world.
// The built-ins used here are taken now, before any page script runs, so a
// page that later swaps a global still gets its calls answered.
(function () {
  "use strict";
  const callEvent = __VESSEL_CALL_EVENT__;
  const answerEvent = __VESSEL_ANSWER_EVENT__;
  const readyEvent = __VESSEL_READY_EVENT__;
  // JSON texts longer than this, in UTF-16 code units, go as requests;
  // around it the two cost about the same.
  const longText = 65536;
  const call = Function.prototype.call;
  const uncurry = function (method) {
    return call.bind(method);
  };
  const target = document;
  const dispatch = uncurry(EventTarget.prototype.dispatchEvent);
  const listen = uncurry(EventTarget.prototype.addEventListener);
  const detailOf = uncurry(Object.getOwnPropertyDescriptor(CustomEvent.prototype, "detail").get);
  const Custom = CustomEvent;
  const Pending = Map;
  const pendingGet = uncurry(Map.prototype.get);
  const pendingSet = uncurry(Map.prototype.set);
  const pendingDelete = uncurry(Map.prototype.delete);
  const Promised = Promise;
  const reject = Promise.reject.bind(Promise);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const slice = uncurry(String.prototype.slice);
  const indexOf = uncurry(String.prototype.indexOf);
  const wellFormed = uncurry(String.prototype.toWellFormed);
  const isView = ArrayBuffer.isView;
  const append = uncurry(Array.prototype.push);
  const create = Object.create;
  const internals = {};
  Object.defineProperty(window, "__VESSEL_INTERNALS__", { value: internals });

  // Calls waiting for their answer, by number.
  const pending = new Pending();
  let next = 0;

  // The engine may run this script before the framework's world has its
  // own: calls until then wait, in order, for that world to say it listens.
  let waiting = null;
  function handOver(detail) {
    const init = create(null);
    init.detail = detail;
    init.cancelable = true;
    // The framework's world cancels a call that it takes.
    if (waiting === null && !dispatch(target, new Custom(callEvent, init))) return;
    if (waiting === null) waiting = [];
    append(waiting, detail);
  }
  listen(target, readyEvent, function () {
    const queued = waiting;
    waiting = null;
    if (queued === null) return;
    for (let i = 0; i < queued.length; ++i) handOver(queued[i]);
  });

  // "<id> r<JSON value>" resolves, "<id> e<error text as JSON>" rejects.
  listen(target, answerEvent, function (event) {
    const detail = detailOf(event);
    if (typeof detail !== "string") return;
    const space = indexOf(detail, " ");
    const id = slice(detail, 0, space);
    const settle = pendingGet(pending, id);
    if (settle === undefined) return;
    pendingDelete(pending, id);
    let value;
    try {
      value = parse(slice(detail, space + 2));
    } catch (error) {
      settle.reject(error);
      return;
    }
    if (detail[space + 1] === "r") {
      settle.resolve(value);
    } else {
      settle.reject(value);
    }
  });

  // What goes to the script world: for a message, the call's number, a
  // space, the command name as JSON (with any lone surrogate as U+FFFD, so
  // it still gets its refusal) and the arguments' JSON text; for a long JSON
  // text, the JSON text of [number, name, arguments]; for a call with bytes,
  // the number, the name and the bytes. A string reaches the other world as
  // it is, where an array is copied, its strings hashed whole. The call is
  // written by one stringify: a long text joined to anything else would be
  // a rope, which the other world would copy whole at its first read.
  function handed(name, value, id) {
    if (value instanceof ArrayBuffer || isView(value)) return [id, name, value];
    const whole = stringify([id, name, value]);
    // The arguments' text is what stands between `["<id>",<name>,` and `]`.
    const from = id.length + stringify(name).length + 5;
    if (whole.length - from - 1 > longText) return whole;
    let text = slice(whole, from, whole.length - 1);
    // A value that JSON has no text for is null inside an array.
    if (text === "null" && value !== null && stringify(value) === undefined) text = "";
    return id + " " + stringify(wellFormed(name)) + text;
  }

  // Resolves with the command's JSON value, rejects with its error text.
  // Arguments that cannot be sent (a BigInt, a cycle) reject the promise
  // too; a value that JSON has no text for goes as no arguments.
  internals.invoke = function (cmd, args) {
    let detail;
    const id = "" + ++next;
    try {
      detail = handed(String(cmd), args === undefined ? {} : args, id);
    } catch (error) {
      return reject(error);
    }
    return new Promised(function (resolve, rejectCall) {
      const settle = create(null);
      settle.resolve = resolve;
      settle.reject = rejectCall;
      pendingSet(pending, id, settle);
      handOver(detail);
    });
  };
})();

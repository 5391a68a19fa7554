// Event internals: the page's event handlers by id, run by the application
// when an event reaches a listener of this page.
(function () {
  "use strict";
  const internals = window.__VESSEL_INTERNALS__;
  const handlers = new Map();
  let nextId = 1;

  internals.registerEventHandler = function (handler) {
    const id = nextId++;
    handlers.set(id, handler);
    return id;
  };
  internals.unregisterEventHandler = function (id) {
    handlers.delete(id);
  };
  internals.runEventHandler = function (id, event) {
    const handler = handlers.get(id);
    if (handler) handler(event);
  };
})();

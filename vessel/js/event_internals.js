// Event internals: the page's event handlers by id, run by the application
// when an event reaches a listener of this page.
(function () {
  "use strict";
  const internals = window.__VESSEL_INTERNALS__;
  const handlers = new Map();
  // Ids start at a random point in each document, so a listener the
  // application still holds for an earlier document misses this one's handlers.
  let nextId = Math.floor(Math.random() * 2 ** 32) * 2 ** 20 + 1;

  internals.registerEventHandler = function (handler, event) {
    const id = nextId++;
    handlers.set(id, { event, handler });
    return id;
  };
  internals.unregisterEventHandler = function (id) {
    handlers.delete(id);
  };
  // Only the handler registered for this event's name runs.
  internals.runEventHandler = function (id, event) {
    const registered = handlers.get(id);
    if (registered && event && registered.event === event.event) registered.handler(event);
  };
})();

// The application's pattern, kept deep-frozen for the page-side channel.
(function () {
  "use strict";
  function deepFreeze(value) {
    if (value !== null && typeof value === "object") {
      for (const key of Object.keys(value)) deepFreeze(value[key]);
      Object.freeze(value);
    }
    return value;
  }
  Object.defineProperty(window.__VESSEL_INTERNALS__, "pattern", {
    value: deepFreeze(__VESSEL_PATTERN__),
    enumerable: true,
  });
})();

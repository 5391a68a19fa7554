
  window.__VESSEL__ = api;
})();

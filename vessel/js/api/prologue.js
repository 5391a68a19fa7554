// __VESSEL__, the framework's page programming interface. The build joins
// this prologue, one block per member of `api` and the epilogue into the
// body of one function, so nothing but `api` reaches the page. Each block
// takes what it uses from `prologue` by name, and members built before it
// from `api`.
"use strict";

const prologue = (() => {
  const internals = window.__VESSEL_INTERNALS__;
  const api = {};

  // Every member calls commands through api.core.invoke at call time,
  // so that a mock of it (api.mocks) answers them all.
  const invoke = (cmd, args) => api.core.invoke(cmd, args);

  // A value that the application holds for the page under a resource id (a
  // number) until the page closes it. Images, menus and tray icons are
  // resources.
  class Resource {
    #rid;
    constructor(rid) {
      this.#rid = rid;
    }
    get rid() {
      return this.#rid;
    }
    close() {
      return invoke("plugin:resources|close", { rid: this.#rid });
    }
  }

  return { internals, api, invoke, Resource };
})();

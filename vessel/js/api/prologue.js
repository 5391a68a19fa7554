// __VESSEL__, the framework's page programming interface. Each file between
// this prologue and the epilogue adds one member to `api`.
(function () {
  "use strict";
  const internals = window.__VESSEL_INTERNALS__;
  const api = {};

// Publishes what the blocks above have built.
window.__VESSEL__ = prologue.api;

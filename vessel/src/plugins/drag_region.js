// Drag regions: elements marked data-vessel-drag-region move their window
// on a left press and toggle maximise on a double click; the controls in a
// region keep their clicks. A window that may not be moved refuses the
// press; that refusal is expected and stays quiet.
(function () {
  "use strict";
  const internals = window.__VESSEL_INTERNALS__;
  const quietly = () => {};
  const controls = "a, button, input, select, textarea, label, [contenteditable]";
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.closest("[data-vessel-drag-region]")) return;
    if (event.target.closest(controls)) return;
    event.preventDefault();
    const command = event.detail === 2 ? "internal_toggle_maximize" : "start_dragging";
    internals.invoke("plugin:window|" + command, {}).catch(quietly);
  });
})();

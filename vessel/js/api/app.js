{
  const { api, internals, invoke } = prologue;

  // The application: name, version, identifier and vesselVersion answer
  // texts; bundleType answers null, as the application runs unpackaged;
  // supportsMultipleWindows answers a boolean.
  api.app = {
    getName: () => invoke("plugin:app|name", {}),
    getVersion: () => invoke("plugin:app|version", {}),
    getIdentifier: () => invoke("plugin:app|identifier", {}),
    getVesselVersion: () => invoke("plugin:app|vessel_version", {}),
    getBundleType: () => invoke("plugin:app|bundle_type", {}),
    supportsMultipleWindows: () => invoke("plugin:app|supports_multiple_windows", {}),
    // Runs `handler` with {event, id, payload} for each application event
    // of that name; resolves with a function that stops listening.
    async listen(event, handler) {
      const id = internals.registerEventHandler(handler, event);
      try {
        await invoke("plugin:app|register_listener", { event, handler: id });
      } catch (error) {
        internals.unregisterEventHandler(id);
        throw error;
      }
      return async () => {
        internals.unregisterEventHandler(id);
        await invoke("plugin:app|remove_listener", { event, id });
      };
    },
  };
}

{
  const { api, internals } = prologue;

  api.event = {
    // Runs `handler` with {event, id, payload} for each event of that name;
    // resolves with a function that stops listening.
    async listen(event, handler) {
      const id = internals.registerEventHandler(handler, event);
      try {
        await api.core.invoke("plugin:event|listen", { event, handler: id });
      } catch (error) {
        internals.unregisterEventHandler(id);
        throw error;
      }
      return () => api.event.unlisten(event, id);
    },
    async unlisten(event, eventId) {
      internals.unregisterEventHandler(eventId);
      await api.core.invoke("plugin:event|unlisten", { event, eventId });
    },
    // To every listener in every window.
    emit(event, payload) {
      return api.core.invoke("plugin:event|emit", { event, payload });
    },
    // To the listeners of the web view labelled `target`.
    emitTo(target, event, payload) {
      return api.core.invoke("plugin:event|emit_to", { target, event, payload });
    },
  };
}

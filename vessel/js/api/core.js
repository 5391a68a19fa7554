{
  const { api, internals } = prologue;

  api.core = {
    // Calls a command; resolves with its JSON value, rejects with its error text.
    invoke(cmd, args) {
      return internals.invoke(cmd, args);
    },
  };
}

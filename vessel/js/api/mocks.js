{
  const { api, internals } = prologue;

  // For trying a page without the application: command calls answered by
  // the page's own handler, and window labels of its choosing.
  const realInvoke = api.core.invoke;
  const realMetadata = internals.metadata;
  api.mocks = {
    // `handler(cmd, args)` answers every call, also the members' own.
    mockIPC(handler) {
      api.core.invoke = async (cmd, args) => handler(cmd, args);
    },
    // The page's window is `current`; the windows are it and `others`.
    mockWindows(current, ...others) {
      internals.metadata = {
        currentWindow: { label: current },
        currentWebview: { windowLabel: current, label: current },
      };
      internals.mockedWindows = [current, ...others];
    },
    clearMocks() {
      api.core.invoke = realInvoke;
      internals.metadata = realMetadata;
      delete internals.mockedWindows;
    },
  };
}

{
  const { api } = prologue;
  const { Window } = api.window;
  const { Webview } = api.webview;

  // A window with its one web view under the same label.
  class WebviewWindow extends Window {
    get webview() {
      return new Webview(this, this.label);
    }
  }
  api.webviewWindow = {
    WebviewWindow,
    getCurrentWebviewWindow: () => WebviewWindow.getCurrent(),
    getAllWebviewWindows: () => WebviewWindow.getAll(),
  };
}

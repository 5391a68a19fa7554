{
  const { api, internals, invoke } = prologue;
  const { PhysicalPosition, PhysicalSize } = api.dpi;
  const { Window } = api.window;

  // Web views, each in the window of its label. position answers where it
  // sits in its window and size its size, in physical pixels.
  class Webview {
    constructor(window, label) {
      this.window = window;
      this.label = label;
    }
    static getCurrent() {
      const { windowLabel, label } = internals.metadata.currentWebview;
      return new Webview(new Window(windowLabel), label);
    }
    // From {label, windowLabel} of each web view.
    static async getAll() {
      const webviews = await invoke("plugin:webview|get_all_webviews", {});
      return webviews.map(({ label, windowLabel }) => new Webview(new Window(windowLabel), label));
    }
    static async getByLabel(label) {
      return (await Webview.getAll()).find((webview) => webview.label === label) || null;
    }
    async position() {
      const { x, y } = await invoke("plugin:webview|webview_position", { label: this.label });
      return new PhysicalPosition(x, y);
    }
    async size() {
      const { width, height } = await invoke("plugin:webview|webview_size", { label: this.label });
      return new PhysicalSize(width, height);
    }
  }
  api.webview = {
    Webview,
    getCurrentWebview: () => Webview.getCurrent(),
    getAllWebviews: () => Webview.getAll(),
  };
}

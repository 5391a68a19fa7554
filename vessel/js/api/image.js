
  // Every member below calls commands through api.core.invoke at call time,
  // so that a mock of it (api.mocks) answers them all.
  const invoke = (cmd, args) => api.core.invoke(cmd, args);

  // A value that the application holds for the page under a resource id (a
  // number) until the page closes it. Images and menus are resources.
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

  // Bytes travel as JSON arrays of numbers 0 to 255.
  const byteArray = (bytes) =>
    Array.from(bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes);

  // Answers: new, fromBytes and fromPath give the image's resource id;
  // rgba gives its pixels (four bytes a pixel, rows without padding) and
  // size gives {width, height}.
  class Image extends Resource {
    static async new(rgba, width, height) {
      return new Image(await invoke("plugin:image|new", { rgba: byteArray(rgba), width, height }));
    }
    // Any format that the desktop's image loader reads.
    static async fromBytes(bytes) {
      return new Image(await invoke("plugin:image|from_bytes", { bytes: byteArray(bytes) }));
    }
    static async fromPath(path) {
      return new Image(await invoke("plugin:image|from_path", { path }));
    }
    async rgba() {
      return new Uint8Array(await invoke("plugin:image|rgba", { rid: this.rid }));
    }
    size() {
      return invoke("plugin:image|size", { rid: this.rid });
    }
  }
  api.image = { Image };

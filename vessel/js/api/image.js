{
  const { api, invoke, Resource } = prologue;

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
}

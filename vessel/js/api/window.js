{
  const { api, internals, invoke } = prologue;
  const { PhysicalPosition, PhysicalSize } = api.dpi;

  // Windows by label, and the monitors and the cursor. Reads answer
  // physical pixels: positions {x, y} and sizes {width, height}, given here
  // as PhysicalPosition and PhysicalSize; a monitor is {name, position,
  // size, workArea: {position, size}, scaleFactor}, or null; flags are
  // booleans, the title a text and the theme "light" or "dark";
  // activityName and sceneIdentifier answer null on this desktop.
  const readWindow = (command, label, args = {}) =>
    invoke("plugin:window|" + command, { label, ...args });
  const positionOf = ({ x, y }) => new PhysicalPosition(x, y);
  const sizeOf = ({ width, height }) => new PhysicalSize(width, height);
  const monitorOf = (monitor) =>
    monitor && {
      ...monitor,
      position: positionOf(monitor.position),
      size: sizeOf(monitor.size),
      workArea: {
        position: positionOf(monitor.workArea.position),
        size: sizeOf(monitor.workArea.size),
      },
    };

  class Window {
    constructor(label) {
      this.label = label;
    }
    static getCurrent() {
      return new this(internals.metadata.currentWindow.label);
    }
    static async getAll() {
      const labels = internals.mockedWindows || (await invoke("plugin:window|get_all_windows", {}));
      return labels.map((label) => new this(label));
    }
    // The window of that label, or null.
    static async getByLabel(label) {
      return (await this.getAll()).find((window) => window.label === label) || null;
    }
    scaleFactor() {
      return readWindow("scale_factor", this.label);
    }
    async innerPosition() {
      return positionOf(await readWindow("inner_position", this.label));
    }
    async outerPosition() {
      return positionOf(await readWindow("outer_position", this.label));
    }
    async innerSize() {
      return sizeOf(await readWindow("inner_size", this.label));
    }
    async outerSize() {
      return sizeOf(await readWindow("outer_size", this.label));
    }
    isFullscreen() {
      return readWindow("is_fullscreen", this.label);
    }
    isMinimized() {
      return readWindow("is_minimized", this.label);
    }
    isMaximized() {
      return readWindow("is_maximized", this.label);
    }
    isFocused() {
      return readWindow("is_focused", this.label);
    }
    isDecorated() {
      return readWindow("is_decorated", this.label);
    }
    isResizable() {
      return readWindow("is_resizable", this.label);
    }
    isMaximizable() {
      return readWindow("is_maximizable", this.label);
    }
    isMinimizable() {
      return readWindow("is_minimizable", this.label);
    }
    isClosable() {
      return readWindow("is_closable", this.label);
    }
    isVisible() {
      return readWindow("is_visible", this.label);
    }
    isEnabled() {
      return readWindow("is_enabled", this.label);
    }
    isAlwaysOnTop() {
      return readWindow("is_always_on_top", this.label);
    }
    title() {
      return readWindow("title", this.label);
    }
    theme() {
      return readWindow("theme", this.label);
    }
    activityName() {
      return readWindow("activity_name", this.label);
    }
    sceneIdentifier() {
      return readWindow("scene_identifier", this.label);
    }
    async currentMonitor() {
      return monitorOf(await readWindow("current_monitor", this.label));
    }
  }

  const currentLabel = () => internals.metadata.currentWindow.label;
  api.window = {
    Window,
    getCurrentWindow: () => Window.getCurrent(),
    getAllWindows: () => Window.getAll(),
    currentMonitor: () => Window.getCurrent().currentMonitor(),
    primaryMonitor: async () => monitorOf(await readWindow("primary_monitor", currentLabel())),
    availableMonitors: async () =>
      (await readWindow("available_monitors", currentLabel())).map(monitorOf),
    // The monitor that holds the point, in physical pixels, or null.
    monitorFromPoint: async (x, y) =>
      monitorOf(await readWindow("monitor_from_point", currentLabel(), { x, y })),
    cursorPosition: async () => positionOf(await readWindow("cursor_position", currentLabel())),
  };
}

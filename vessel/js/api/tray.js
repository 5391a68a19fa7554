{
  const { api, invoke, Resource } = prologue;

  // Tray icons. This application has no tray, so every call is refused
  // with the framework's "plugin tray not found".
  class TrayIcon extends Resource {
    #id;
    constructor(rid, id) {
      super(rid);
      this.#id = id;
    }
    get id() {
      return this.#id;
    }
    static async new(options = {}) {
      const { rid, id } = await invoke("plugin:tray|new", { options });
      return new TrayIcon(rid, id);
    }
    static getById(id) {
      return invoke("plugin:tray|get_by_id", { id });
    }
    static removeById(id) {
      return invoke("plugin:tray|remove_by_id", { id });
    }
    #set(command, args) {
      return invoke("plugin:tray|" + command, { rid: this.rid, ...args });
    }
    setIcon(icon) {
      return this.#set("set_icon", { icon: icon ? icon.rid : null });
    }
    setMenu(menu) {
      return this.#set("set_menu", { menu: menu ? menu.rid : null });
    }
    setTooltip(tooltip) {
      return this.#set("set_tooltip", { tooltip });
    }
    setTitle(title) {
      return this.#set("set_title", { title });
    }
    setVisible(visible) {
      return this.#set("set_visible", { visible });
    }
    setTempDirPath(path) {
      return this.#set("set_temp_dir_path", { path });
    }
    setIconAsTemplate(asTemplate) {
      return this.#set("set_icon_as_template", { asTemplate });
    }
    setIconWithAsTemplate(icon, asTemplate) {
      return this.#set("set_icon_with_as_template", { icon: icon ? icon.rid : null, asTemplate });
    }
    setShowMenuOnLeftClick(onLeft) {
      return this.#set("set_show_menu_on_left_click", { onLeft });
    }
  }
  api.tray = { TrayIcon };
}

{
  const { api, invoke, Resource } = prologue;

  // Menus and their items. Answers name one as {rid, id, kind}, kind being
  // "Menu", "Submenu", "MenuItem", "Check", "Icon" or "Predefined"; reads
  // answer texts and booleans. Activating an item sends the event
  // "vessel://menu-event" with the item's id, which runs its action.
  const menuActions = new Map();
  let menuEventsHeard = null;
  function hearMenuEvents() {
    if (!menuEventsHeard) {
      menuEventsHeard = api.event
        .listen("vessel://menu-event", (event) => {
          const action = menuActions.get(event.payload);
          if (action) action(event.payload);
        })
        .catch((error) => {
          menuEventsHeard = null; // the next item with an action tries again
          throw error;
        });
    }
    return menuEventsHeard;
  }

  class MenuEntry extends Resource {
    #id;
    #kind;
    constructor({ rid, id, kind }) {
      super(rid);
      this.#id = id;
      this.#kind = kind;
    }
    get id() {
      return this.#id;
    }
    get kind() {
      return this.#kind;
    }
  }

  // A new menu or item: options are id, text, enabled, checked, accelerator
  // ("Ctrl+Shift+K"), icon (an Image), item (a predefined item's name:
  // "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo", "Redo",
  // "Minimize", "Maximize", "Fullscreen", "CloseWindow", "Quit"), items
  // and action.
  async function makeMenuEntry(kind, options = {}) {
    const { action, items, icon, ...rest } = options;
    const args = { kind, ...rest };
    if (items) args.items = items.map((item) => item.rid);
    if (icon) args.icon = icon.rid;
    if (action) await hearMenuEvents();
    const made = await invoke("plugin:menu|new", args);
    if (action) menuActions.set(made.id, action);
    return menuEntryOf(made);
  }

  class MenuItem extends MenuEntry {
    static new(options) {
      return makeMenuEntry("MenuItem", options);
    }
    text() {
      return invoke("plugin:menu|text", { rid: this.rid });
    }
    setText(text) {
      return invoke("plugin:menu|set_text", { rid: this.rid, text });
    }
    isEnabled() {
      return invoke("plugin:menu|is_enabled", { rid: this.rid });
    }
    setEnabled(enabled) {
      return invoke("plugin:menu|set_enabled", { rid: this.rid, enabled });
    }
    // null takes the accelerator away.
    setAccelerator(accelerator) {
      return invoke("plugin:menu|set_accelerator", { rid: this.rid, accelerator });
    }
  }

  class CheckMenuItem extends MenuItem {
    static new(options) {
      return makeMenuEntry("Check", options);
    }
    isChecked() {
      return invoke("plugin:menu|is_checked", { rid: this.rid });
    }
    setChecked(checked) {
      return invoke("plugin:menu|set_checked", { rid: this.rid, checked });
    }
  }

  class IconMenuItem extends MenuItem {
    static new(options) {
      return makeMenuEntry("Icon", options);
    }
    // An Image, or null for none.
    setIcon(icon) {
      return invoke("plugin:menu|set_icon", { rid: this.rid, icon: icon ? icon.rid : null });
    }
  }

  class PredefinedMenuItem extends MenuItem {
    static new(options) {
      return makeMenuEntry("Predefined", options);
    }
  }

  const ridsOf = (items) => [items].flat().map((item) => item.rid);

  // What menus and submenus do with their items.
  const holdingItems = (Base) =>
    class extends Base {
      // One item or a list of them.
      append(items) {
        return invoke("plugin:menu|append", { rid: this.rid, items: ridsOf(items) });
      }
      prepend(items) {
        return invoke("plugin:menu|prepend", { rid: this.rid, items: ridsOf(items) });
      }
      insert(items, position) {
        return invoke("plugin:menu|insert", { rid: this.rid, items: ridsOf(items), position });
      }
      remove(item) {
        return invoke("plugin:menu|remove", { rid: this.rid, item: item.rid });
      }
      // The removed item, or null when there was none at that position.
      async removeAt(position) {
        const removed = await invoke("plugin:menu|remove_at", { rid: this.rid, position });
        return removed && menuEntryOf(removed);
      }
      async items() {
        return (await invoke("plugin:menu|items", { rid: this.rid })).map(menuEntryOf);
      }
      // The item of that id here or in a submenu, or null.
      async get(id) {
        const found = await invoke("plugin:menu|get", { rid: this.rid, id });
        return found && menuEntryOf(found);
      }
      // On a window (the calling one by default), at the pointer or at a
      // position in logical units of its web view.
      popup(at, window) {
        const point = at ? { x: at.x, y: at.y } : null;
        const label = window && window.label;
        return invoke("plugin:menu|popup", { rid: this.rid, at: point, label });
      }
    };

  class Submenu extends holdingItems(MenuItem) {
    static new(options) {
      return makeMenuEntry("Submenu", options);
    }
    // macOS placements: without effect on this desktop.
    setAsWindowsMenuForNSApp() {
      return invoke("plugin:menu|set_as_windows_menu_for_nsapp", { rid: this.rid });
    }
    setAsHelpMenuForNSApp() {
      return invoke("plugin:menu|set_as_help_menu_for_nsapp", { rid: this.rid });
    }
  }

  class Menu extends holdingItems(MenuEntry) {
    static new(options) {
      return makeMenuEntry("Menu", options);
    }
    // File, Edit, View and Window menus of predefined items.
    static async default() {
      return menuEntryOf(await invoke("plugin:menu|create_default", {}));
    }
    // The menu bar of every open window.
    setAsAppMenu() {
      return invoke("plugin:menu|set_as_app_menu", { rid: this.rid });
    }
    // The menu bar of a window, the calling one by default.
    setAsWindowMenu(window) {
      const label = window && window.label;
      return invoke("plugin:menu|set_as_window_menu", { rid: this.rid, label });
    }
  }

  const menuClasses = {
    Menu,
    Submenu,
    MenuItem,
    Check: CheckMenuItem,
    Icon: IconMenuItem,
    Predefined: PredefinedMenuItem,
  };
  function menuEntryOf(named) {
    return new menuClasses[named.kind](named);
  }

  api.menu = { Menu, Submenu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem };
}

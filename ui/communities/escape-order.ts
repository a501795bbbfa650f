/** Something Escape can close: whether it is open, and how to close it. */
export interface Closable {
  isOpen(): boolean;
  close(): void;
}

/** Escape closes one thing per press: the first open one in the given order. Returns whether it closed one. */
export function closeFirstOpen(order: readonly Closable[]): boolean {
  const first = order.find((item) => item.isOpen());
  first?.close();
  return first !== undefined;
}

interface MenuAndAddServer {
  serverMenuOpen: boolean;
  addServerOpen: boolean;
}

interface AdminDialogs {
  inviteOpen: boolean;
  manageOpen: boolean;
}

/** The main screen's order: server menu, invite, manage, add-server, then the settings dialog. */
export function mainScreenEscapeOrder(nav: MenuAndAddServer, admin: AdminDialogs, settings: Closable): Closable[] {
  return [
    { isOpen: () => nav.serverMenuOpen, close: () => (nav.serverMenuOpen = false) },
    { isOpen: () => admin.inviteOpen, close: () => (admin.inviteOpen = false) },
    { isOpen: () => admin.manageOpen, close: () => (admin.manageOpen = false) },
    { isOpen: () => nav.addServerOpen, close: () => (nav.addServerOpen = false) },
    settings,
  ];
}

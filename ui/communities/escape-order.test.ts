import { describe, expect, it } from 'vitest';
import { closeFirstOpen, mainScreenEscapeOrder } from './escape-order';

describe('Escape closes one thing per press, in order', () => {
  it('menu, invite, manage, add-server, settings, then nothing', () => {
    const nav = { serverMenuOpen: true, addServerOpen: true };
    const admin = { inviteOpen: true, manageOpen: true };
    let settingsOpen = true;
    const order = mainScreenEscapeOrder(nav, admin, { isOpen: () => settingsOpen, close: () => (settingsOpen = false) });
    const snapshot = () => [nav.serverMenuOpen, admin.inviteOpen, admin.manageOpen, nav.addServerOpen, settingsOpen];
    const seen = [];
    while (closeFirstOpen(order)) seen.push(snapshot());
    expect(seen).toEqual([
      [false, true, true, true, true],
      [false, false, true, true, true],
      [false, false, false, true, true],
      [false, false, false, false, true],
      [false, false, false, false, false],
    ]);
  });
});

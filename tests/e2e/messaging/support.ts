// Messaging helpers on top of the shared harness: a seeded community, channel navigation,
// a recording notification facility with controllable window focus.
import type { BrowserContext, Page } from 'playwright-core';
import type { TestUser } from '../harness';
import { rail, sidebar } from '../communities/screens';

export interface Community {
  id: string;
  name: string;
  channels: Record<string, string>;
}

/** The owner creates the community and its text channels; the others join by invite. */
export async function seedCommunity(owner: TestUser, members: TestUser[], name: string, channelNames: string[]): Promise<Community> {
  const server = await owner.client.from('servers').insert({ name, color: null, owner_id: owner.id }).select('id').single();
  if (server.error) throw new Error(`server: ${server.error.message}`);
  const id = (server.data as { id: string }).id;
  const own = await owner.client.from('server_members').insert({ server_id: id, profile_id: owner.id, role: 'admin' });
  if (own.error) throw new Error(`membership: ${own.error.message}`);
  const channels: Record<string, string> = {};
  for (const channel of channelNames) {
    const row = await owner.client.from('channels').insert({ server_id: id, name: channel, kind: 'text' }).select('id').single();
    if (row.error) throw new Error(`channel: ${row.error.message}`);
    channels[channel] = (row.data as { id: string }).id;
  }
  if (members.length > 0) {
    const invite = await owner.client
      .from('invites')
      .insert({ server_id: id, created_by: owner.id, expires_at: new Date(Date.now() + 86_400_000).toISOString() })
      .select('code')
      .single();
    if (invite.error) throw new Error(`invite: ${invite.error.message}`);
    for (const member of members) {
      const joined = await member.client.rpc('redeem_invite', { _code: (invite.data as { code: string }).code });
      if (joined.error) throw new Error(`join of ${member.name}: ${joined.error.message}`);
    }
  }
  return { id, name, channels };
}

export async function insertMessage(user: TestUser, channelId: string, content: string, extra: Record<string, unknown> = {}): Promise<string> {
  const row = await user.client.from('messages').insert({ channel_id: channelId, author_id: user.id, content, ...extra }).select('id').single();
  if (row.error) throw new Error(`message: ${row.error.message}`);
  return (row.data as { id: string }).id;
}

export async function openChannel(page: Page, community: string, channel: string): Promise<void> {
  await rail(page).getByRole('button', { name: community, exact: true }).click();
  await sidebar(page).getByRole('button', { name: channel }).first().click();
  await page.getByPlaceholder(`Conversar em #${channel}`).waitFor();
}

export interface Instrumented {
  /** Desktop notifications the page asked for, as the host's facility would receive them. */
  notifications(): Promise<{ title: string; body: string }[]>;
  /** Whether the page's window has the keyboard focus. */
  setFocused(focused: boolean): Promise<void>;
}

/**
 * Replaces the page's Notification facility with a recorder (the host replaces it too) and
 * puts the window focus under the test's control, then reloads the page.
 */
export async function instrument(context: BrowserContext, page: Page): Promise<Instrumented> {
  await context.addInitScript(() => {
    const w = window as unknown as { __notes: unknown[]; __focused: boolean; Notification: unknown };
    w.__notes = [];
    w.__focused = true;
    document.hasFocus = () => w.__focused;
    w.Notification = class {
      static permission = 'granted';
      static requestPermission = async () => 'granted';
      constructor(title: string, options?: { body?: string }) {
        w.__notes.push({ title, body: options?.body ?? '' });
      }
    };
  });
  await page.reload();
  await page.getByRole('button', { name: 'Configurações' }).first().waitFor();
  return {
    notifications: () => page.evaluate(() => (window as unknown as { __notes: { title: string; body: string }[] }).__notes),
    setFocused: (focused) => page.evaluate((f) => void ((window as unknown as { __focused: boolean }).__focused = f), focused),
  };
}

import { beforeEach, describe, expect, it, vi } from 'vitest';

const backend = vi.hoisted(() => ({
  update: vi.fn<(id: string, values: object) => Promise<unknown>>(),
  upload: vi.fn<(folder: string, owner: string, file: File) => Promise<string | null>>(),
}));
vi.mock('./profile-store', () => ({ updateOwnProfile: backend.update }));
vi.mock('$lib/backend/upload', () => ({ uploadFile: backend.upload }));

const { NAME_TAKEN_TEXT, ProfileUi } = await import('./profile-ui.svelte');
const { account } = await import('./session.svelte');
const { accountEvents } = await import('./account-events');

const ME = 'f3b1c2d4-0000-4000-8000-000000000001';
const SAVED = { data: null, error: null };
const refused = (error: object = { message: 'permission denied' }) => ({ data: null, error });

beforeEach(() => {
  backend.update.mockReset();
  backend.upload.mockReset();
  account.session = { user: { id: ME, email: 'ana@x.com' } } as never;
  account.displayName = 'Ana';
  account.avatarUrl = null;
  account.statusText = null;
});

describe('profile edits', () => {
  it('a refused name (e.g. taken) keeps the form open with the typed text; a saved one closes it and tells the member list', async () => {
    const ui = new ProfileUi();
    const changes: unknown[] = [];
    const off = accountEvents.on('own-profile-changed', (change) => changes.push(change));
    ui.openNamePrompt('ana');
    ui.typedName = '  Bia  ';

    backend.update.mockResolvedValueOnce(refused({ code: '23505', message: 'duplicate key value violates unique constraint' }));
    await ui.submitName('prompt');
    expect([ui.namePromptOpen, ui.typedName, account.displayName, ui.nameSaving]).toEqual([true, '  Bia  ', 'Ana', false]);
    expect(ui.nameError).toBe(NAME_TAKEN_TEXT);
    backend.update.mockResolvedValueOnce(refused({ message: 'new row violates row-level security policy' }));
    await ui.submitName('prompt');
    expect(ui.nameError).toBe('new row violates row-level security policy');

    backend.update.mockResolvedValueOnce(SAVED);
    await ui.submitName('prompt');
    off();
    expect(backend.update).toHaveBeenLastCalledWith(ME, { username: 'Bia' });
    expect([ui.namePromptOpen, account.displayName, ui.nameError]).toEqual([false, 'Bia', '']);
    expect(changes).toEqual([{ userId: ME, username: 'Bia' }]);
  });

  it('both name forms share one saving flag, so a second submit while saving does nothing', async () => {
    const ui = new ProfileUi();
    let finish: (answer: unknown) => void = () => {};
    backend.update.mockReturnValueOnce(new Promise((resolve) => (finish = resolve)));
    ui.typedName = 'Bia';
    const first = ui.submitName('prompt');
    await ui.submitName('editor');
    finish(SAVED);
    await first;
    expect(backend.update).toHaveBeenCalledTimes(1);
  });

  it('stores a spaces-only status as null, and a failed save keeps the editor open', async () => {
    const ui = new ProfileUi();
    ui.openStatusEditor();
    ui.typedStatus = '   ';
    backend.update.mockResolvedValueOnce(refused());
    await ui.submitStatus();
    expect([ui.statusEditorOpen, account.statusText]).toEqual([true, null]);
    backend.update.mockResolvedValueOnce(SAVED);
    await ui.submitStatus();
    expect(backend.update).toHaveBeenLastCalledWith(ME, { status_text: null });
    expect(ui.statusEditorOpen).toBe(false);
  });

  it.each([
    ['not an image', new File(['x'], 'a.txt', { type: 'text/plain' }), null, true, null],
    ['upload fails', new File(['x'], 'a.png', { type: 'image/png' }), null, true, null],
    ['row update fails', new File(['x'], 'a.png', { type: 'image/png' }), 'https://b/a.png', false, null],
    ['all goes well', new File(['x'], 'a.png', { type: 'image/png' }), 'https://b/a.png', true, 'https://b/a.png'],
  ])('picture: %s', async (_name, file, uploaded, updated, shown) => {
    const ui = new ProfileUi();
    backend.upload.mockResolvedValueOnce(uploaded);
    backend.update.mockResolvedValueOnce(updated ? SAVED : refused());
    await ui.changePicture(file);
    expect([account.avatarUrl, ui.avatarUploading]).toEqual([shown, false]);
    if (file.type !== 'image/png') expect(backend.upload).not.toHaveBeenCalled();
  });
});

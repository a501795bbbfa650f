// State of the name prompt and the settings dialog, and the profile edits they run.
import { uploadFile } from '$lib/backend/upload';
import { accountEvents } from './account-events';
import { nameToStore, statusToStore } from './profile-limits';
import { updateOwnProfile } from './profile-store';
import { account } from './session.svelte';

export class ProfileUi {
  namePromptOpen = $state(false);
  settingsOpen = $state(false);
  /** Shared by the name prompt and the settings dialog's name editor. */
  typedName = $state('');
  nameSaving = $state(false);
  nameEditorOpen = $state(false);
  typedStatus = $state('');
  statusSaving = $state(false);
  statusEditorOpen = $state(false);
  avatarUploading = $state(false);

  openSettings(): void {
    this.settingsOpen = true;
    accountEvents.emit('settings-opened', undefined);
  }

  closeSettings(): void {
    this.settingsOpen = false;
  }

  openNamePrompt(prefill: string): void {
    this.typedName = prefill;
    this.namePromptOpen = true;
  }

  openNameEditor(): void {
    this.typedName = account.myDisplayName;
    this.nameEditorOpen = true;
  }

  openStatusEditor(): void {
    this.typedStatus = account.statusText ?? '';
    this.statusEditorOpen = true;
  }

  /** Both name forms: closes the form only when the name was saved. */
  async submitName(form: 'prompt' | 'editor'): Promise<void> {
    if (this.nameSaving || nameToStore(this.typedName) === null) return;
    this.nameSaving = true;
    const saved = await saveName(this.typedName);
    this.nameSaving = false;
    if (!saved) return;
    if (form === 'prompt') this.namePromptOpen = false;
    else this.nameEditorOpen = false;
  }

  async submitStatus(): Promise<void> {
    const userId = account.userId;
    if (!userId || this.statusSaving) return;
    this.statusSaving = true;
    const status = statusToStore(this.typedStatus);
    const saved = await updateOwnProfile(userId, { status_text: status });
    this.statusSaving = false;
    if (!saved) return;
    account.statusText = status;
    this.statusEditorOpen = false;
  }

  async changePicture(file: File | undefined): Promise<void> {
    const userId = account.userId;
    if (!file || !userId || !file.type.startsWith('image/')) return;
    this.avatarUploading = true;
    try {
      const url = await uploadFile('avatars', userId, file);
      if (!url || !(await updateOwnProfile(userId, { avatar_url: url }))) return;
      account.avatarUrl = url;
      accountEvents.emit('own-profile-changed', { userId, avatarUrl: url });
    } finally {
      this.avatarUploading = false;
    }
  }

  /** Back to the start values when the page's state is cleared at sign-out. */
  closeAll(): void {
    this.settingsOpen = false;
    this.namePromptOpen = false;
  }
}

/** Saves the own name; false without a session, for an empty name, or when the backend refuses. */
export async function saveName(text: string): Promise<boolean> {
  const userId = account.userId;
  const name = nameToStore(text);
  if (!userId || name === null) return false;
  if (!(await updateOwnProfile(userId, { username: name }))) return false;
  account.displayName = name;
  accountEvents.emit('own-profile-changed', { userId, username: name });
  return true;
}

export const profileUi = new ProfileUi();

// State of the name prompt and the settings dialog, and the profile edits they run.
import { errorTextOr } from '$lib/backend/error-text';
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
  /** Why the last name save was refused; shown by both name forms. */
  nameError = $state('');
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
    this.nameError = '';
    this.namePromptOpen = true;
  }

  openNameEditor(): void {
    this.typedName = account.myDisplayName;
    this.nameError = '';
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
    this.nameError = '';
    const refused = await saveName(this.typedName);
    this.nameSaving = false;
    if (refused !== null) {
      this.nameError = refused;
      return;
    }
    if (form === 'prompt') this.namePromptOpen = false;
    else this.nameEditorOpen = false;
  }

  async submitStatus(): Promise<void> {
    const userId = account.userId;
    if (!userId || this.statusSaving) return;
    this.statusSaving = true;
    const status = statusToStore(this.typedStatus);
    const { error } = await updateOwnProfile(userId, { status_text: status });
    this.statusSaving = false;
    if (error) return;
    account.statusText = status;
    this.statusEditorOpen = false;
  }

  async changePicture(file: File | undefined): Promise<void> {
    const userId = account.userId;
    if (!file || !userId || !file.type.startsWith('image/')) return;
    this.avatarUploading = true;
    try {
      const url = await uploadFile('avatars', userId, file);
      if (!url || (await updateOwnProfile(userId, { avatar_url: url })).error) return;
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

export const NAME_TAKEN_TEXT = 'Esse nome já está em uso. Escolha outro.';
const NAME_NOT_SAVED_TEXT = 'Não conseguimos salvar o nome agora. Tente de novo.';
/** PostgreSQL's unique violation: `profiles.username` is unique. */
const UNIQUE_VIOLATION = '23505';

/** Saves the own name; null when saved, else why not (no session and empty names give ""). */
export async function saveName(text: string): Promise<string | null> {
  const userId = account.userId;
  const name = nameToStore(text);
  if (!userId || name === null) return '';
  const { error } = await updateOwnProfile(userId, { username: name });
  if (error) return (error as { code?: string }).code === UNIQUE_VIOLATION ? NAME_TAKEN_TEXT : errorTextOr(error, NAME_NOT_SAVED_TEXT);
  account.displayName = name;
  accountEvents.emit('own-profile-changed', { userId, username: name });
  return null;
}

export const profileUi = new ProfileUi();

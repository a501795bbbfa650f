// The draft of one message view: text and attached file. It lives as long as the page and is
// never reset by opening another channel or showing another layout; only a message the backend
// took clears it. A view whose drafts belong to someone (the direct view: one per peer) switches
// drafts, so text written for one person is never sent to another.
import { errorTextOr } from '$lib/backend/error-text';
import { acceptFile, type AttachmentState } from './attachment';
import type { MessageBackend, NewMessage } from './message-backend';

export const SEND_FAILED_TEXT = 'Não foi possível enviar a mensagem. Tente de novo.';

interface Draft {
  text: string;
  file: File | null;
}

export class ComposerState {
  text = $state('');
  attachment = $state.raw<AttachmentState>({ file: null, error: '' });
  /** A send is under way: further submits do nothing. */
  sending = $state(false);
  /** Upload progress of the attached file while it is sent, 0 to 1; null otherwise. */
  uploadProgress = $state<number | null>(null);
  /** Why the last send failed; the draft is still there. */
  sendError = $state('');

  /** Whose draft is on screen; null for a view with one draft only. */
  private draftKey: string | null = null;
  /** The drafts put aside, by key. */
  private readonly drafts = new Map<string, Draft>();

  constructor(
    private readonly backend: MessageBackend,
    private readonly me: () => string | null,
    private readonly channelId: () => string | null,
  ) {}

  acceptFile(file: File | null | undefined): void {
    if (file) this.attachment = acceptFile(this.attachment, file);
  }

  removeAttachment(): void {
    this.attachment = { file: null, error: '' };
  }

  /** Puts the draft on screen aside under its key and brings back the one kept for `key`. */
  switchDraft(key: string | null): void {
    if (key === this.draftKey) return;
    if (this.draftKey !== null && (this.text || this.attachment.file)) {
      this.drafts.set(this.draftKey, { text: this.text, file: this.attachment.file });
    }
    const kept = key === null ? undefined : this.drafts.get(key);
    if (key !== null) this.drafts.delete(key);
    this.draftKey = key;
    this.text = kept?.text ?? '';
    this.attachment = { file: kept?.file ?? null, error: '' };
    this.sendError = '';
  }

  /** Sign-out: nothing of this user's drafts may remain for the next one. */
  discard(): void {
    this.drafts.clear();
    this.draftKey = null;
    this.text = '';
    this.removeAttachment();
    this.sendError = '';
  }

  async send(): Promise<void> {
    const me = this.me();
    const channelId = this.channelId();
    const key = this.draftKey;
    const text = this.text.trim();
    const file = this.attachment.file;
    if (this.sending || me === null || channelId === null || (!text && !file)) return;
    this.sending = true;
    this.sendError = '';
    try {
      const message: NewMessage = { content: text, attachment_url: null, attachment_name: null, attachment_type: null };
      if (file) {
        this.uploadProgress = 0;
        const uploaded = await this.backend.upload(channelId, file, (fraction) => (this.uploadProgress = fraction));
        // Sending without the file would lose it: the draft stays as it is.
        if (uploaded.error) return this.failed(uploaded.error, key);
        message.attachment_url = uploaded.data.url;
        message.attachment_name = file.name;
        message.attachment_type = uploaded.data.type;
      }
      const inserted = await this.backend.insert(channelId, me, message);
      if (inserted.error) return this.failed(inserted.error, key);
      if (key !== this.draftKey) return this.clearKept(key, text, file);
      // What was typed or attached while the message was on its way is the next message: keep it.
      if (this.text.trim() === text) this.text = '';
      if (this.attachment.file === file) this.removeAttachment();
    } finally {
      this.sending = false;
      this.uploadProgress = null;
    }
  }

  /** The draft was switched away while its message went out: clear what was sent from the kept one. */
  private clearKept(key: string | null, text: string, file: File | null): void {
    const kept = key === null ? undefined : this.drafts.get(key);
    if (key === null || !kept) return;
    const rest = { text: kept.text.trim() === text ? '' : kept.text, file: kept.file === file ? null : kept.file };
    if (rest.text || rest.file) this.drafts.set(key, rest);
    else this.drafts.delete(key);
  }

  private failed(error: { message?: string }, key: string | null): void {
    // The error belongs to the draft it was sent from; another draft on screen does not show it.
    if (key === this.draftKey) this.sendError = errorTextOr(error, SEND_FAILED_TEXT);
  }
}

// The draft of one message view: text and attached file. It lives as long as the page and is
// never reset by opening another channel or showing another layout; only a message the backend
// took clears it.
import { errorTextOr } from '$lib/backend/error-text';
import { acceptFile, type AttachmentState } from './attachment';
import type { MessageBackend, NewMessage } from './message-backend';

export const SEND_FAILED_TEXT = 'Não foi possível enviar a mensagem. Tente de novo.';

export class ComposerState {
  text = $state('');
  attachment = $state.raw<AttachmentState>({ file: null, error: '' });
  /** A send is under way: further submits do nothing. */
  sending = $state(false);
  /** Upload progress of the attached file while it is sent, 0 to 1; null otherwise. */
  uploadProgress = $state<number | null>(null);
  /** Why the last send failed; the draft is still there. */
  sendError = $state('');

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

  /** Sign-out: nothing of this user's draft may remain for the next one. */
  discard(): void {
    this.text = '';
    this.removeAttachment();
    this.sendError = '';
  }

  async send(): Promise<void> {
    const me = this.me();
    const channelId = this.channelId();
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
        if (uploaded.error) return this.failed(uploaded.error);
        message.attachment_url = uploaded.data.url;
        message.attachment_name = file.name;
        message.attachment_type = uploaded.data.type;
      }
      const inserted = await this.backend.insert(channelId, me, message);
      if (inserted.error) return this.failed(inserted.error);
      // What was typed or attached while the message was on its way is the next message: keep it.
      if (this.text.trim() === text) this.text = '';
      if (this.attachment.file === file) this.removeAttachment();
    } finally {
      this.sending = false;
      this.uploadProgress = null;
    }
  }

  private failed(error: { message?: string }): void {
    this.sendError = errorTextOr(error, SEND_FAILED_TEXT);
  }
}

// The draft of one message view: text and attached file. It lives as long as the page and is
// never reset by opening another channel or showing another layout.
import { acceptFile, type AttachmentState } from './attachment';
import type { MessageBackend, NewMessage } from './message-backend';

export class ComposerState {
  text = $state('');
  attachment = $state.raw<AttachmentState>({ file: null, error: '' });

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
  }

  async send(): Promise<void> {
    const me = this.me();
    const channelId = this.channelId();
    const text = this.text.trim();
    const file = this.attachment.file;
    if (me === null || channelId === null || (!text && !file)) return;
    const message: NewMessage = { content: text, attachment_url: null, attachment_name: null, attachment_type: null };
    if (file) {
      const uploaded = await this.backend.upload(channelId, file);
      if (uploaded.error === null) {
        message.attachment_url = uploaded.data;
        message.attachment_name = file.name;
        message.attachment_type = file.type;
      }
    }
    // A failed upload without text sends nothing and keeps the file in the composer.
    if (!text && message.attachment_url === null) return;
    await this.backend.insert(channelId, me, message);
    // What was typed or attached while the message was on its way is the next message: keep it.
    if (this.text.trim() === text) this.text = '';
    if (this.attachment.file === file) this.removeAttachment();
  }
}

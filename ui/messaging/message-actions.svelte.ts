// Per-message actions of the open channel: editing, delete confirmation and the emoji picker.
// All of it belongs to the open channel and is reset whenever the feed opens another.
import { DeleteArming } from './delete-arming';
import type { MessageBackend } from './message-backend';
import type { MessageRecord } from './message-list';

export class MessageActions {
  editingId = $state<string | null>(null);
  editText = $state('');
  deleteArmedId = $state<string | null>(null);
  pickerMessageId = $state<string | null>(null);

  private readonly arming = new DeleteArming((id) => (this.deleteArmedId = id));

  constructor(private readonly backend: MessageBackend) {}

  reset(): void {
    this.editingId = null;
    this.editText = '';
    this.arming.disarm();
    this.pickerMessageId = null;
  }

  startEdit(message: MessageRecord): void {
    this.arming.disarm();
    this.editingId = message.id;
    this.editText = message.content ?? '';
  }

  cancelEdit(): void {
    this.editingId = null;
    this.editText = '';
  }

  async saveEdit(message: MessageRecord): Promise<void> {
    const text = this.editText.trim();
    this.editingId = null;
    if (!text || text === message.content) return;
    await this.backend.updateContent(message.id, text, new Date().toISOString());
  }

  editKey(event: KeyboardEvent, message: MessageRecord): void {
    if (event.key === 'Enter') {
      event.preventDefault();
      void this.saveEdit(message);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      this.cancelEdit();
    }
  }

  deleteClick(message: MessageRecord): void {
    if (this.arming.click(message.id)) void this.backend.remove(message.id);
  }

  togglePicker(messageId: string): void {
    this.pickerMessageId = this.pickerMessageId === messageId ? null : messageId;
  }
}

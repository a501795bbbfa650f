// Rules shared by every message view for the one file a message may carry.

export const MAX_ATTACHMENT_BYTES = 15 * 1024 * 1024; // 15728640
export const ATTACHMENT_TOO_LARGE_TEXT = 'Arquivo muito grande — o limite é 15 MB.';

export interface AttachmentState {
  file: File | null;
  error: string;
}

/** A refused file keeps the earlier attachment; an accepted one replaces it and clears the error. */
export function acceptFile(state: AttachmentState, file: File): AttachmentState {
  if (file.size > MAX_ATTACHMENT_BYTES) return { file: state.file, error: ATTACHMENT_TOO_LARGE_TEXT };
  return { file, error: '' };
}

export function isImageType(type: string | null | undefined): boolean {
  return !!type && type.startsWith('image/');
}

/**
 * Attachment URLs come from rows any member can write, so only web addresses become links or
 * image sources; anything else (javascript:, data:, relative paths) is shown as plain text.
 */
export function safeAttachmentUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'https:' || parsed.protocol === 'http:' ? parsed.href : null;
  } catch {
    return null;
  }
}

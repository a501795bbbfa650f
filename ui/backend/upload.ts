// The one storage upload used for message attachments, direct-message
// attachments, profile pictures and community icons.
import { backend } from './client';
import { objectPath, type UploadFolder } from './object-path';

export type { UploadFolder };

export const UPLOAD_BUCKET = 'uploads';
const CACHE_CONTROL_SECONDS = '3600';

/**
 * Uploads `file` to `<folder>/<ownerId>/<uuid>-<sanitised name>` with upsert on and
 * returns the public URL, or null on any failure (the caller decides what that means).
 */
export async function uploadFile(folder: UploadFolder, ownerId: string, file: File): Promise<string | null> {
  try {
    const path = objectPath(folder, ownerId, file.name, crypto.randomUUID());
    const bucket = backend.storage.from(UPLOAD_BUCKET);
    const { error } = await bucket.upload(path, file, {
      cacheControl: CACHE_CONTROL_SECONDS,
      upsert: true,
      contentType: file.type || undefined,
    });
    if (error) return null;
    return bucket.getPublicUrl(path).data.publicUrl;
  } catch {
    return null;
  }
}

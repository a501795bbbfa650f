// The one storage upload used for message attachments, direct-message
// attachments, profile pictures and community icons.
import type { SupabaseClient } from '@supabase/supabase-js';
import { objectPath, type UploadFolder } from './attachment';

export const UPLOAD_BUCKET = 'uploads';
const CACHE_CONTROL_SECONDS = '3600';

/**
 * Uploads `file` to `<folder>/<ownerId>/<uuid>-<sanitised name>` with upsert on and
 * returns the public URL, or null on any failure (the caller decides what that means).
 */
export async function uploadFile(
  client: SupabaseClient,
  folder: UploadFolder,
  ownerId: string,
  file: File,
): Promise<string | null> {
  try {
    const path = objectPath(folder, ownerId, file.name, crypto.randomUUID());
    const bucket = client.storage.from(UPLOAD_BUCKET);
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

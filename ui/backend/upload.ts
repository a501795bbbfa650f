// The one storage upload used for message attachments, direct-message attachments, profile
// pictures and community icons. It goes through XMLHttpRequest rather than the client's
// storage call because only that reports upload progress.
import { backend } from './client';
import { objectPath, type UploadFolder } from './object-path';
import type { Outcome } from './outcome';
import { settings } from './settings';
import { uploadContentType } from './upload-type';

export type { UploadFolder };

export const UPLOAD_BUCKET = 'uploads';
const CACHE_CONTROL_SECONDS = '3600';
export const UPLOAD_FAILED_TEXT = 'Não foi possível enviar o arquivo. Tente de novo.';

/** Fraction sent so far, 0 to 1. */
export type UploadProgress = (fraction: number) => void;

/**
 * Uploads `file` to `<folder>/<ownerId>/<uuid>-<sanitised name>` with upsert on and a checked
 * content type. Yields the public URL and the stored type, or the service's error text.
 */
export async function upload(
  folder: UploadFolder,
  ownerId: string,
  file: File,
  onProgress?: UploadProgress,
): Promise<Outcome<{ url: string; type: string }>> {
  const path = objectPath(folder, ownerId, file.name, crypto.randomUUID());
  const type = uploadContentType(file);
  const form = new FormData();
  form.append('cacheControl', CACHE_CONTROL_SECONDS);
  form.append('', new File([file], file.name, { type }));
  const { data } = await backend.auth.getSession();
  const token = data.session?.access_token ?? settings.publishableKey;
  const sent = await post(`${settings.backendUrl}/storage/v1/object/${UPLOAD_BUCKET}/${path}`, form, token, onProgress);
  if (sent.error) return sent;
  return { data: { url: backend.storage.from(UPLOAD_BUCKET).getPublicUrl(path).data.publicUrl, type }, error: null };
}

/** The public URL, or null on any failure (profile pictures and community icons). */
export async function uploadFile(folder: UploadFolder, ownerId: string, file: File): Promise<string | null> {
  const { data } = await upload(folder, ownerId, file);
  return data?.url ?? null;
}

function post(url: string, body: FormData, token: string, onProgress?: UploadProgress): Promise<Outcome<null>> {
  return new Promise((settle) => {
    const request = new XMLHttpRequest();
    request.open('POST', url);
    request.setRequestHeader('apikey', settings.publishableKey);
    request.setRequestHeader('Authorization', `Bearer ${token}`);
    request.setRequestHeader('x-upsert', 'true');
    if (onProgress) {
      request.upload.onprogress = (event) => {
        if (event.lengthComputable && event.total > 0) onProgress(event.loaded / event.total);
      };
    }
    request.onload = () => {
      if (request.status >= 200 && request.status < 300) settle({ data: null, error: null });
      else settle({ data: null, error: { message: errorText(request.responseText) } });
    };
    request.onerror = request.ontimeout = request.onabort = () => settle({ data: null, error: { message: UPLOAD_FAILED_TEXT } });
    request.send(body);
  });
}

/** The service's own message when its answer has one. */
function errorText(body: string): string {
  try {
    const parsed = JSON.parse(body) as { message?: unknown; error?: unknown };
    const message = typeof parsed.message === 'string' ? parsed.message : parsed.error;
    if (typeof message === 'string' && message.trim()) return message.trim();
  } catch {
    // Not JSON: fall through to the generic text.
  }
  return UPLOAD_FAILED_TEXT;
}

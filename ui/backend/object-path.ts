// Where an uploaded file lands in the `uploads` bucket.

/** Storage folders of the `uploads` bucket, one per kind of owner. */
export type UploadFolder = 'attachments' | 'dm_attachments' | 'avatars' | 'servers';

/**
 * Replaces every UTF-16 code unit outside [A-Za-z0-9._-] with '_'. Works per code
 * unit on purpose (no `u` flag): an astral character becomes two underscores and
 * the length never changes.
 */
export function sanitiseFileName(name: string): string {
  return name.replace(/[^A-Za-z0-9._-]/g, '_');
}

export function objectPath(folder: UploadFolder, ownerId: string, fileName: string, uuid: string): string {
  return `${folder}/${ownerId}/${uuid}-${sanitiseFileName(fileName)}`;
}

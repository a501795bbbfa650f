/** Only http: and https: addresses are ever played; anything else falls back to the tones. */
export function safeJoinSoundUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const protocol = new URL(url).protocol;
    return protocol === 'http:' || protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

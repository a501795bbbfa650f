const twoDigits = (n: number) => (n < 10 ? `0${n}` : `${n}`);

/** "HH:MM" in local time, or "" for anything that is not a time. */
export function formatTime(timestamp: string | number | Date | null | undefined): string {
  if (timestamp === null || timestamp === undefined || timestamp === '') return '';
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return '';
  // By hand: a locale formatter costs more than the rest of a message row's text together.
  return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
}

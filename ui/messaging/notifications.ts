// Desktop notifications through the page's Notification facility (the host replaces it).

let permitted = false;

/** Asked once at page start; any error leaves notifications off. */
export async function requestNotificationPermission(): Promise<boolean> {
  try {
    const N = globalThis.Notification;
    if (!N) return (permitted = false);
    if (N.permission === 'granted') return (permitted = true);
    permitted = (await N.requestPermission()) === 'granted';
  } catch {
    permitted = false;
  }
  return permitted;
}

export function notificationsPermitted(): boolean {
  return permitted;
}

export function showNotification(title: string, body: string): void {
  try {
    const N = globalThis.Notification;
    if (N) new N(title, { body });
  } catch {
    // The host decides how notifications show; a failure is not the user's concern.
  }
}

export type PresenceState = Record<string, readonly Record<string, unknown>[]>;

/**
 * Online user ids from the presence state: the last payload under each key decides, and its
 * `user_id` (not the key) is the id marked online.
 */
export function onlineIdsFrom(state: PresenceState): Set<string> {
  const online = new Set<string>();
  for (const payloads of Object.values(state)) {
    const last = payloads[payloads.length - 1];
    const userId = last?.user_id;
    if (typeof userId === 'string' && userId !== '') online.add(userId);
  }
  return online;
}

/**
 * Loads are not ordered against each other, so a slow answer could overwrite a newer one.
 * Each load takes a ticket; only the newest ticket, and only while its key is still the
 * current selection, may apply its result.
 */
export class LatestRequest<K> {
  private newest = 0;

  begin(key: K): { id: number; key: K } {
    return { id: ++this.newest, key };
  }

  isCurrent(ticket: { id: number; key: K }, currentKey: K): boolean {
    return ticket.id === this.newest && ticket.key === currentKey;
  }
}

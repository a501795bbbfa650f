import { expect, it } from 'vitest';
import { Emitter } from './emitter';

it('delivers to every handler, also when one unsubscribes while the event is delivered', () => {
  const emitter = new Emitter<{ changed: number; other: string }>();
  const seen: string[] = [];
  const offFirst = emitter.on('changed', (n) => {
    seen.push(`first ${n}`);
    offFirst();
  });
  emitter.on('changed', (n) => seen.push(`second ${n}`));
  emitter.on('other', (s) => seen.push(s));
  emitter.emit('changed', 1);
  emitter.emit('changed', 2);
  expect(seen).toEqual(['first 1', 'second 1', 'second 2']);
});

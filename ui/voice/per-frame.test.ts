import { describe, expect, it } from 'vitest';
import { settle } from './fake-media';
import { fakeVoice } from './fake-voice';
import { VoiceState } from './voice-state.svelte';

/** Every list written to the speaking marks from now on. */
function watchSpeaking(state: VoiceState): (readonly string[])[] {
  const seen: (readonly string[])[] = [];
  const own = Object.getOwnPropertyDescriptor(VoiceState.prototype, 'speaking')!;
  Object.defineProperty(state, 'speaking', {
    get: () => own.get!.call(state),
    set: (ids: readonly string[]) => {
      seen.push(ids);
      own.set!.call(state, ids);
    },
  });
  return seen;
}

/** Frames drawn only when the test says so. */
function manualFrames() {
  const queued: (() => void)[] = [];
  return { frames: (run: () => void) => void queued.push(run), draw: () => queued.splice(0).forEach((run) => run()) };
}

describe('speaking marks, at most one update a frame', () => {
  it('a removed speaker and a detector change in one frame make one update, with the newest list', async () => {
    const { frames, draw } = manualFrames();
    const voice = fakeVoice('a', { frames });
    const joining = voice.session.join({ id: 'A', name: 'Sala' });
    await settle();
    voice.grant();
    await joining;
    voice.lastChannel().status!('SUBSCRIBED');
    await settle();
    voice.lastChannel().sync({ user_id: 'a' }, { user_id: 'b' }, { user_id: 'c' });
    voice.state.speaking = ['b', 'c'];
    const seen = watchSpeaking(voice.state);
    voice.mesh.remove('b');
    voice.mesh.remove('c');
    expect(voice.state.speaking).toEqual(['b', 'c']);
    draw();
    expect(seen).toEqual([[]]);
  });

  it('leaving clears the marks at once, whatever a frame still holds', async () => {
    const { frames } = manualFrames();
    const voice = fakeVoice('a', { frames });
    const joining = voice.session.join({ id: 'A', name: 'Sala' });
    await settle();
    voice.grant();
    await joining;
    voice.lastChannel().sync({ user_id: 'a' }, { user_id: 'b' });
    voice.state.speaking = ['b'];
    voice.mesh.remove('b');
    await voice.session.leave();
    expect(voice.state.speaking).toEqual([]);
    expect(voice.state.isSpeaking('b')).toBe(false);
  });
});

// Runs in a page with the voice channel's join card open: presses "Entrar na chamada" and answers the time, in
// milliseconds, until `others` remote audio elements have each carried sound above the speaking threshold
// (0.03 RMS). Self-contained, so it can be handed to a page as it is (Playwright's evaluate, or its text over CDP).
export function pressJoinAndTimeHearing(others: number): Promise<number> {
  return new Promise<number>((done, fail) => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Entrar na chamada')!;
    const context = new AudioContext();
    const probes = new Map<Element, AnalyserNode>();
    const heard = new Set<Element>();
    const samples = new Uint8Array(512);
    const start = performance.now();
    button.click();
    const check = () => {
      for (const element of document.querySelectorAll<HTMLAudioElement>('audio[data-voice-peer]')) {
        if (!probes.has(element) && element.srcObject) {
          const analyser = context.createAnalyser();
          analyser.fftSize = 512;
          context.createMediaStreamSource(element.srcObject as MediaStream).connect(analyser);
          probes.set(element, analyser);
        }
      }
      for (const [element, analyser] of probes) {
        if (heard.has(element)) continue;
        analyser.getByteTimeDomainData(samples);
        let sum = 0;
        for (const b of samples) sum += ((b - 128) / 128) ** 2;
        if (Math.sqrt(sum / samples.length) >= 0.03) heard.add(element);
      }
      if (heard.size >= others) {
        void context.close();
        return done(performance.now() - start);
      }
      if (performance.now() - start > 60_000) return fail(new Error(`heard ${heard.size} of ${others} in 60 s`));
      setTimeout(check, 5);
    };
    check();
  });
}

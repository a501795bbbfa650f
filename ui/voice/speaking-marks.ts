// The speaking detector behind the marks the channel list, the room and the overlay show: at most
// one update a frame, cleared at once on leave.
import { PerFrame, type FrameScheduler } from './per-frame';
import { SpeakingDetector, type SpeakingInputs } from './speaking';

export interface SpeakingMarksDeps {
  sample(): SpeakingInputs;
  /** The marks shown now. */
  shown(): readonly string[];
  show(ids: readonly string[]): void;
  /** Absent: every change applies at once. */
  frames: FrameScheduler | null;
}

export class SpeakingMarks {
  private readonly detector: SpeakingDetector;
  private readonly frame: PerFrame<readonly string[]>;

  constructor(private readonly deps: SpeakingMarksDeps) {
    this.frame = new PerFrame((ids) => deps.show(ids), deps.frames);
    this.detector = new SpeakingDetector(deps.sample, (ids) => this.frame.push(ids));
  }

  start(): void {
    this.detector.start();
  }

  stop(): void {
    this.detector.stop();
    this.frame.flush();
  }

  /** A removed peer leaves the marks with the next frame. */
  forget(userId: string): void {
    const rest = this.detector.forget(userId, this.frame.waiting ?? this.deps.shown());
    if (rest) this.frame.push(rest);
  }
}

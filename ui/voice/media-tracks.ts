/** Ends a capture: every track of the stream, if there is one. */
export const stopTracks = (stream: MediaStream | null | undefined): void => stream?.getTracks().forEach((t) => t.stop());

/** Every backend call yields data or an error; none throws. */
export type Outcome<T> = { data: T; error: null } | { data: null; error: { message?: string } };

/** A client answer: its data when it succeeded, an error otherwise. */
type Answer<D> = { data: D; error: null } | { data: unknown; error: { message?: string } };

export function outcome<D, T>(answer: Answer<D>, pick: (data: D) => T): Outcome<T> {
  if (answer.error) return { data: null, error: answer.error };
  return { data: pick(answer.data as D), error: null };
}

export const nothing = () => null;

export function failed(message: string): Outcome<never> {
  return { data: null, error: { message } };
}

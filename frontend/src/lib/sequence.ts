/**
 * Orders overlapping requests of one kind: each gets a ticket when it starts, and its answer is taken only if no
 * later-started request's answer has been taken already.
 */
export function latestOnly() {
  let issued = 0;
  let applied = 0;
  return {
    begin(): number {
      return ++issued;
    },
    /** True (and recorded) when the answer of `ticket` may replace what is shown. */
    accept(ticket: number): boolean {
      if (ticket < applied) return false;
      applied = ticket;
      return true;
    },
  };
}

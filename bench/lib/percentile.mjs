// The one percentile of every benchmark, so that p50 and p99 figures compare across them: nearest rank, the
// smallest value with at least p % of the values at or below it. The median is percentile(values, 50).
export function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.ceil((p / 100) * sorted.length);
  return sorted[Math.min(sorted.length, Math.max(rank, 1)) - 1];
}

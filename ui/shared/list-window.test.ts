import { describe, expect, it } from 'vitest';
import { DEFAULT_HEIGHT_PX, HeightBook, OVERSCAN_PX, prependedHeight, windowRange } from './list-window';

const WINDOW_FROM = 200;

const idsOf = (count: number) => Array.from({ length: count }, (_, i) => `m${i}`);

/** Every row measured at `height`. */
function bookOf(ids: string[], height: number): HeightBook {
  const book = new HeightBook();
  for (const id of ids) book.set(id, height);
  return book;
}

describe('windowRange', () => {
  it('renders every row of a short list', () => {
    expect(windowRange(idsOf(WINDOW_FROM), new HeightBook(), { top: 0, height: 600, atEnd: false }, WINDOW_FROM)).toEqual({
      start: 0,
      end: WINDOW_FROM,
      before: 0,
      after: 0,
    });
  });

  const places = [
    ['at the top', { top: 0, height: 600, atEnd: false }, () => 0],
    ['in the middle', { top: 100_000, height: 600, atEnd: false }, (overscan: number) => (100_000 - overscan) / 100],
    ['following the end', { top: 0, height: 600, atEnd: true }, (overscan: number) => 5000 - Math.ceil((600 + overscan) / 100)],
  ] as const;
  it.each([OVERSCAN_PX, 300].flatMap((overscan) => places.map(([where, view, start]) => [where, overscan, view, start(overscan)] as const)))(
    'a long list %s with %i px overscan renders the viewport and its margins, spacers keep the full height',
    (_, overscan, view, start) => {
      const ids = idsOf(5000);
      const range = windowRange(ids, bookOf(ids, 100), view, WINDOW_FROM, overscan);
      expect(range.start).toBe(start);
      expect(range.before).toBe(start * 100);
      expect(range.before + (range.end - range.start) * 100 + range.after).toBe(500_000);
      // The viewport and the overscan on each side are covered, and little more.
      const shownHeight = (range.end - range.start) * 100;
      expect(shownHeight).toBeGreaterThanOrEqual(600 + (view.atEnd || view.top === 0 ? 1 : 2) * overscan);
      expect(shownHeight).toBeLessThanOrEqual(600 + 2 * overscan + 200);
      if (view.atEnd) expect(range.end).toBe(5000);
    },
  );

  it('stands in the mean measured height for rows not yet measured', () => {
    const ids = idsOf(1000);
    const book = bookOf(ids.slice(500), 40);
    book.set('m999', 240); // mean of the 500 measured: 40.4
    const range = windowRange(ids, book, { top: 0, height: 600, atEnd: true }, WINDOW_FROM);
    const measuredAfterStart = ids.slice(range.start).reduce((sum, id) => sum + book.of(id, 0), 0);
    expect(range.before).toBeCloseTo(500 * 40.4 + (range.start - 500) * 40, 5);
    expect(range.before + measuredAfterStart).toBeCloseTo(500 * 40.4 + 499 * 40 + 240, 5);
  });
});

describe('prependedHeight', () => {
  const listed = ['c', 'd', 'e'];
  // 'a' measured at 30; 'b' unmeasured stands in at the mean of the measured (30 and 90).
  const book = new HeightBook();
  book.set('a', 30);
  book.set('d', 90);

  it.each([
    ['an older page in front', ['a', 'b', ...listed], 30 + 60],
    ['a row added at the end', [...listed, 'f'], 0],
    ['the same rows', [...listed], 0],
    ['another list (another channel)', ['x', 'y', 'z', 'w'], 0],
    ['the first row gone and others in front', ['a', 'b', 'd', 'e'], 0],
    ['nothing listed before', [], 0],
  ])('%s', (_, next, height) => {
    expect(prependedHeight(listed, next, book)).toBe(height);
    expect(prependedHeight([], next, book)).toBe(0);
  });
});

describe('HeightBook', () => {
  it('keeps its mean true as heights change and rows leave', () => {
    const book = new HeightBook();
    expect(book.estimate()).toBe(DEFAULT_HEIGHT_PX);
    expect(book.set('a', 50)).toBe(true);
    expect(book.set('a', 50)).toBe(false);
    book.set('b', 150);
    book.set('a', 70);
    expect(book.estimate()).toBe(110);
    book.keepOnly(new Set(['b']));
    expect(book.estimate()).toBe(150);
    expect(book.of('a', 1)).toBe(1);
  });
});

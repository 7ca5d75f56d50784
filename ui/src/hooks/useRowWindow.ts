import { useLayoutEffect, useRef, useState } from "react";

// A list of more rows than this shows only the rows in and near the visible
// part of the page, with empty rows of the same height standing in for the
// rest: laying out tens of thousands of rows takes the web view many seconds
// and gigabytes, and a million rows exhaust its memory.
const windowThreshold = 500;
// Rows kept beyond each edge of the visible part, so that scrolling shows
// rows already laid out.
const overscan = 40;
// Rows shown before the first measurement (and where nothing can be
// measured), and the row height assumed until then.
const initialRows = 100;
const assumedRowHeight = 24;

export interface RowWindow {
  // The first row shown and the one after the last, of all the list's rows.
  first: number;
  last: number;
  // The height of one row of the usual height, for the stand-ins' heights.
  rowHeight: number;
}

// How a list's shown rows are measured.
export interface RowMeasure<Body extends HTMLElement> {
  // The height of one row of the usual height, from the rows shown now; 0
  // where nothing can be measured.
  rowHeight(body: Body): number;
  // The rows that are taller than that, each as its index and how much
  // taller it is, sorted by index.
  tallRows?(rowHeight: number): [number, number][];
}

// Rows of one height: the body's children, less the stand-ins of class
// `spacer`, laid out one below the other.
const evenRows: RowMeasure<HTMLElement> = {
  rowHeight(body) {
    const rows = body.querySelectorAll<HTMLElement>(":scope > :not(.spacer)");
    if (rows.length === 0) return 0;
    return (rows[rows.length - 1].getBoundingClientRect().bottom - rows[0].getBoundingClientRect().top) / rows.length;
  },
};

// The nearest ancestor that scrolls, or undefined for the page itself.
function scrollingAncestor(element: HTMLElement): HTMLElement | undefined {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && node.scrollHeight > node.clientHeight) return node;
  }
  return undefined;
}

// The row at `offset` below the list's top, where every row is `rowHeight`
// high but the tall ones, which are higher by as much as `tall` says.
function rowAt(offset: number, rowHeight: number, tall: [number, number][]) {
  let above = 0;
  for (const [index, height] of tall) {
    if (offset < (index + 1) * rowHeight + above + height)
      return Math.min(index, Math.floor((offset - above) / rowHeight));
    above += height;
  }
  return Math.floor((offset - above) / rowHeight);
}

// The part of a list of `count` rows to lay out, measured again after every
// scroll step and resize of the window and whenever `list`, the rows'
// source, or `measure` is another. The element given the returned `body`
// holds the list's rows; `windowed` tells whether the list is long enough to
// show only a part.
export function useRowWindow<Body extends HTMLElement>(
  count: number,
  list: unknown,
  measure: RowMeasure<Body> = evenRows,
) {
  const body = useRef<Body>(null);
  const windowed = count > windowThreshold;
  const [shown, setShown] = useState<RowWindow>({ first: 0, last: initialRows, rowHeight: assumedRowHeight });
  const first = windowed ? Math.min(shown.first, count) : 0;
  const last = windowed ? Math.min(Math.max(shown.last, first + 1), count) : count;

  useLayoutEffect(() => {
    if (!windowed) return;
    let frame = 0;
    const update = () => {
      frame = 0;
      const element = body.current;
      if (!element) return;
      setShown((current) => {
        let rowHeight = current.rowHeight;
        const measured = measure.rowHeight(element);
        if (measured > 0 && Math.abs(measured - rowHeight) > 0.5) rowHeight = measured;
        const tall = measure.tallRows?.(rowHeight) ?? [];
        const ancestor = scrollingAncestor(element);
        const view = ancestor ? ancestor.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
        const top = element.getBoundingClientRect().top;
        const from = rowAt(view.top - top, rowHeight, tall) - overscan;
        const to = rowAt(view.bottom - top, rowHeight, tall) + 1 + overscan;
        const first = Math.min(Math.max(0, from), count);
        const last = Math.min(count, Math.max(first + initialRows, to));
        return first === current.first && last === current.last && rowHeight === current.rowHeight
          ? current
          : { first, last, rowHeight };
      });
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(update);
    };
    update();
    document.addEventListener("scroll", schedule, { capture: true, passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      if (frame !== 0) cancelAnimationFrame(frame);
      document.removeEventListener("scroll", schedule, { capture: true });
      window.removeEventListener("resize", schedule);
    };
  }, [windowed, count, list, measure, last]);

  return { body, windowed, first, last, rowHeight: shown.rowHeight };
}

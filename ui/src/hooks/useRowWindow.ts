import { useLayoutEffect, useRef, useState } from "react";

// A list of more rows than this shows only the rows in and near the visible
// part of the page, with empty rows of the same height standing in for the
// rest: laying out every row of a directory of tens of thousands of entries
// takes the web view many seconds, and a million rows exhaust its memory.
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
  // The height of one shown row, for the stand-ins' heights.
  rowHeight: number;
}

// The nearest ancestor that scrolls, or undefined for the page itself.
function scrollingAncestor(element: HTMLElement): HTMLElement | undefined {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && node.scrollHeight > node.clientHeight) return node;
  }
  return undefined;
}

// The rows of `count` that lie in or near the visible part of `body`.
function visibleRows(body: HTMLElement, count: number, rowHeight: number): { first: number; last: number } {
  const ancestor = scrollingAncestor(body);
  const view = ancestor ? ancestor.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
  const top = body.getBoundingClientRect().top;
  const from = Math.floor((view.top - top) / rowHeight) - overscan;
  const to = Math.ceil((view.bottom - top) / rowHeight) + overscan;
  const first = Math.min(Math.max(0, from), count);
  const last = Math.min(count, Math.max(first + initialRows, to));
  return { first, last };
}

// The part of a list of `count` rows to lay out, measured again after every
// scroll step and resize of the window and whenever `list`, the rows' source,
// is another. The element given the returned `body` holds the shown rows as
// its children; its children of class `spacer` stand in for the rest and are
// not measured.
export function useRowWindow<Body extends HTMLElement>(count: number, list: unknown) {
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
        // The height of a shown row, from the rows shown now.
        const rows = element.querySelectorAll<HTMLElement>(":scope > :not(.spacer)");
        let rowHeight = current.rowHeight;
        if (rows.length > 0) {
          const measured =
            (rows[rows.length - 1].getBoundingClientRect().bottom - rows[0].getBoundingClientRect().top) / rows.length;
          if (measured > 0 && Math.abs(measured - rowHeight) > 0.5) rowHeight = measured;
        }
        const { first, last } = visibleRows(element, count, rowHeight);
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
  }, [windowed, count, list, last]);

  return { body, first, last, rowHeight: shown.rowHeight };
}

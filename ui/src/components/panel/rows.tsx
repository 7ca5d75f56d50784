import { faFileZipper, faFolder } from "@fortawesome/free-solid-svg-icons";
import { FontAwesomeIcon } from "@fortawesome/react-fontawesome";
import { useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import type { DiffState, TreeDiff } from "../../model/diff";
import { childPath, type DirectoryEntry, type FileEntry, type RootDirectory } from "../../model/tree";
import type { DiffOptions } from "../../model/options";
import { formatNumber, formatTime } from "../../util/format";

function lookUpState(diff: TreeDiff | undefined, key: string): DiffState | undefined {
  return diff?.diffMap.get(key);
}

function isShown(state: DiffState | undefined, options: DiffOptions): boolean {
  switch (state?.[0]) {
    case "unchanged": return options.showUnchanged;
    case "changed": return options.showChanged;
    case "extra": return options.showExtra;
    default: return true;
  }
}

function StatusCell({ state }: { state: DiffState | undefined }) {
  return (
    <td className="has-text-centered">
      {state ? <div className={"tag " + state[1]}>{state[0]}</div> : "-"}
    </td>
  );
}

export interface DirectoryRowProps {
  tree: RootDirectory;
  diff: TreeDiff | undefined;
  directory: DirectoryEntry;
  options: DiffOptions;
  onClick: (directory: DirectoryEntry) => void;
}

export function DirectoryRow({ tree, diff, directory, options, onClick }: DirectoryRowProps) {
  const state = lookUpState(diff, tree.relativePath(directory.fullPath));
  if (!isShown(state, options)) return null;
  const click = (event: MouseEvent) => {
    event.preventDefault();
    onClick(directory);
  };
  return (
    <tr>
      <td>
        <a href="#" onClick={click}>
          <span className="icon-text">
            <span className="icon has-text-warning"><FontAwesomeIcon icon={faFolder} /></span>
            <span title={directory.name}>{directory.name}</span>
          </span>
        </a>
      </td>
      <StatusCell state={state} />
      <td className="has-text-right"></td>
      <td>{formatTime(directory.modifiedTime)}</td>
    </tr>
  );
}

export interface FileRowProps {
  tree: RootDirectory;
  diff: TreeDiff | undefined;
  directoryPath: string;
  file: FileEntry;
  options: DiffOptions;
}

export function FileRow({ tree, diff, directoryPath, file, options }: FileRowProps) {
  const state = lookUpState(diff, tree.relativePath(childPath(directoryPath, file.name)));
  if (!isShown(state, options)) return null;
  return (
    <tr>
      <td>
        <span className="icon-text">
          <span className="icon has-text-info"><FontAwesomeIcon icon={faFileZipper} /></span>
          <span title={file.name}>{file.name}</span>
        </span>
      </td>
      <StatusCell state={state} />
      <td className="has-text-right">{formatNumber(file.size)}</td>
      <td>{formatTime(file.modifiedTime)}</td>
    </tr>
  );
}

// A directory of more rows than this shows only the rows in and near the
// panel's visible part, with empty rows of the same height standing in for
// the rest: laying out every row of a directory of tens of thousands of
// entries takes the web view many seconds, and a million rows exhaust its
// memory.
const windowThreshold = 500;
// Rows kept beyond each edge of the visible part, so that scrolling shows
// rows already laid out.
const overscan = 40;
// Rows shown before the first measurement (and where nothing can be
// measured), and the row height assumed until then.
const initialRows = 100;
const assumedRowHeight = 24;

interface ShownRows {
  first: number;
  last: number;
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

// Space for `rows` rows that are not shown.
function Spacer({ rows, rowHeight }: { rows: number; rowHeight: number }) {
  return (
    <tr className="spacer" aria-hidden="true" style={{ height: rows * rowHeight, background: "transparent" }}>
      <td colSpan={4} style={{ padding: 0, border: 0 }}></td>
    </tr>
  );
}

// Row keys for entries in their sorted order: the name, and for a name met
// again (ill-formed names all read as U+FFFD) the number of times it came
// before. A row keeps its key across renders while two rows never share one.
// NUL cannot occur in a file name, so no suffixed key equals a plain name.
export function rowKeys(entries: readonly { name: string }[]): string[] {
  const seen = new Map<string, number>();
  return entries.map(({ name }) => {
    const count = seen.get(name) ?? 0;
    seen.set(name, count + 1);
    return count === 0 ? name : name + "\0" + count;
  });
}

export interface PanelRowsProps {
  tree: RootDirectory;
  diff: TreeDiff | undefined;
  directory: DirectoryEntry;
  options: DiffOptions;
  onDirectoryClick: (directory: DirectoryEntry) => void;
}

// The table body of the directory shown in a panel: its subdirectories, then
// its files, less the rows that the options hide.
export function PanelRows({ tree, diff, directory, options, onDirectoryClick }: PanelRowsProps) {
  const body = useRef<HTMLTableSectionElement>(null);
  // Formed again only when what decides a row's presence changes, not for
  // every scroll step: a directory may hold a million entries.
  const { showUnchanged, showChanged, showExtra } = options;
  const [directories, files] = useMemo(() => {
    const shows = (key: string) => isShown(lookUpState(diff, key), options);
    return [
      directory.directories.filter((d) => shows(tree.relativePath(d.fullPath))),
      directory.files.filter((f) => shows(tree.relativePath(childPath(directory.fullPath, f.name)))),
    ];
  }, [tree, diff, directory, showUnchanged, showChanged, showExtra]);
  const count = directories.length + files.length;
  const windowed = count > windowThreshold;

  const [shown, setShown] = useState<ShownRows>({ first: 0, last: initialRows, rowHeight: assumedRowHeight });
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
        const rows = element.querySelectorAll<HTMLTableRowElement>(":scope > tr:not(.spacer)");
        let rowHeight = current.rowHeight;
        if (rows.length > 0) {
          const measured = (rows[rows.length - 1].getBoundingClientRect().bottom - rows[0].getBoundingClientRect().top) / rows.length;
          if (measured > 0 && Math.abs(measured - rowHeight) > 0.5) rowHeight = measured;
        }
        const { first, last } = visibleRows(element, count, rowHeight);
        return first === current.first && last === current.last && rowHeight === current.rowHeight
          ? current : { first, last, rowHeight };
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
  }, [windowed, count, directory, diff, showUnchanged, showChanged, showExtra, last]);

  // Subdirectory rows and file rows are two lists, each row identified by
  // its entry's key.
  const [directoryKeys, fileKeys] = useMemo(() => [rowKeys(directories), rowKeys(files)], [directories, files]);
  const directoryRows = [];
  const fileRows = [];
  for (let i = first; i < last; i++) {
    if (i < directories.length) {
      const d = directories[i];
      directoryRows.push(<DirectoryRow key={directoryKeys[i]} tree={tree} diff={diff} directory={d} options={options}
                                       onClick={onDirectoryClick} />);
    } else {
      const j = i - directories.length;
      fileRows.push(<FileRow key={fileKeys[j]} tree={tree} diff={diff} directoryPath={directory.fullPath}
                             file={files[j]} options={options} />);
    }
  }
  // Striped rows are told apart by their place among the body's rows: an
  // empty row keeps the first shown row at a place of the same parity as
  // its own.
  return (
    <tbody ref={body}>
      {first > 0 && <Spacer rows={first} rowHeight={shown.rowHeight} />}
      {first > 0 && first % 2 === 0 && <tr className="spacer" aria-hidden="true" style={{ display: "none" }}></tr>}
      {directoryRows}
      {fileRows}
      {last < count && <Spacer rows={count - last} rowHeight={shown.rowHeight} />}
    </tbody>
  );
}

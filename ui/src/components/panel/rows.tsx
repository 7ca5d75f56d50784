import { faFileZipper, faFolder } from "@fortawesome/free-solid-svg-icons";
import { FaIcon } from "../icon";
import { useMemo, type MouseEvent } from "react";
import { useRowWindow } from "../../hooks/useRowWindow";
import type { DiffState, TreeDiff } from "../../model/diff";
import { childPath, type DirectoryEntry, type FileEntry, type RootDirectory } from "../../model/tree";
import type { DiffOptions } from "../../model/options";
import { formatNumber, formatTime } from "../../util/format";

function lookUpState(diff: TreeDiff | undefined, key: string): DiffState | undefined {
  return diff?.diffMap.get(key);
}

type ShowOptions = Pick<DiffOptions, "showUnchanged" | "showChanged" | "showExtra">;

function isShown(state: DiffState | undefined, options: ShowOptions): boolean {
  switch (state?.[0]) {
    case "unchanged":
      return options.showUnchanged;
    case "changed":
      return options.showChanged;
    case "extra":
      return options.showExtra;
    default:
      return true;
  }
}

function StatusCell({ state }: { state: DiffState | undefined }) {
  return <td className="has-text-centered">{state ? <div className={"tag " + state[1]}>{state[0]}</div> : "-"}</td>;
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
            <span className="icon has-text-warning">
              <FaIcon icon={faFolder} />
            </span>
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
          <span className="icon has-text-info">
            <FaIcon icon={faFileZipper} />
          </span>
          <span title={file.name}>{file.name}</span>
        </span>
      </td>
      <StatusCell state={state} />
      <td className="has-text-right">{formatNumber(file.size)}</td>
      <td>{formatTime(file.modifiedTime)}</td>
    </tr>
  );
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
  // Formed again only when what decides a row's presence changes, not for
  // every scroll step: a directory may hold a million entries.
  const { showUnchanged, showChanged, showExtra } = options;
  const shown = useMemo((): [DirectoryEntry[], FileEntry[]] => {
    const show = { showUnchanged, showChanged, showExtra };
    const shows = (key: string) => isShown(lookUpState(diff, key), show);
    return [
      directory.directories.filter((d) => shows(tree.relativePath(d.fullPath))),
      directory.files.filter((f) => shows(tree.relativePath(childPath(directory.fullPath, f.name)))),
    ];
  }, [tree, diff, directory, showUnchanged, showChanged, showExtra]);
  const [directories, files] = shown;
  const count = directories.length + files.length;
  const { body, first, last, rowHeight } = useRowWindow<HTMLTableSectionElement>(count, shown);

  // Subdirectory rows and file rows are two lists, each row identified by
  // its entry's key.
  const [directoryKeys, fileKeys] = useMemo(() => [rowKeys(directories), rowKeys(files)], [directories, files]);
  const directoryRows = [];
  const fileRows = [];
  for (let i = first; i < last; i++) {
    if (i < directories.length) {
      const d = directories[i];
      directoryRows.push(
        <DirectoryRow
          key={directoryKeys[i]}
          tree={tree}
          diff={diff}
          directory={d}
          options={options}
          onClick={onDirectoryClick}
        />,
      );
    } else {
      const j = i - directories.length;
      fileRows.push(
        <FileRow
          key={fileKeys[j]}
          tree={tree}
          diff={diff}
          directoryPath={directory.fullPath}
          file={files[j]}
          options={options}
        />,
      );
    }
  }
  // Striped rows are told apart by their place among the body's rows: an
  // empty row keeps the first shown row at a place of the same parity as
  // its own.
  return (
    <tbody ref={body}>
      {first > 0 && <Spacer rows={first} rowHeight={rowHeight} />}
      {first > 0 && first % 2 === 0 && <tr className="spacer" aria-hidden="true" style={{ display: "none" }}></tr>}
      {directoryRows}
      {fileRows}
      {last < count && <Spacer rows={count - last} rowHeight={rowHeight} />}
    </tbody>
  );
}

import { faFileZipper, faFolder } from "@fortawesome/free-solid-svg-icons";
import { FontAwesomeIcon } from "@fortawesome/react-fontawesome";
import type { MouseEvent } from "react";
import type { DiffState, TreeDiff } from "../model/diff";
import { childPath, type DirectoryEntry, type FileEntry, type RootDirectory } from "../model/tree";
import type { DiffOptions } from "./diffOptions";
import { formatNumber, formatTime } from "./format";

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
            <span>{directory.name}</span>
          </span>
        </a>
      </td>
      <StatusCell state={state} />
      <td className="has-text-right"></td>
      <td>{formatTime(directory.modifiedTime)}</td>
    </tr>
  );
}

export interface DirectoryRowsProps {
  tree: RootDirectory;
  diff: TreeDiff | undefined;
  directories: DirectoryEntry[];
  options: DiffOptions;
  onDirectoryClick: (directory: DirectoryEntry) => void;
}

export function DirectoryRows({ tree, diff, directories, options, onDirectoryClick }: DirectoryRowsProps) {
  return directories.map((directory) => (
    <DirectoryRow key={directory.name} tree={tree} diff={diff} directory={directory}
                  options={options} onClick={onDirectoryClick} />
  ));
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
          <span>{file.name}</span>
        </span>
      </td>
      <StatusCell state={state} />
      <td className="has-text-right">{formatNumber(file.size)}</td>
      <td>{formatTime(file.modifiedTime)}</td>
    </tr>
  );
}

export interface FileRowsProps {
  tree: RootDirectory;
  diff: TreeDiff | undefined;
  directoryPath: string;
  files: FileEntry[];
  options: DiffOptions;
}

export function FileRows({ tree, diff, directoryPath, files, options }: FileRowsProps) {
  return files.map((file) => (
    <FileRow key={file.name} tree={tree} diff={diff} directoryPath={directoryPath}
             file={file} options={options} />
  ));
}

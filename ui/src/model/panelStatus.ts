import type { DirectoryEntry, RootDirectory } from "./tree";

export interface ClearStatus {
  readonly state: "clear";
}
export interface LoadingStatus {
  readonly state: "loading";
  readonly requestedPath: string;
  // True once the user pressed Cancel; the panel's reducer makes that copy.
  readonly cancel: boolean;
}
export interface LoadedStatus {
  readonly state: "loaded";
  readonly path: string;
  readonly tree: RootDirectory;
  readonly currentDirectory: DirectoryEntry;
  readonly message: string | undefined;
}
export interface ErrorStatus {
  readonly state: "error";
  readonly errorPath: string;
  readonly errorMessage: string;
}
export type PanelStatus = ClearStatus | LoadingStatus | LoadedStatus | ErrorStatus;

export const clearStatus: PanelStatus = { state: "clear" };

export function loadingStatus(path: string): LoadingStatus {
  return { state: "loading", requestedPath: path, cancel: false };
}

// Milliseconds that must pass (strictly) between two progress updates.
export const progressInterval = 500;

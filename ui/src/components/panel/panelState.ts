// A file panel's state and every change to it, as one reducer; the load that
// runs for a loading status reports back through the same actions.
import { DirectoryEntry, RootDirectory } from "../../model/tree";
import { clearStatus, progressInterval, type PanelStatus } from "../../model/panelStatus";
import { failureText } from "../../util/failureText";

// One load: the path it reads and its cancel token, which Cancel trips, and
// so does whatever replaces the load (a newer status, the panel unmounting).
export interface PanelLoad {
  readonly path: string;
  readonly token: AbortController;
}

export interface PanelState {
  readonly status: PanelStatus;
  // The path most recently requested; the directory picker starts there.
  readonly lastPath: string | undefined;
  // The directory being read, as the load last reported it.
  readonly loadingPath: string | undefined;
  // The load that the status waits for; a load that is not this one writes nothing.
  readonly load: PanelLoad | undefined;
}

export type PanelAction =
  // A new status; a loading status starts a load of its own.
  | { type: "set"; status: PanelStatus }
  | { type: "cancel" }
  | { type: "progress"; load: PanelLoad; path: string }
  // The load ended in a loaded or an error status.
  | { type: "settle"; load: PanelLoad; status: PanelStatus }
  | { type: "navigate"; directory: DirectoryEntry }
  | { type: "lookup"; request: string };

export function initialPanelState(path: string | undefined): PanelState {
  return { status: clearStatus, lastPath: path, loadingPath: undefined, load: undefined };
}

// The status for a directory that both panels are asked to show, looked up in
// this panel's tree; the table keeps its directory when the tree has none there.
function lookUp(status: PanelStatus, request: string): PanelStatus {
  if (status.state !== "loaded") return status;
  const entry = status.tree.entryMap.get(request);
  if (entry === undefined) return { ...status, message: "'" + request + "' is not part of this tree" };
  if (entry instanceof DirectoryEntry) return { ...status, currentDirectory: entry, message: undefined };
  return { ...status, message: "'" + request + "' is a file in this tree" };
}

export function panelReducer(state: PanelState, action: PanelAction): PanelState {
  const { status } = state;
  switch (action.type) {
    case "set":
      if (action.status.state !== "loading") return { ...state, status: action.status, load: undefined };
      return {
        status: action.status,
        lastPath: action.status.requestedPath,
        loadingPath: undefined,
        load: { path: action.status.requestedPath, token: new AbortController() },
      };
    case "cancel":
      // Marks the running load's own status: no new load starts from it.
      if (status.state !== "loading" || status.cancel) return state;
      return { ...state, status: { ...status, cancel: true } };
    case "progress":
      return action.load === state.load ? { ...state, loadingPath: action.path } : state;
    case "settle":
      return action.load === state.load ? { ...state, status: action.status, load: undefined } : state;
    case "navigate":
      return status.state === "loaded"
        ? { ...state, status: { ...status, currentDirectory: action.directory } }
        : state;
    case "lookup": {
      const next = lookUp(status, action.request);
      return next === status ? state : { ...state, status: next };
    }
  }
}

// Reads the whole tree of `load`, showing the directory being read at most
// once per progress interval, and settles the panel's status with the result.
export async function runLoad(
  load: PanelLoad,
  dispatch: (action: PanelAction) => void,
  onLoaded: (tree: RootDirectory) => void,
): Promise<void> {
  const { path, token } = load;
  let lastUpdate = Date.now();
  try {
    const tree = await RootDirectory.load(path, (fullPath: string) => {
      const now = Date.now();
      if (now - lastUpdate > progressInterval && !token.signal.aborted) {
        dispatch({ type: "progress", load, path: fullPath });
        lastUpdate = now;
      }
      return token.signal.aborted;
    });
    if (token.signal.aborted) throw new Error("Loading was cancelled");
    dispatch({
      type: "settle",
      load,
      status: { state: "loaded", path, tree, currentDirectory: tree, message: undefined },
    });
    onLoaded(tree);
  } catch (failure) {
    dispatch({ type: "settle", load, status: { state: "error", errorPath: path, errorMessage: failureText(failure) } });
  }
}

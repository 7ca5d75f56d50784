import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { TreeDiff } from "../../model/diff";
import { DirectoryEntry, RootDirectory } from "../../model/tree";
import type { DiffOptions } from "../../model/options";
import { failureText } from "../../util/failureText";
import { FilePanelHeader } from "./FilePanelHeader";
import { FilePanelStatusBar } from "./FilePanelStatusBar";
import {
  clearStatus,
  loadingStatus,
  progressInterval,
  type LoadingStatus,
  type PanelStatus,
} from "../../model/panelStatus";
import { PanelRows } from "./rows";

export interface FilePanelProps {
  name: string;
  path: string | undefined;
  onLoaded: ((tree: RootDirectory | undefined) => void) | undefined;
  diff: TreeDiff | undefined;
  options: DiffOptions;
  requestedCurrentDirectory: string | undefined;
  onChangeCurrentDirectory: (relativePath: string) => void;
}

export function FilePanel(props: FilePanelProps) {
  const { name, path, onLoaded, diff, options, requestedCurrentDirectory, onChangeCurrentDirectory } = props;
  const [status, setStatus] = useState<PanelStatus>(clearStatus);
  const [lastPath, setLastPath] = useState<string | undefined>(path);
  const [loadingPath, setLoadingPath] = useState<string | undefined>(undefined);
  // The loading status of the load whose result may still be shown; a load
  // that a newer status has replaced stops reading and writes nothing.
  const currentLoad = useRef<LoadingStatus | undefined>(undefined);

  const load = async (loading: LoadingStatus) => {
    currentLoad.current = loading;
    const superseded = () => currentLoad.current !== loading;
    setLastPath(loading.requestedPath);
    setLoadingPath(undefined);
    let lastUpdate = Date.now();
    let next: PanelStatus;
    let tree: RootDirectory | undefined;
    try {
      tree = await RootDirectory.load(loading.requestedPath, (fullPath: string) => {
        const now = Date.now();
        if (now - lastUpdate > progressInterval && !superseded()) {
          setLoadingPath(fullPath);
          lastUpdate = now;
        }
        return loading.cancel || superseded();
      });
      if (loading.cancel) throw new Error("Loading was cancelled");
      next = { state: "loaded", path: loading.requestedPath, tree, currentDirectory: tree, message: undefined };
    } catch (failure) {
      tree = undefined;
      next = { state: "error", errorPath: loading.requestedPath, errorMessage: failureText(failure) };
    }
    if (superseded()) return;
    currentLoad.current = undefined;
    setStatus(next);
    if (tree) onLoaded?.(tree);
  };

  // The three effects run in this order, each only when its own trigger has
  // changed: the status object, the requested directory, the path property.
  useEffect(() => {
    console.log("FilePanel '" + name + "': status changed to '" + status.state + "'");
    if (status.state !== "loading") currentLoad.current = undefined;
    if (status.state === "clear") onLoaded?.(undefined);
    // eslint-disable-next-line react-hooks/set-state-in-effect -- a loading status is the request to load: the load it starts resets the progress shown
    else if (status.state === "loading") void load(status);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new status object: a new name or onLoaded must neither log again nor start a second load
  }, [status]);

  useEffect(() => {
    if (requestedCurrentDirectory === undefined || status.state !== "loaded") return;
    const entry = status.tree.entryMap.get(requestedCurrentDirectory);
    if (entry === undefined) {
      // eslint-disable-next-line react-hooks/set-state-in-effect -- the request arrives as a property: looking it up replaces the status
      setStatus({ ...status, message: "'" + requestedCurrentDirectory + "' is not part of this tree" });
    } else if (entry instanceof DirectoryEntry) {
      setStatus({ ...status, currentDirectory: entry, message: undefined });
    } else {
      setStatus({ ...status, message: "'" + requestedCurrentDirectory + "' is a file in this tree" });
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new request: a tree loaded after it shows its root, and a move within the panel does not look the old request up again
  }, [requestedCurrentDirectory]);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the path property is a request to load, whatever the status is
    if (path !== undefined) setStatus(loadingStatus(path));
  }, [path]);

  const navigate = (directory: DirectoryEntry) => {
    if (status.state !== "loaded") return;
    setStatus({ ...status, currentDirectory: directory });
    onChangeCurrentDirectory(status.tree.relativePath(directory.fullPath));
  };

  // Each directory shows from its top: the body's scroll position belongs to
  // the directory shown before.
  const bodyElement = useRef<HTMLDivElement>(null);
  const shownDirectory = status.state === "loaded" ? status.currentDirectory : undefined;
  useLayoutEffect(() => {
    if (bodyElement.current) bodyElement.current.scrollTop = 0;
  }, [shownDirectory]);

  let body = null;
  if (status.state === "error") {
    body = <div className="notification is-danger">{status.errorMessage}</div>;
  } else if (status.state === "loaded") {
    const { tree, currentDirectory } = status;
    body = (
      <table className="table is-striped is-narrow is-fullwidth nowrap">
        <thead>
          <tr>
            <th>Name</th>
            <th className="has-text-centered">Status</th>
            <th className="has-text-right">Size</th>
            <th>Time</th>
          </tr>
        </thead>
        <PanelRows tree={tree} diff={diff} directory={currentDirectory} options={options} onDirectoryClick={navigate} />
      </table>
    );
  }

  return (
    <div className="file-panel">
      <FilePanelHeader status={status} setStatus={setStatus} onDirectoryChanged={navigate} lastPath={lastPath} />
      <div className="main" ref={bodyElement}>
        {body}
      </div>
      <FilePanelStatusBar status={status} loadingPath={loadingPath} />
    </div>
  );
}

import { useEffect, useEffectEvent, useLayoutEffect, useReducer, useRef } from "react";
import type { TreeDiff } from "../../model/diff";
import type { DirectoryEntry, RootDirectory } from "../../model/tree";
import type { DiffOptions } from "../../model/options";
import { loadingStatus, type PanelStatus } from "../../model/panelStatus";
import { FilePanelHeader } from "./FilePanelHeader";
import { FilePanelStatusBar } from "./FilePanelStatusBar";
import { initialPanelState, panelReducer, runLoad } from "./panelState";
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
  const [{ status, lastPath, loadingPath, load }, dispatch] = useReducer(panelReducer, path, initialPanelState);

  // A new name or onLoaded neither writes the line again nor restarts a load.
  const statusChanged = useEffectEvent((changed: PanelStatus) => {
    console.log("FilePanel '" + name + "': status changed to '" + changed.state + "'");
    if (changed.state === "clear") onLoaded?.(undefined);
  });
  const treeLoaded = useEffectEvent((tree: RootDirectory) => onLoaded?.(tree));

  // These effects run in this order, each only when its own trigger has
  // changed: the status, the load, the requested directory, the path property.
  useEffect(() => {
    // Cancel marks the load's own status; that is no change of status.
    if (status.state !== "loading" || !status.cancel) statusChanged(status);
  }, [status]);

  useEffect(() => {
    if (load === undefined) return;
    void runLoad(load, dispatch, treeLoaded);
    return () => load.token.abort();
  }, [load]);

  // A request made while no tree is loaded is not kept: a tree loaded after
  // it shows its root.
  useEffect(() => {
    if (requestedCurrentDirectory !== undefined) dispatch({ type: "lookup", request: requestedCurrentDirectory });
  }, [requestedCurrentDirectory]);

  useEffect(() => {
    if (path !== undefined) dispatch({ type: "set", status: loadingStatus(path) });
  }, [path]);

  const navigate = (directory: DirectoryEntry) => {
    if (status.state !== "loaded") return;
    dispatch({ type: "navigate", directory });
    onChangeCurrentDirectory(status.tree.relativePath(directory.fullPath));
  };

  const cancel = () => {
    load?.token.abort();
    dispatch({ type: "cancel" });
  };

  return (
    <div className="file-panel">
      <FilePanelHeader
        status={status}
        setStatus={(next) => dispatch({ type: "set", status: next })}
        onCancel={cancel}
        onDirectoryChanged={navigate}
        lastPath={lastPath}
      />
      <PanelBody status={status} diff={diff} options={options} onDirectoryClick={navigate} />
      <FilePanelStatusBar status={status} loadingPath={loadingPath} />
    </div>
  );
}

interface PanelBodyProps {
  status: PanelStatus;
  diff: TreeDiff | undefined;
  options: DiffOptions;
  onDirectoryClick: (directory: DirectoryEntry) => void;
}

// The failure text, or the table of the directory shown; empty otherwise.
function PanelBody({ status, diff, options, onDirectoryClick }: PanelBodyProps) {
  // Each directory shows from its top: the body's scroll position belongs to
  // the directory shown before. A new body is at its top already, and setting
  // the position lays the page out at once, so the mount leaves it alone.
  const bodyElement = useRef<HTMLDivElement>(null);
  const shownDirectory = status.state === "loaded" ? status.currentDirectory : undefined;
  const scrolledFor = useRef(shownDirectory);
  useLayoutEffect(() => {
    if (scrolledFor.current === shownDirectory) return;
    scrolledFor.current = shownDirectory;
    if (bodyElement.current) bodyElement.current.scrollTop = 0;
  }, [shownDirectory]);

  let body = null;
  if (status.state === "error") {
    body = <div className="notification is-danger">{status.errorMessage}</div>;
  } else if (status.state === "loaded") {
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
        <PanelRows
          tree={status.tree}
          diff={diff}
          directory={status.currentDirectory}
          options={options}
          onDirectoryClick={onDirectoryClick}
        />
      </table>
    );
  }
  return (
    <div className="main" ref={bodyElement}>
      {body}
    </div>
  );
}

import { sep } from "@shell/path";
import type { ReactNode } from "react";
import type { PanelStatus } from "../../model/panelStatus";

export interface FilePanelStatusBarProps {
  status: PanelStatus;
  loadingPath: string | undefined;
}

export function FilePanelStatusBar({ status, loadingPath }: FilePanelStatusBarProps) {
  let content: ReactNode;
  switch (status.state) {
    case "clear":
      content = <div className="level-item">No directory selected</div>;
      break;
    case "loading":
      content = (
        <div className="level-item">
          <span className="is-italic">{"Loading " + (loadingPath ?? status.requestedPath) + "..."}</span>
        </div>
      );
      break;
    case "loaded": {
      const { tree, currentDirectory, message } = status;
      content = (
        <>
          <div className="level-item">
            <div className="tags has-addons">
              <span className="tag is-warning">{"Dirs: " + currentDirectory.directories.length}</span>
              <span className="tag is-info">{"Files: " + currentDirectory.files.length}</span>
            </div>
          </div>
          <div className="level-item">
            {message === undefined ? (
              "..." + sep + tree.relativePath(currentDirectory.fullPath)
            ) : (
              <span className="has-text-danger">{message}</span>
            )}
          </div>
        </>
      );
      break;
    }
    case "error":
      content = (
        <div className="level-item">
          <span className="has-text-danger">{"Error: " + status.errorMessage}</span>
        </div>
      );
      break;
  }
  return (
    <div className="status">
      <div className="level is-mobile">
        <div className="level-left">{content}</div>
      </div>
    </div>
  );
}

import { faFolderOpen } from "@fortawesome/free-regular-svg-icons";
import { faArrowsRotate, faArrowUp, faHouse, faXmark } from "@fortawesome/free-solid-svg-icons";
import type { IconDefinition } from "@fortawesome/fontawesome-svg-core";
import { FontAwesomeIcon } from "@fortawesome/react-fontawesome";
import { open } from "@shell/dialog";
import { useState, type MouseEvent, type ReactNode } from "react";
import type { DirectoryEntry } from "../../model/tree";
import { clearStatus, loadingStatus, type LoadingStatus, type PanelStatus } from "../../model/panelStatus";

export interface FilePanelHeaderProps {
  status: PanelStatus;
  setStatus: (status: PanelStatus) => void;
  onDirectoryChanged: (directory: DirectoryEntry) => void;
  lastPath: string | undefined;
}

function ButtonIcon({ icon }: { icon: IconDefinition }) {
  return (
    <span className="icon is-small">
      <FontAwesomeIcon icon={icon} />
    </span>
  );
}

export function FilePanelHeader({ status, setStatus, onDirectoryChanged, lastPath }: FilePanelHeaderProps) {
  // Cancel changes the loading status in place, which React cannot see; this
  // redraws the header so that the button shows the flag at once.
  const [, setCancelDrawn] = useState(0);

  const openDirectory = async () => {
    let chosen: string | string[] | null;
    try {
      chosen = await open(
        lastPath === undefined
          ? { title: "Open directory", directory: true }
          : { title: "Open directory", directory: true, defaultPath: lastPath },
      );
    } catch {
      return;
    }
    if (typeof chosen === "string" && chosen !== "") setStatus(loadingStatus(chosen));
  };

  const goTo = (directory: DirectoryEntry | undefined) => {
    if (directory) onDirectoryChanged(directory);
    else setStatus(clearStatus);
  };

  const cancel = (loading: LoadingStatus) => {
    loading.cancel = true;
    setCancelDrawn((n) => n + 1);
  };

  const openLink = (event: MouseEvent) => {
    event.preventDefault();
    void openDirectory();
  };

  let left: ReactNode;
  let buttons: ReactNode;
  switch (status.state) {
    case "clear":
      left = (
        <div className="level-item">
          <a href="#" onClick={openLink}>
            Open a directory
          </a>
          {"\u00a0to get started"}
        </div>
      );
      buttons = (
        <button
          className="button is-small is-primary"
          title="Open an directory tree"
          onClick={() => void openDirectory()}
        >
          <ButtonIcon icon={faFolderOpen} />
        </button>
      );
      break;
    case "loading":
      left = (
        <div className="level-item">
          <span className="is-italic">Loading. Press Cancel to interrupt.</span>
        </div>
      );
      buttons = (
        <button
          className="button is-warning"
          title="Cancel loading the directory tree"
          disabled={status.cancel}
          onClick={() => cancel(status)}
        >
          {status.cancel ? "Cancelled" : "Cancel"}
        </button>
      );
      break;
    case "loaded": {
      const { tree, currentDirectory } = status;
      left = (
        <div className="level-item">
          <h2 className="title is-size-5" title={tree.rootPath}>
            {tree.name}
          </h2>
        </div>
      );
      buttons = (
        <>
          <button
            className="button is-info"
            title="Go to the top of the directory tree"
            disabled={currentDirectory.fullPath === tree.rootPath}
            onClick={() => goTo(tree)}
          >
            <ButtonIcon icon={faHouse} />
          </button>
          <button
            className="button is-info"
            title="Go one level up in directory tree"
            disabled={!currentDirectory.parentDirectory}
            onClick={() => goTo(currentDirectory.parentDirectory)}
          >
            <ButtonIcon icon={faArrowUp} />
          </button>
          <button
            className="button is-primary"
            title="Refresh the current directory tree"
            onClick={() => setStatus(loadingStatus(tree.rootPath))}
          >
            <ButtonIcon icon={faArrowsRotate} />
          </button>
          <button className="button is-danger" title="Close the current directory tree" onClick={() => goTo(undefined)}>
            <ButtonIcon icon={faXmark} />
          </button>
        </>
      );
      break;
    }
    case "error":
      left = (
        <div className="level-item">
          <span className="has-text-danger">{status.errorPath}</span>
        </div>
      );
      buttons = (
        <button className="button is-small is-primary" onClick={() => void openDirectory()}>
          <ButtonIcon icon={faFolderOpen} />
        </button>
      );
      break;
  }

  return (
    <div className="header">
      <div className="level is-mobile">
        <div className="level-left">{left}</div>
        <div className="level-right">
          <div className="buttons has-addons are-small">{buttons}</div>
        </div>
      </div>
    </div>
  );
}

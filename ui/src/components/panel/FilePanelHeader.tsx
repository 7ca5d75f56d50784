import { faFolderOpen } from "@fortawesome/free-regular-svg-icons";
import { faArrowsRotate, faArrowUp, faHouse, faXmark } from "@fortawesome/free-solid-svg-icons";
import type { IconDefinition } from "@fortawesome/fontawesome-svg-core";
import { FaIcon } from "../icon";
import { open } from "@shell/dialog";
import type { MouseEvent, ReactNode } from "react";
import type { DirectoryEntry } from "../../model/tree";
import {
  clearStatus,
  loadingStatus,
  type ErrorStatus,
  type LoadedStatus,
  type LoadingStatus,
  type PanelStatus,
} from "../../model/panelStatus";

export interface FilePanelHeaderProps {
  status: PanelStatus;
  setStatus: (status: PanelStatus) => void;
  onCancel: () => void;
  onDirectoryChanged: (directory: DirectoryEntry) => void;
  lastPath: string | undefined;
}

export function FilePanelHeader({ status, setStatus, onCancel, onDirectoryChanged, lastPath }: FilePanelHeaderProps) {
  // Asks the directory picker, which starts where the last request was; a
  // path chosen starts its load, anything else changes nothing.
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
  const onOpen = () => void openDirectory();

  switch (status.state) {
    case "clear":
      return <ClearHeader onOpen={onOpen} />;
    case "loading":
      return <LoadingHeader status={status} onCancel={onCancel} />;
    case "loaded":
      return <LoadedHeader status={status} setStatus={setStatus} onDirectoryChanged={onDirectoryChanged} />;
    case "error":
      return <ErrorHeader status={status} onOpen={onOpen} />;
  }
}

// The header's frame: a left part, and the state's buttons on the right.
function HeaderLevel({ left, buttons }: { left: ReactNode; buttons: ReactNode }) {
  return (
    <div className="header">
      <div className="level is-mobile">
        <div className="level-left">
          <div className="level-item">{left}</div>
        </div>
        <div className="level-right">
          <div className="buttons has-addons are-small">{buttons}</div>
        </div>
      </div>
    </div>
  );
}

function ButtonIcon({ icon }: { icon: IconDefinition }) {
  return (
    <span className="icon is-small">
      <FaIcon icon={icon} />
    </span>
  );
}

function ClearHeader({ onOpen }: { onOpen: () => void }) {
  const openLink = (event: MouseEvent) => {
    event.preventDefault();
    onOpen();
  };
  return (
    <HeaderLevel
      left={
        <>
          <a href="#" onClick={openLink}>
            Open a directory
          </a>
          {"\u00a0to get started"}
        </>
      }
      buttons={
        // "an directory" is the product's own text; do not correct it.
        <button className="button is-small is-primary" title="Open an directory tree" onClick={onOpen}>
          <ButtonIcon icon={faFolderOpen} />
        </button>
      }
    />
  );
}

function LoadingHeader({ status, onCancel }: { status: LoadingStatus; onCancel: () => void }) {
  return (
    <HeaderLevel
      left={<span className="is-italic">Loading. Press Cancel to interrupt.</span>}
      buttons={
        <button
          className="button is-warning"
          title="Cancel loading the directory tree"
          disabled={status.cancel}
          onClick={onCancel}
        >
          {status.cancel ? "Cancelled" : "Cancel"}
        </button>
      }
    />
  );
}

interface LoadedHeaderProps {
  status: LoadedStatus;
  setStatus: (status: PanelStatus) => void;
  onDirectoryChanged: (directory: DirectoryEntry) => void;
}

function LoadedHeader({ status, setStatus, onDirectoryChanged }: LoadedHeaderProps) {
  const { tree, currentDirectory } = status;
  // Top and up move to a directory; close has none to move to.
  const goTo = (directory: DirectoryEntry | undefined) => {
    if (directory) onDirectoryChanged(directory);
    else setStatus(clearStatus);
  };
  return (
    <HeaderLevel
      left={
        <h2 className="title is-size-5" title={tree.rootPath}>
          {tree.name}
        </h2>
      }
      buttons={
        <>
          <button
            className="button is-info"
            title="Go to the top of the directory tree"
            disabled={currentDirectory.fullPath === tree.rootPath}
            onClick={() => goTo(tree)}
          >
            <ButtonIcon icon={faHouse} />
          </button>
          {/* Without "the": the product's own text; do not correct it. */}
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
      }
    />
  );
}

function ErrorHeader({ status, onOpen }: { status: ErrorStatus; onOpen: () => void }) {
  return (
    <HeaderLevel
      left={<span className="has-text-danger">{status.errorPath}</span>}
      buttons={
        // No tooltip here, unlike the clear status's open button: as the product has it.
        <button className="button is-small is-primary" onClick={onOpen}>
          <ButtonIcon icon={faFolderOpen} />
        </button>
      }
    />
  );
}

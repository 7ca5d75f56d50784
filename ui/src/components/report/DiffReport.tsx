import { faCaretDown, faCaretRight, faFolder } from "@fortawesome/free-solid-svg-icons";
import { FontAwesomeIcon } from "@fortawesome/react-fontawesome";
import { useState } from "react";
import type { TreeDiff } from "../../model/diff";
import type { DirectoryEntry } from "../../model/tree";

export type ReportNodeState = "both" | "leftOnly" | "rightOnly";

const colours: Record<ReportNodeState, string> = {
  both: "light",
  leftOnly: "success",
  rightOnly: "danger",
};

export interface ReportTreeNodeProps {
  name: string;
  state: ReportNodeState;
  left: DirectoryEntry | undefined;
  right: DirectoryEntry | undefined;
  collapsed: boolean;
}

function childStates(left: DirectoryEntry | undefined, right: DirectoryEntry | undefined) {
  const states = new Map<string, ReportNodeState>();
  for (const directory of left?.directories ?? []) states.set(directory.name, "leftOnly");
  for (const directory of right?.directories ?? []) {
    states.set(directory.name, states.has(directory.name) ? "both" : "rightOnly");
  }
  // The page's own locale here, unlike the trees themselves; the sort is stable.
  return [...states].sort(([a], [b]) => a.localeCompare(b));
}

function findDirectory(parent: DirectoryEntry | undefined, name: string) {
  return parent?.directories.find((directory) => directory.name === name);
}

export function ReportTreeNode({ name, state, left, right, collapsed: startCollapsed }: ReportTreeNodeProps) {
  const [collapsed, setCollapsed] = useState(startCollapsed);
  const hasChildren = (left?.directories.length ?? 0) + (right?.directories.length ?? 0) > 0;
  const colour = colours[state];
  return (
    <li className={collapsed ? "collapsed" : undefined}>
      <span className="icon-text">
        {hasChildren ? (
          <>
            <span className="icon" onClick={() => setCollapsed(!collapsed)}>
              <FontAwesomeIcon icon={collapsed ? faCaretRight : faCaretDown} />
            </span>
            <span className="icon">
              <FontAwesomeIcon icon={faFolder} className="has-text-warning" />
            </span>
          </>
        ) : (
          <>
            <span className="icon"></span>
            <span className="icon">
              <FontAwesomeIcon icon={faFolder} className={"has-text-" + colour} />
            </span>
          </>
        )}
        <span>{name}</span>
        <span className={"tag is-" + colour + " is-float-right"}>{state}</span>
      </span>
      {hasChildren && !collapsed && (
        <ul>
          {childStates(left, right).map(([childName, childState]) => (
            <ReportTreeNode
              key={childName}
              name={childName}
              state={childState}
              left={findDirectory(left, childName)}
              right={findDirectory(right, childName)}
              collapsed={true}
            />
          ))}
        </ul>
      )}
    </li>
  );
}

export function ReportTree({ diff }: { diff: TreeDiff }) {
  return (
    <ul className="content tree">
      <ReportTreeNode name="/" state="both" left={diff.leftTree} right={diff.rightTree} collapsed={false} />
    </ul>
  );
}

export interface DiffReportProps {
  diff: TreeDiff;
  onClose: () => void;
}

export function DiffReport({ diff, onClose }: DiffReportProps) {
  return (
    <div className="box">
      <h2 className="title is-size-4">
        {"Differences between '" + diff.leftTree.name + "' and '" + diff.rightTree.name + "'"}
      </h2>
      <ReportTree diff={diff} />
      <div className="buttons is-right">
        <button className="button is-info" onClick={onClose}>
          Close
        </button>
      </div>
    </div>
  );
}

import { faCaretDown, faCaretRight, faFolder } from "@fortawesome/free-solid-svg-icons";
import { FaIcon } from "../icon";
import { useMemo, useRef, useState } from "react";
import { useRowWindow, type RowMeasure } from "../../hooks/useRowWindow";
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
  // Set by a windowed list of children: where the node's item is drawn, and
  // when it opens or collapses.
  itemRef?: (item: HTMLLIElement | null) => void;
  onToggle?: (collapsed: boolean) => void;
}

interface ReportChild {
  key: string;
  name: string;
  state: ReportNodeState;
  left: DirectoryEntry | undefined;
  right: DirectoryEntry | undefined;
}

function reportChildren(left: DirectoryEntry | undefined, right: DirectoryEntry | undefined): ReportChild[] {
  // One map of name to child, in insertion order; each side's first
  // directory of a name is the one the child stands for.
  const children = new Map<string, ReportChild>();
  for (const directory of left?.directories ?? []) {
    if (!children.has(directory.name)) {
      children.set(directory.name, {
        key: "",
        name: directory.name,
        state: "leftOnly",
        left: directory,
        right: undefined,
      });
    }
  }
  for (const directory of right?.directories ?? []) {
    const child = children.get(directory.name);
    if (child) {
      child.state = "both";
      child.right ??= directory;
    } else {
      children.set(directory.name, {
        key: "",
        name: directory.name,
        state: "rightOnly",
        left: undefined,
        right: directory,
      });
    }
  }
  // The page's own locale here, unlike the trees themselves; the sort is stable.
  const sorted = [...children.values()].sort((a, b) => a.name.localeCompare(b.name));
  // Names alone may repeat in what is drawn (ill-formed names all show as
  // U+FFFD); with its place a child keeps its key across renders.
  sorted.forEach((child, index) => (child.key = index + "/" + child.name));
  return sorted;
}

// Space for `lines` collapsed children that are not drawn.
function Spacer({ lines, lineHeight }: { lines: number; lineHeight: number }) {
  return <li className="spacer" aria-hidden="true" style={{ height: lines * lineHeight }}></li>;
}

function ReportChildren({ items }: { items: ReportChild[] }) {
  // Open children stay drawn wherever they are: their own state and their
  // children's would be lost with them.
  const [open, setOpen] = useState<ReadonlySet<number>>(new Set());
  const drawn = useRef(new Map<number, HTMLLIElement>());
  const measure = useMemo(
    (): RowMeasure<HTMLUListElement> => ({
      // From one collapsed child's top to the next one's, over the drawn pairs.
      rowHeight() {
        const tops = new Map([...drawn.current].map(([index, item]) => [index, item.getBoundingClientRect().top]));
        let span = 0,
          pairs = 0;
        for (const [index, top] of tops) {
          const below = tops.get(index + 1);
          if (below !== undefined && !open.has(index)) {
            span += below - top;
            pairs++;
          }
        }
        return pairs > 0 ? span / pairs : 0;
      },
      tallRows(lineHeight) {
        return [...open]
          .sort((a, b) => a - b)
          .map((index) => {
            const item = drawn.current.get(index);
            return [index, item ? Math.max(0, item.getBoundingClientRect().height - lineHeight) : 0];
          });
      },
    }),
    [open],
  );
  const count = items.length;
  const { body: list, windowed, first, last, rowHeight: lineHeight } = useRowWindow(count, items, measure);

  const indices: number[] = [];
  if (windowed) {
    for (const index of [...open].sort((a, b) => a - b)) if (index < first) indices.push(index);
    for (let i = first; i < last; i++) indices.push(i);
    for (const index of [...open].sort((a, b) => a - b)) if (index >= last) indices.push(index);
  } else {
    for (let i = 0; i < count; i++) indices.push(i);
  }
  const content = [];
  let next = 0;
  for (const index of indices) {
    if (index > next)
      content.push(<Spacer key={"before " + items[index].key} lines={index - next} lineHeight={lineHeight} />);
    const child = items[index];
    content.push(
      <ReportTreeNode
        key={child.key}
        name={child.name}
        state={child.state}
        left={child.left}
        right={child.right}
        collapsed={true}
        itemRef={
          windowed
            ? (item) => {
                if (item) drawn.current.set(index, item);
                else drawn.current.delete(index);
              }
            : undefined
        }
        onToggle={
          windowed
            ? (collapsed) =>
                setOpen((current) => {
                  const changed = new Set(current);
                  if (collapsed) changed.delete(index);
                  else changed.add(index);
                  return changed;
                })
            : undefined
        }
      />,
    );
    next = index + 1;
  }
  if (next < count) content.push(<Spacer key="after" lines={count - next} lineHeight={lineHeight} />);
  return <ul ref={list}>{content}</ul>;
}

export function ReportTreeNode({
  name,
  state,
  left,
  right,
  collapsed: startCollapsed,
  itemRef,
  onToggle,
}: ReportTreeNodeProps) {
  const [collapsed, setCollapsed] = useState(startCollapsed);
  const hasChildren = (left?.directories.length ?? 0) + (right?.directories.length ?? 0) > 0;
  const colour = colours[state];
  // Formed once per opening, not on every scroll step of a wide node.
  const items = useMemo(
    () => (hasChildren && !collapsed ? reportChildren(left, right) : []),
    [hasChildren, collapsed, left, right],
  );
  const toggle = () => {
    setCollapsed(!collapsed);
    onToggle?.(!collapsed);
  };
  return (
    <li ref={itemRef} className={collapsed ? "collapsed" : undefined}>
      <span className="icon-text">
        {hasChildren ? (
          <>
            <span className="icon" onClick={toggle}>
              <FaIcon icon={collapsed ? faCaretRight : faCaretDown} />
            </span>
            <span className="icon">
              <FaIcon icon={faFolder} className="has-text-warning" />
            </span>
          </>
        ) : (
          <>
            <span className="icon"></span>
            <span className="icon">
              <FaIcon icon={faFolder} className={"has-text-" + colour} />
            </span>
          </>
        )}
        <span>{name}</span>
        {/* The state's own name is the tag's text ("leftOnly"), as the product has it. */}
        <span className={"tag is-" + colour + " is-float-right"}>{state}</span>
      </span>
      {hasChildren && !collapsed && <ReportChildren items={items} />}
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

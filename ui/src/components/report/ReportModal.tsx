import type { TreeDiff } from "../../model/diff";
import { DiffReport } from "./DiffReport";

export interface ReportModalProps {
  diff: TreeDiff;
  onClose: () => void;
}

// The differences report over the window; a click on the dimmed background
// does not close it.
export function ReportModal({ diff, onClose }: ReportModalProps) {
  return (
    <div className="modal is-active is-fullheight is-fullwidth">
      <div className="modal-background"></div>
      <div className="modal-content">
        <DiffReport diff={diff} onClose={onClose} />
      </div>
      <button className="modal-close is-large" aria-label="close" onClick={onClose}></button>
    </div>
  );
}

import type { IconDefinition } from "@fortawesome/fontawesome-svg-core";
import { faEye, faEyeSlash } from "@fortawesome/free-regular-svg-icons";
import { FontAwesomeIcon } from "@fortawesome/react-fontawesome";

export interface ToggleIconProps {
  state: boolean;
  trueIcon: IconDefinition;
  falseIcon: IconDefinition;
}

export function ToggleIcon({ state, trueIcon, falseIcon }: ToggleIconProps) {
  return (
    <span className="icon">
      <FontAwesomeIcon icon={state ? trueIcon : falseIcon} />
    </span>
  );
}

export function VisibilityIcon({ state }: { state: boolean }) {
  return <ToggleIcon state={state} trueIcon={faEye} falseIcon={faEyeSlash} />;
}

import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { VisibilityIcon } from "./icons";

describe("VisibilityIcon", () => {
  it.each([
    [true, "eye"],
    [false, "eye-slash"],
  ])("of %s shows the regular %s", (state, icon) => {
    const { container } = render(<VisibilityIcon state={state} />);
    const svg = container.querySelector("span.icon > svg")!;
    expect(svg.getAttribute("data-icon")).toBe(icon);
    expect(svg.getAttribute("data-prefix")).toBe("far");
  });
});

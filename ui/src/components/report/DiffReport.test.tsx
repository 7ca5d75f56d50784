import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { TreeDiff } from "../../model/diff";
import { RootDirectory } from "../../model/tree";
import { file, installFakeHost, type Contents } from "../../test/fakeHost";
import { DiffReport } from "./DiffReport";

async function compare(left: Contents, right: Contents) {
  installFakeHost({ tree: { "/l/left": left, "/r/right": right } });
  const never = () => false;
  return new TreeDiff(
    await RootDirectory.load("/l/left", never),
    await RootDirectory.load("/r/right", never),
    true,
    false,
  );
}

// The item of the node named `name`: its own line's parts and its state.
function node(name: string) {
  const label = screen.getAllByText(name, { selector: "li > .icon-text > span" })[0];
  const item = label.closest("li")!;
  const line = item.querySelector(":scope > .icon-text")!;
  const [caret, folder] = [...line.querySelectorAll(":scope > .icon")];
  return { item, line, caret, folder, tag: line.querySelector(":scope > .tag")! };
}

function iconName(container: Element | undefined) {
  return container?.querySelector("svg")?.getAttribute("data-icon") ?? null;
}

function childNames(name: string) {
  const list = node(name).item.querySelector(":scope > ul");
  return list
    ? [...list.querySelectorAll(":scope > li > .icon-text > span:nth-child(3)")].map((s) => s.textContent)
    : [];
}

describe("DiffReport", () => {
  it("shows two trees without subdirectories as the single light line '/'", async () => {
    render(<DiffReport diff={await compare({ a: file(1) }, { a: file(2) })} onClose={() => {}} />);
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Differences between 'left' and 'right'");
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    const root = node("/");
    expect(root.caret).toBeEmptyDOMElement();
    expect(iconName(root.folder)).toBe("folder");
    expect(root.folder.querySelector("svg")).toHaveClass("has-text-light");
    expect(root.tag).toHaveClass("tag", "is-light", "is-float-right");
    expect(root.tag).toHaveTextContent("both");
    expect(root.item).not.toHaveClass("collapsed");
  });

  it("colours leftOnly, rightOnly and both, and orders children by the default locale", async () => {
    const diff = await compare(
      { zeta: {}, Beta: { inner: { deeper: {} } }, shared: { x: file(1) } },
      { alpha: {}, shared: { x: file(2) }, beta: {} },
    );
    const localeCompare = vi.spyOn(String.prototype, "localeCompare");
    render(<DiffReport diff={diff} onClose={() => {}} />);
    expect(localeCompare.mock.calls.every((call) => call.length === 1)).toBe(true);
    localeCompare.mockRestore();
    expect(childNames("/")).toEqual(["alpha", "beta", "Beta", "shared", "zeta"]);

    const cases: [string, string, string][] = [
      ["alpha", "rightOnly", "danger"],
      ["zeta", "leftOnly", "success"],
      ["shared", "both", "light"],
    ];
    for (const [name, state, colour] of cases) {
      const { tag, folder, caret } = node(name);
      expect(tag).toHaveTextContent(state);
      expect(tag).toHaveClass("is-" + colour);
      expect(folder.querySelector("svg")).toHaveClass("has-text-" + colour);
      expect(caret).toBeEmptyDOMElement();
    }
    // A node with subdirectories has a warning folder whatever its state.
    const beta = node("Beta");
    expect(beta.tag).toHaveTextContent("leftOnly");
    expect(beta.folder.querySelector("svg")).toHaveClass("has-text-warning");
    expect(iconName(beta.caret)).toBe("caret-right");
  });

  it("opens a node's children collapsed and forgets them when it is collapsed again", async () => {
    const user = userEvent.setup();
    const diff = await compare({ a: { b: { c: {} } } }, { a: { b: {}, d: {} } });
    render(<DiffReport diff={diff} onClose={() => {}} />);
    expect(childNames("a")).toEqual([]);
    expect(node("a").item).toHaveClass("collapsed");

    await user.click(node("a").caret);
    expect(iconName(node("a").caret)).toBe("caret-down");
    expect(node("a").item).not.toHaveClass("collapsed");
    expect(childNames("a")).toEqual(["b", "d"]);
    expect(node("b").item).toHaveClass("collapsed");
    expect(node("d").tag).toHaveTextContent("rightOnly");

    await user.click(node("b").caret);
    expect(node("c").tag).toHaveTextContent("leftOnly");

    await user.click(node("a").caret);
    expect(iconName(node("a").caret)).toBe("caret-right");
    expect(screen.queryByText("b")).toBeNull();
    await user.click(node("a").caret);
    expect(node("b").item).toHaveClass("collapsed");
    expect(screen.queryByText("c")).toBeNull();
  });

  it("keeps the map's order of names that compare equal", async () => {
    const composed = "caf\u00e9";
    const decomposed = "cafe\u0301";
    const diff = await compare({ [decomposed]: {} }, { [composed]: {}, Cafe: {} });
    render(<DiffReport diff={diff} onClose={() => {}} />);
    expect(childNames("/")).toEqual(["Cafe", decomposed, composed]);
  });

  it("lists directories only: a file against a directory is one-sided", async () => {
    const diff = await compare({ x: file(1), y: {} }, { x: {}, y: file(1) });
    render(<DiffReport diff={diff} onClose={() => {}} />);
    expect(childNames("/")).toEqual(["x", "y"]);
    expect(node("x").tag).toHaveTextContent("rightOnly");
    expect(node("y").tag).toHaveTextContent("leftOnly");
  });

  it("calls onClose from its Close button", async () => {
    const onClose = vi.fn();
    render(<DiffReport diff={await compare({}, {})} onClose={onClose} />);
    await userEvent.click(within(screen.getByText("Close").parentElement!).getByRole("button"));
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe("DiffReport of a wide node", () => {
  // 612 names: the first 12 only on the left, the last 12 only on the right.
  const name = (i: number) => "d" + String(i).padStart(4, "0");
  function side(from: number, to: number) {
    const contents: Contents = {};
    for (let i = from; i < to; i++) contents[name(i)] = i === 5 ? { inner: {} } : {};
    return contents;
  }
  const wideList = () => node("/").item.querySelector<HTMLElement>(":scope > ul")!;
  const drawn = () =>
    [...wideList().querySelectorAll(":scope > li:not(.spacer) > .icon-text > span:nth-child(3)")].map(
      (s) => s.textContent,
    );
  const spacers = () =>
    [...wideList().querySelectorAll<HTMLElement>(":scope > li.spacer")].map((li) => li.style.height);

  // Places the wide list so that child `line` is at the top of the page.
  function scrollTo(line: number) {
    const original = Element.prototype.getBoundingClientRect;
    const list = wideList();
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return this === list ? new DOMRect(0, -24 * line, 100, 24 * 612) : original.call(this);
    });
    return act(async () => {
      list.dispatchEvent(new Event("scroll"));
      await new Promise((resolve) => requestAnimationFrame(resolve));
    });
  }

  it("draws the children near the visible part, the open ones wherever they are", async () => {
    const user = userEvent.setup();
    render(<DiffReport diff={await compare(side(0, 600), side(12, 612))} onClose={() => {}} />);
    const first = drawn();
    expect(first.length).toBeGreaterThanOrEqual(100);
    expect(first.length).toBeLessThan(300);
    expect(first).toEqual(first.map((_, i) => name(i)));
    expect(spacers()).toEqual([24 * (612 - first.length) + "px"]);
    expect(node("d0000").tag).toHaveTextContent("leftOnly");

    await user.click(node("d0005").caret);
    expect(childNames("d0005")).toEqual(["inner"]);
    for (const top of [300, 590]) {
      await scrollTo(top);
      const names = drawn();
      expect(names[0]).toBe("d0005");
      const from = Number(names[1].slice(1));
      expect(from).toBeLessThanOrEqual(top);
      expect(from).toBeGreaterThan(top - 100);
      expect(names.slice(1)).toEqual(names.slice(1).map((_, i) => name(from + i)));
      expect(spacers()[0]).toBe(24 * 5 + "px");
      expect(spacers()[1]).toBe(24 * (from - 6) + "px");
      expect(childNames("d0005")).toEqual(["inner"]);
    }
    expect(drawn().at(-1)).toBe("d0611");
    expect(node("d0611").tag).toHaveTextContent("rightOnly");
    vi.restoreAllMocks();
  }, 30000);
});

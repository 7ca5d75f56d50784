// The host's lexical path rules, page-side, for the answers the page API may
// give without a host round trip. They must give exactly the host's text:
// the shared case table checks both.

// "." components are dropped, ".." removes the component before it (at the
// root it is dropped; at the start of a relative path it stays), repeated and
// trailing separators vanish. Only "/" itself ends with "/"; an empty
// relative result is ".".
export function normalize(path: string): string {
  const absolute = path.startsWith("/");
  const parts: string[] = [];
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === ".." && parts.length > 0 && parts[parts.length - 1] !== "..") {
      parts.pop();
    } else if (part !== ".." || !absolute) {
      parts.push(part);
    }
  }
  const out = (absolute ? "/" : "") + parts.join("/");
  return out === "" ? "." : out;
}

// A "//", a "." or ".." component, or a trailing "/" after something.
const NOT_NORMAL = /\/\/|\/\.{1,2}(?:\/|$)|.\/$/;

// An absolute path that normalising leaves as it is.
function isNormalAbsolute(path: string): boolean {
  return path.startsWith("/") && !NOT_NORMAL.test(path);
}

// A name that normalising keeps as one component.
function isPlainName(name: string): boolean {
  return name !== "" && name !== "." && name !== ".." && !name.includes("/");
}

// The parts joined by "/" (empty parts skipped), normalised. A tree's walk
// joins a normalised directory path and an entry's name once per directory:
// that join is the two texts with one "/" between, formed without splitting.
export function join(paths: readonly string[]): string {
  if (paths.length === 2 && isNormalAbsolute(paths[0]) && isPlainName(paths[1])) {
    return paths[0] === "/" ? "/" + paths[1] : paths[0] + "/" + paths[1];
  }
  return normalize(paths.filter((path) => path !== "").join("/"));
}

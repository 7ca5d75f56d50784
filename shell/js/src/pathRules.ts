// The host's lexical path rules, page-side, for the answers the page API may
// give without a host round trip. They must give exactly the host's text:
// the shared case table checks both.

// A "//", a "." or ".." component, or a trailing "/" after something.
const NOT_NORMAL = /\/\/|\/\.{1,2}(?:\/|$)|.\/$/;

// "." components are dropped, ".." removes the component before it (at the
// root it is dropped; at the start of a relative path it stays), repeated and
// trailing separators vanish. Only "/" itself ends with "/"; an empty
// relative result is ".".
export function normalize(path: string): string {
  // A tree's walk joins a normalised directory path and an entry's name once
  // per directory: an absolute path that is already normal comes back as it
  // is, without splitting and joining it again.
  if (path.startsWith("/") && !NOT_NORMAL.test(path)) return path;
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

// The parts joined by "/" (empty parts skipped), normalised.
export function join(paths: readonly string[]): string {
  return normalize(paths.filter((path) => path !== "").join("/"));
}

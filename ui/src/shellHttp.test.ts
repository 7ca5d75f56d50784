// The page-side fetch over the host's HTTP commands (shell/js/src/http.ts).
import { describe, expect, it } from "vitest";
import { fetch } from "@shell/http";
import { installFakeHost, type FakeHost } from "./test/fakeHost";

const enc = new TextEncoder();

// A host whose fetch_send answers `head` and whose body reads hand out `pieces`
// one by one, each with its marker byte, then the end marker.
function httpHost(
  head: { status: number; statusText?: string; headers?: [string, string][] },
  pieces: (string | Error)[] = [],
): FakeHost {
  const host = installFakeHost();
  const queue = [...pieces];
  host.on("plugin:http|fetch", () => 7);
  host.on("plugin:http|fetch_send", ({ rid }: { rid: number }) => {
    expect(rid).toBe(7);
    return { statusText: "OK", headers: [], url: "https://www.harrowdyne.com/final", rid: 8, ...head };
  });
  host.on("plugin:http|fetch_read_body", ({ rid }: { rid: number }) => {
    expect(rid).toBe(8);
    const next = queue.shift();
    if (next instanceof Error) throw next.message;
    if (next === undefined) return new Uint8Array([1]);
    return Uint8Array.from([...enc.encode(next), 0]);
  });
  host.on("plugin:http|fetch_cancel_body", () => null);
  return host;
}

describe("fetch over the host", () => {
  it("sends the request record and reads the body piece by piece", async () => {
    const host = httpHost({ status: 200, headers: [["content-type", "application/json"]] }, ['"0.', "7.", '2"']);
    const response = await fetch("https://www.harrowdyne.com/api/ToolVersion?t=Kestrova");
    expect(response.status).toBe(200);
    expect(response.ok).toBe(true);
    expect(response.url).toBe("https://www.harrowdyne.com/final");
    expect(response.headers.get("Content-Type")).toBe("application/json");
    expect(await response.json()).toBe("0.7.2");

    expect(Array.from(host.callsOf("plugin:http|fetch")[0])).toEqual([]);
    expect(host.callsOf("plugin:http|fetch_read_body")).toHaveLength(4);
    expect(host.callsOf("plugin:http|fetch_cancel_body")).toHaveLength(0);
  });

  it("puts the request into the client-config header", async () => {
    const host = httpHost({ status: 200 });
    let header = "";
    host.on("plugin:http|fetch", (_args, options) => {
      header = options?.headers?.["client-config"] ?? "";
      return 7;
    });
    await fetch("https://www.harrowdyne.com/x", {
      method: "POST",
      body: "hi",
      headers: { "X-Tag": "t" },
      maxRedirections: 3,
    });
    const config = JSON.parse(decodeURIComponent(header));
    expect(config).toMatchObject({ method: "POST", url: "https://www.harrowdyne.com/x", maxRedirections: 3 });
    expect(config.headers).toContainEqual(["x-tag", "t"]);
    expect(Array.from(host.callsOf("plugin:http|fetch")[0])).toEqual(Array.from(enc.encode("hi")));
  });

  it.each([101, 103, 204, 205, 304])("releases the body at once for status %i", async (status) => {
    const host = httpHost({ status });
    const response = await fetch("https://www.harrowdyne.com/x");
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
    expect(host.callsOf("plugin:http|fetch_cancel_body")).toEqual([{ rid: 8 }]);
    expect(host.callsOf("plugin:http|fetch_read_body")).toHaveLength(0);
  });

  it("releases the body after a failed read and fails the read", async () => {
    const host = httpHost({ status: 200 }, ["part", new Error("connection reset")]);
    const response = await fetch("https://www.harrowdyne.com/x");
    await expect(response.text()).rejects.toBe("connection reset");
    expect(host.callsOf("plugin:http|fetch_cancel_body")).toEqual([{ rid: 8 }]);
  });

  it("passes the host's refusal through as its text", async () => {
    const host = installFakeHost();
    host.on("plugin:http|fetch", () => {
      throw "url not allowed on the configured scope: https://evil.example/";
    });
    await expect(fetch("https://evil.example/")).rejects.toBe(
      "url not allowed on the configured scope: https://evil.example/",
    );
  });
});

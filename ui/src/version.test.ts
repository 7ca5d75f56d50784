import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "./test/fakeHost";
import { getLatestVersion, promptForUpdate, VersionNumber } from "./version";

describe("VersionNumber", () => {
  const running = new VersionNumber("0.7.1");

  it("values 0.7.1 as 7001 and reads it back", () => {
    expect(running.value()).toBe(7001);
    expect(running.asString()).toBe("0.7.1");
    expect([running.major, running.minor, running.revision]).toEqual([0, 7, 1]);
  });

  it.each([
    ["0.7.2", true],
    ["0.8.0", true],
    ["0.7.1", false],
    ["0.7.0", false],
    ["1.2", false],
    ["1.0.0-beta", true],
    ["v1.0.0", false],
  ])("an answer of %s is newer than 0.7.1: %s", (answer, newer) => {
    expect(new VersionNumber(answer).value() > running.value()).toBe(newer);
  });

  it("is never newer for a JSON number answer", () => {
    for (const answer of [JSON.parse("1"), JSON.parse("0.8"), JSON.parse("2e3")]) {
      expect(new VersionNumber(answer).value() > running.value()).toBe(false);
    }
  });

  it("gives a missing part not-a-number", () => {
    const short = new VersionNumber("1.2");
    expect(short.revision).toBeNaN();
    expect(short.value()).toBeNaN();
  });

  it("ignores parts after the third and reads each part as parseInt does", () => {
    expect(new VersionNumber("1.2.3.4").asString()).toBe("1.2.3");
    expect(new VersionNumber(" 1.-2.3x").asString()).toBe("1.-2.3");
  });

  it("compares values only: 0.1000.0 equals 1.0.0", () => {
    expect(new VersionNumber("0.1000.0").value()).toBe(new VersionNumber("1.0.0").value());
  });

  it("writes the plain decimal form: 0.07.2 reads back as 0.7.2", () => {
    expect(new VersionNumber("0.07.2").asString()).toBe("0.7.2");
  });
});

const enc = new TextEncoder();
const query = "https://" + __SITE_HOST__ + "/api/ToolVersion?t=Kestrova";

// A host whose HTTP client answers `status` and hands out the body in `pieces`,
// each with its piece marker, then the end marker.
function siteAnswering(status: number, ...pieces: string[]): FakeHost {
  const host = installFakeHost();
  const queue = [...pieces];
  host.on("plugin:http|fetch", () => 3);
  host.on("plugin:http|fetch_send", () => ({ status, statusText: "", url: query, headers: [], rid: 4 }));
  host.on("plugin:http|fetch_read_body", () => {
    const next = queue.shift();
    return next === undefined ? new Uint8Array([1]) : Uint8Array.from([...enc.encode(next), 0]);
  });
  host.on("plugin:http|fetch_cancel_body", () => null);
  return host;
}

describe("getLatestVersion", () => {
  const running = new VersionNumber("0.7.1");
  const isUpdate = (latest: VersionNumber | undefined) => latest !== undefined && latest.value() > running.value();

  it("GETs the version query for the name, with no headers and no body", async () => {
    const host = siteAnswering(200, '"0.7.2"');
    let config: unknown;
    host.on("plugin:http|fetch", (_args, options) => {
      config = JSON.parse(decodeURIComponent(options?.headers?.["client-config"] ?? ""));
      return 3;
    });
    const latest = await getLatestVersion("Kestrova");
    expect(latest?.asString()).toBe("0.7.2");
    expect(config).toMatchObject({ method: "GET", url: query, headers: [] });
    expect(Array.from(host.callsOf("plugin:http|fetch")[0])).toEqual([]);
    expect(host.callsOf("plugin:http|fetch_send")).toEqual([{ rid: 3 }]);
  });

  it.each([
    ["0.7.2", 200, ['"0.7.2"'], "0.7.2", true],
    ["a body in several pieces", 200, ['"0', ".8.", '0"'], "0.8.0", true],
    ["an error status with a JSON string", 500, ['"0.9.0"'], "0.9.0", true],
    ["0.7.1", 200, ['"0.7.1"'], "0.7.1", false],
    ["two parts", 200, ['"1.2"'], "1.2.NaN", false],
  ])("takes %s", async (_case, status, pieces, text, update) => {
    siteAnswering(status, ...pieces);
    const latest = await getLatestVersion("Kestrova");
    expect(latest?.asString()).toBe(text);
    expect(isUpdate(latest)).toBe(update);
  });

  it.each([
    ["a body that is not JSON", () => siteAnswering(200, "<html>busy</html>")],
    ["an empty body", () => siteAnswering(200)],
    ["a JSON number", () => siteAnswering(200, "5")],
    ["a JSON array holding a version", () => siteAnswering(200, '["0.8.0"]')],
    [
      "a refused request",
      () => {
        const host = installFakeHost();
        host.on("plugin:http|fetch", () => {
          throw "url not allowed on the configured scope: " + query;
        });
      },
    ],
    [
      "no connection",
      () => {
        const host = siteAnswering(200);
        host.on("plugin:http|fetch_send", () => {
          throw "error sending request: Could not connect: Connection refused";
        });
      },
    ],
    [
      "a failed body read",
      () => {
        const host = siteAnswering(200);
        host.on("plugin:http|fetch_read_body", () => {
          throw "connection reset";
        });
      },
    ],
  ])("resolves to undefined for %s", async (_case, setUp) => {
    setUp();
    await expect(getLatestVersion("Kestrova")).resolves.toBeUndefined();
  });

  it("puts the name into the address unchanged", async () => {
    const host = siteAnswering(200, '"1.0.0"');
    let url = "";
    host.on("plugin:http|fetch", (_args, options) => {
      url = JSON.parse(decodeURIComponent(options?.headers?.["client-config"] ?? "")).url;
      return 3;
    });
    await getLatestVersion("Kestrova-Pro_2");
    expect(url).toBe("https://" + __SITE_HOST__ + "/api/ToolVersion?t=Kestrova-Pro_2");
  });
});

describe("promptForUpdate", () => {
  const page = "https://" + __SITE_HOST__ + "/tools/Kestrova";
  const text =
    "A new version of Kestrova is available: 0.7.2. Download it at\n\n" +
    page +
    "\n\nDo you want to open that web page now?";

  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["OK opens the product page's download part", true, [{ url: page + "#download" }]],
    ["Cancel opens nothing", false, []],
  ])("%s", async (_case, answer, opened) => {
    const host = installFakeHost();
    host.on("plugin:opener|open_url", () => null);
    // The dialog service's confirm answers with a promise.
    const confirm = vi.spyOn(window, "confirm").mockImplementation(() => Promise.resolve(answer) as unknown as boolean);
    await promptForUpdate(new VersionNumber("0.07.2"), "Kestrova");
    expect(confirm.mock.calls).toEqual([[text]]);
    expect(host.callsOf("plugin:opener|open_url")).toEqual(opened);
  });

  it("does not wait for the browser, and a failure to open changes nothing", async () => {
    const host = installFakeHost();
    host.on("plugin:opener|open_url", () => new Promise(() => undefined));
    vi.spyOn(window, "confirm").mockImplementation(() => Promise.resolve(true) as unknown as boolean);
    await promptForUpdate(new VersionNumber("0.7.2"), "Kestrova");
    expect(host.callsOf("plugin:opener|open_url")).toHaveLength(1);

    host.on("plugin:opener|open_url", () => {
      throw "Not allowed to open url";
    });
    await expect(promptForUpdate(new VersionNumber("0.7.2"), "Kestrova")).resolves.toBeUndefined();
  });
});

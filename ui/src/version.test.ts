import { describe, expect, it } from "vitest";
import { VersionNumber } from "./version";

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

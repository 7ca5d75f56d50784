import { describe, expect, it } from "vitest";
import { formatTime } from "./format";

describe("formatTime", () => {
  it.each([0, 1, 951782400, 1700000000, 2147483648, 32503680000, 8.64e12, -1])(
    "shows %d seconds as Date.prototype.toLocaleString does",
    (seconds) => {
      expect(formatTime(seconds)).toBe(new Date(seconds * 1000).toLocaleString());
    },
  );

  it("shows a time beyond the range of dates as an invalid date instead of throwing", () => {
    expect(formatTime(9e15)).toBe("Invalid Date");
  });
});

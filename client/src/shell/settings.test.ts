import { describe, expect, it } from "vitest";
import { isRetiredHost } from "./settings";

describe("retired development host", () => {
  it.each([
    ["http://localhost:8080", true],
    ["HTTPS://LOCALHOST:8080/", true],
    [" http://localhost:8080 ", true],
    ["https://localhost:8443", false],
  ])("%s retired: %s", (host, retired) => expect(isRetiredHost(host)).toBe(retired));
});

import { describe, expect, it } from "vitest";
import { perShell } from "./perShell";
import type { Shell } from "./shellStore";

// Only the shell's identity matters here.
const aShell = () => ({}) as Shell;

describe("perShell", () => {
  it("makes a shell's part once, on first use, and another shell gets its own", () => {
    const madeFor: Shell[] = [];
    const partOf = perShell((shell) => {
      madeFor.push(shell);
      return { shell };
    });
    const one = aShell();
    const two = aShell();
    expect(madeFor).toEqual([]);
    const first = partOf(one);
    expect(partOf(one)).toBe(first);
    expect(partOf(two)).not.toBe(first);
    expect(partOf(two).shell).toBe(two);
    expect(madeFor).toEqual([one, two]);
  });

  it("hands out an adopted part instead of making one, also when the part adopts itself while being made", () => {
    const partOf = perShell((shell): { name: string } => {
      const part = { name: "made" };
      partOf.adopt(shell, part);
      return part;
    });
    const adopted = aShell();
    partOf.adopt(adopted, { name: "adopted" });
    expect(partOf(adopted).name).toBe("adopted");
    const fresh = aShell();
    expect(partOf(fresh)).toBe(partOf(fresh));
    expect(partOf(fresh).name).toBe("made");
  });
});

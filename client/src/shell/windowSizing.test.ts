import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { installFakeHost, removeFakeHost } from "../core/testing/fakeHost";
import { useWindowSizing, WindowSizer, type WindowOps } from "./windowSizing";

function fakeWindow(start: { width: number; height: number; maximized?: boolean }) {
  const log: string[] = [];
  const state = { ...start, maximized: start.maximized ?? false };
  const ops: WindowOps = {
    setMinSize: async (w, h) => void log.push(`min ${w}x${h}`),
    setSize: async (w, h) => {
      log.push(`size ${w}x${h}`);
      state.width = w;
      state.height = h;
    },
    innerSize: async () => ({ width: state.width, height: state.height }),
    isMaximized: async () => state.maximized,
    unmaximize: async () => {
      log.push("unmaximize");
      state.maximized = false;
    },
  };
  return { ops, log };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("window sizing", () => {
  it.each([
    ["first run only sets the minimum (closed)", [false], { width: 700, height: 700 }, ["min 520x640"]],
    ["first run only sets the minimum (open)", [true], { width: 700, height: 700 }, ["min 1040x640"]],
    [
      "opening widens to at least 1040 and sets the minimum",
      [false, true],
      { width: 520, height: 600 },
      ["min 520x640", "size 1040x640", "min 1040x640"],
    ],
    [
      "opening in a maximized window unmaximizes first",
      [false, true],
      { width: 1300, height: 900, maximized: true },
      ["min 520x640", "unmaximize", "size 1300x900", "min 1040x640"],
    ],
    [
      "closing sets 520 wide with a 520 minimum first",
      [true, false],
      { width: 1200, height: 800 },
      ["min 1040x640", "min 520x640", "size 520x800"],
    ],
    ["switching layers only reasserts the minimum", [true, true], { width: 1200, height: 800 }, ["min 1040x640", "min 1040x640"]],
  ])("%s", async (_name, changes, start, expected) => {
    const { ops, log } = fakeWindow(start);
    const sizer = new WindowSizer(ops, () => undefined);
    for (const open of changes) {
      sizer.layersChanged(open);
      await vi.advanceTimersByTimeAsync(50);
    }
    expect(log).toEqual(expected);
  });

  it("a change within 40 ms cancels the pending run", async () => {
    const { ops, log } = fakeWindow({ width: 520, height: 640 });
    const sizer = new WindowSizer(ops, () => undefined);
    sizer.layersChanged(false);
    await vi.advanceTimersByTimeAsync(50);
    sizer.layersChanged(true);
    await vi.advanceTimersByTimeAsync(20);
    sizer.layersChanged(false);
    await vi.advanceTimersByTimeAsync(50);
    // The second change compares with the first: open → closed is a flip from the pending value.
    expect(log[0]).toBe("min 520x640");
    expect(log).not.toContain("size 1040x640");
  });

  it("reports a failure with its text", async () => {
    const { ops } = fakeWindow({ width: 520, height: 640 });
    ops.isMaximized = () => Promise.reject("window gone");
    const fail = vi.fn();
    const sizer = new WindowSizer(ops, fail);
    sizer.layersChanged(false);
    await vi.advanceTimersByTimeAsync(50);
    sizer.layersChanged(true);
    await vi.advanceTimersByTimeAsync(50);
    expect(fail).toHaveBeenCalledWith("Gagal mengubah ukuran jendela: window gone");
  });
});

describe("useWindowSizing", () => {
  it("keeps one sizer across changes, so a flip resizes", async () => {
    installFakeHost(() => null);
    const { ops, log } = fakeWindow({ width: 520, height: 700 });
    const fail = vi.fn();
    const { rerender, unmount } = renderHook(({ open }) => useWindowSizing(open, fail, ops), { initialProps: { open: false } });
    await vi.advanceTimersByTimeAsync(50);
    rerender({ open: true });
    await vi.advanceTimersByTimeAsync(50);
    expect(log).toEqual(["min 520x640", "size 1040x700", "min 1040x640"]);
    unmount();
    removeFakeHost();
  });
});

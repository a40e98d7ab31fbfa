import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import type { WindowOps } from "../core/platform";
import { useWindowSizing, WindowSizer } from "./windowSizing";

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
    setFullScreen: async () => undefined,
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
  it.each([
    [
      "opening a layer widens the window",
      [null, "catalog"],
      { width: 520, height: 700 },
      ["min 520x640", "size 1040x700", "min 1040x640"],
    ],
    [
      "switching straight from one layer to another only reasserts the minimum",
      [null, "catalog", "sales"],
      { width: 1200, height: 800 },
      ["min 520x640", "size 1200x800", "min 1040x640", "min 1040x640"],
    ],
    [
      "closing the last layer narrows the window",
      ["register", null],
      { width: 1200, height: 800 },
      ["min 1040x640", "min 520x640", "size 520x800"],
    ],
  ])("%s", async (_name, layers, start, expected) => {
    const { ops, log } = fakeWindow(start);
    const fail = vi.fn();
    const { rerender, unmount } = renderHook(({ layer }) => useWindowSizing(layer, fail, ops), {
      initialProps: { layer: layers[0] },
    });
    await vi.advanceTimersByTimeAsync(50);
    for (const layer of layers.slice(1)) {
      rerender({ layer });
      await vi.advanceTimersByTimeAsync(50);
    }
    unmount();
    expect(log).toEqual(expected);
  });
});

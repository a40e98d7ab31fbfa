// Resizes the host window when a side layer opens or closes: narrow (520)
// for the counter alone, at least 1040 × 640 beside a layer.
import { useEffect, useRef } from "react";
import { failureText } from "../core/failure";
import { platform, type WindowOps } from "../core/platform";

export const narrowWidth = 520;
export const wideWidth = 1040;
export const minHeight = 640;
export const sizingDelayMs = 40;

/** Before a layer opens: at least 1040 wide, and that as the minimum. */
export async function prepareWideWindow(ops: WindowOps | null = platform().window): Promise<void> {
  if (!ops) return;
  const size = await ops.innerSize();
  if (size.width < wideWidth) await ops.setSize(wideWidth, Math.max(minHeight, size.height));
  await ops.setMinSize(wideWidth, minHeight);
}

/**
 * The sizing rule: called with every change of whether a layer is open.
 * The first run after start, and runs where nothing flipped, only set the
 * minimum size; a flip resizes. A newer change cancels a pending or running one.
 */
export class WindowSizer {
  private previous: boolean | undefined = undefined;
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly ops: WindowOps,
    private readonly fail: (message: string) => void,
  ) {}

  layersChanged(open: boolean): void {
    const previous = this.previous;
    this.previous = open;
    const run = ++this.generation;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.apply(previous, open, run).catch((error: unknown) => {
        if (run === this.generation) this.fail(`Gagal mengubah ukuran jendela: ${failureText(error)}`);
      });
    }, sizingDelayMs);
  }

  dispose(): void {
    this.generation += 1;
    clearTimeout(this.timer);
  }

  private async apply(previous: boolean | undefined, open: boolean, run: number): Promise<void> {
    const current = () => run === this.generation;
    const ops = this.ops;
    if (previous === undefined || previous === open) {
      await ops.setMinSize(open ? wideWidth : narrowWidth, minHeight);
      return;
    }
    if (await ops.isMaximized()) {
      if (!current()) return;
      await ops.unmaximize();
    }
    if (!current()) return;
    if (!open) await ops.setMinSize(narrowWidth, minHeight);
    const size = await ops.innerSize();
    if (!current()) return;
    await ops.setSize(open ? Math.max(wideWidth, size.width) : narrowWidth, Math.max(minHeight, size.height));
    if (open && current()) await ops.setMinSize(wideWidth, minHeight);
  }
}

/**
 * Runs the sizing rule for the life of the component (the window): one sizer
 * that remembers the last state, fed every change of the open layer (a
 * switch from one layer to another too). Only where there is a window.
 */
export function useWindowSizing<L>(
  layer: L | null,
  fail: (message: string) => void,
  ops: WindowOps | null = platform().window,
): void {
  const sizer = useRef<WindowSizer | null>(null);
  useEffect(() => {
    if (!ops) return;
    const created = new WindowSizer(ops, fail);
    sizer.current = created;
    return () => {
      created.dispose();
      sizer.current = null;
    };
  }, [ops, fail]);
  useEffect(() => {
    sizer.current?.layersChanged(layer !== null);
  }, [layer]);
}

// Resizes the host window when a side layer opens or closes: narrow (520)
// for the counter alone, at least 1040 × 640 beside a layer.
import { useEffect, useRef } from "react";
import { invoke, isInsideHost } from "../core/host";

export const narrowWidth = 520;
export const wideWidth = 1040;
export const minHeight = 640;
export const sizingDelayMs = 40;

export interface WindowOps {
  setMinSize(width: number, height: number): Promise<void>;
  setSize(width: number, height: number): Promise<void>;
  /** Logical inner size. */
  innerSize(): Promise<{ width: number; height: number }>;
  isMaximized(): Promise<boolean>;
  unmaximize(): Promise<void>;
}

export const hostWindow: WindowOps = {
  setMinSize: async (width, height) => void (await invoke("window_set_min_size", { width, height })),
  setSize: async (width, height) => void (await invoke("window_set_size", { width, height })),
  async innerSize() {
    const [size, scale] = await Promise.all([invoke("window_inner_size"), invoke("window_scale_factor")]);
    return { width: size.width / scale, height: size.height / scale };
  },
  isMaximized: () => invoke("window_is_maximized"),
  unmaximize: async () => void (await invoke("window_unmaximize")),
};

/** Before a layer opens: at least 1040 wide, and that as the minimum. */
export async function prepareWideWindow(ops: WindowOps = hostWindow): Promise<void> {
  if (!isInsideHost()) return;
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
        if (run === this.generation) this.fail(`Gagal mengubah ukuran jendela: ${errorText(error)}`);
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

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * Runs the sizing rule for the life of the component (the window): one sizer
 * that remembers the last state, fed every change of `open`. Only inside the host.
 */
export function useWindowSizing(open: boolean, fail: (message: string) => void, ops: WindowOps = hostWindow): void {
  const sizer = useRef<WindowSizer | null>(null);
  useEffect(() => {
    if (!isInsideHost()) return;
    const created = new WindowSizer(ops, fail);
    sizer.current = created;
    return () => {
      created.dispose();
      sizer.current = null;
    };
  }, [ops, fail]);
  useEffect(() => {
    sizer.current?.layersChanged(open);
  }, [open]);
}

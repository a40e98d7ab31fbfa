import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ShellContext } from "../shell/context";
import { createShell } from "../shell/shellStore";
import { BarcodeScanner } from "./BarcodeScanner";
import { counterOf } from "./counter";

// The camera and the decoder are the browser's; here they are stand-ins that
// report what the dialog did with them.
const camera = vi.hoisted(() => ({
  stopped: 0,
  controlsStopped: 0,
  found: null as ((code: string) => void) | null,
  failure: null as unknown,
}));
vi.mock("./camera", async (original) => ({
  ...(await original<typeof import("./camera")>()),
  openCamera: async () => {
    if (camera.failure) throw camera.failure;
    return { getTracks: () => [{ stop: () => (camera.stopped += 1) }] };
  },
  decodeFrames: async (_stream: unknown, _video: unknown, found: (code: string) => void) => {
    camera.found = found;
    return { stop: () => (camera.controlsStopped += 1) };
  },
}));

afterEach(() => {
  cleanup();
  Object.assign(camera, { stopped: 0, controlsStopped: 0, found: null, failure: null });
});

function open() {
  const shell = createShell();
  shell.actions.openDialog("barcodeScanner");
  render(
    <ShellContext.Provider value={shell}>
      <BarcodeScanner />
    </ShellContext.Provider>,
  );
  return shell;
}

describe("the scanner dialog", () => {
  it("the first code ends the scan: dialog closed, code in the search box, notice, camera stopped; later codes are ignored", async () => {
    const shell = open();
    await vi.waitFor(() => expect(camera.found).not.toBeNull());
    act(() => {
      camera.found?.("8991000000072");
      camera.found?.("8991000000140");
    });
    expect(shell.store.getState().dialogs).not.toContain("barcodeScanner");
    expect(counterOf(shell).store.getState().searchText).toBe("8991000000072");
    expect(shell.notice.getState().text).toBe("Barcode terbaca: 8991000000072");
    expect([camera.stopped, camera.controlsStopped]).toEqual([1, 1]);
  });

  it("closing stops the camera; a refused permission shows its text", async () => {
    open();
    await vi.waitFor(() => expect(camera.found).not.toBeNull());
    cleanup();
    expect([camera.stopped, camera.controlsStopped]).toEqual([1, 1]);

    camera.failure = Object.assign(new Error(""), { name: "NotAllowedError" });
    open();
    expect(
      await screen.findByText("Izin kamera ditolak. Izinkan kamera untuk Sarivo POS melalui pengaturan sistem."),
    ).toBeInTheDocument();
  });
});

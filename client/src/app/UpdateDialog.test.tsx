import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, removeFakeHost } from "../core/testing/fakeHost";
import { App } from "./App";
import { startClientAgain } from "../core/testing/freshClient";

/** A host without a stored session whose updater offers `offer` and reports progress as told. */
function host(offer: Record<string, unknown> | null) {
  let emit: (event: string, payload: unknown) => void = () => undefined;
  const release = { install: (): void => undefined };
  const fake = installFakeHost((command) => {
    switch (command) {
      case "automatic_updates_supported":
        return true;
      case "updater_check":
        return offer;
      case "updater_download_and_install":
        return new Promise<null>((resolve) => {
          release.install = () => resolve(null);
        });
      case "app_version":
        return "0.1.20";
      case "sql_select":
        return [];
      default:
        return null;
    }
  });
  emit = fake.emit;
  return { emit: (e: string, p: unknown) => emit(e, p), release, calls: fake.calls };
}

beforeEach(() => {
  localStorage.clear();
  startClientAgain();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
});

describe("the update offer", () => {
  it("shows over the sign-in view; the progress says 'Mohon tunggu' until the size is known; Nanti drops it", async () => {
    const fake = host({ version: "0.2.0", currentVersion: "0.1.20", notes: "Perbaikan struk." });
    render(<App />);
    expect(await screen.findByRole("alertdialog", { name: "Pembaruan tersedia" })).toBeInTheDocument();
    expect(screen.getByText("Perbaikan struk.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Update sekarang" }));
    expect(await screen.findByText("Mohon tunggu")).toBeInTheDocument();
    act(() => fake.emit("updater-progress", { event: "Started", contentLength: 200 }));
    act(() => fake.emit("updater-progress", { event: "Progress", chunkLength: 50 }));
    expect(await screen.findByText("25%")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Nanti" })).toBeDisabled();
    await act(async () => {
      fake.release.install();
      await vi.waitFor(() => expect(fake.calls.some((c) => c.command === "process_restart")).toBe(true));
    });
    fireEvent.click(screen.getByRole("button", { name: "Nanti" }));
    expect(screen.queryByRole("alertdialog", { name: "Pembaruan tersedia" })).not.toBeInTheDocument();
  });

  it("without an update nothing is shown", async () => {
    host(null);
    render(<App />);
    await screen.findByRole("button", { name: "Masuk ke POS" });
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(screen.queryByRole("alertdialog", { name: "Pembaruan tersedia" })).not.toBeInTheDocument();
  });
});

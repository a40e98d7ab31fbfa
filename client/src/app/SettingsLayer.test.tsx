import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { removeFakeHost } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { ShellContext } from "../shell/context";
import { SettingsLayer } from "./SettingsLayer";
import { createShell } from "../shell/shellStore";

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  removeFakeHost();
});

function open() {
  installFakeStore();
  const shell = createShell();
  shell.store.setState({ appVersion: "0.1.20" });
  render(
    <ShellContext.Provider value={shell}>
      <SettingsLayer opening={1} />
    </ShellContext.Provider>,
  );
  return shell;
}

describe("the settings layer", () => {
  it("stores the add mode, the paper and the theme at once", () => {
    const shell = open();
    fireEvent.click(screen.getByRole("button", { name: /Tampilkan edit produk/ }));
    expect(localStorage.getItem("sarivo-pos-add-product-mode")).toBe("edit");
    expect(screen.getByRole("button", { name: /Tampilkan edit produk/ })).toHaveAttribute("aria-pressed", "true");
    fireEvent.change(screen.getByRole("combobox", { name: "Ukuran kertas struk" }), { target: { value: "80" } });
    expect(localStorage.getItem("sarivo-receipt-paper")).toBe("80");
    fireEvent.change(screen.getByRole("combobox", { name: /Tema tampilan/ }), { target: { value: "dark" } });
    expect([localStorage.getItem("sarivo-pos-theme"), shell.store.getState().themeMode]).toEqual(["dark", "dark"]);
  });

  it("lists the hotkeys in order, shows the version, and the drawer test needs a printer", () => {
    open();
    const caps = within(screen.getByText("Hotkey kasir").parentElement as HTMLElement)
      .getAllByRole("term")
      .map((t) => t.textContent);
    expect(caps.slice(0, 3)).toEqual(["F1", "↑ / ↓ + Enter", "F2"]);
    expect(caps.at(-1)).toBe("Esc");
    expect(caps).toHaveLength(18);
    expect(screen.getByText("v0.1.20")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Tes drawer" })).toBeDisabled();
  });
});

describe("the cameras listed when the layer opens", () => {
  const realMedia = Object.getOwnPropertyDescriptor(navigator, "mediaDevices");
  afterEach(() => {
    if (realMedia) Object.defineProperty(navigator, "mediaDevices", realMedia);
    else delete (navigator as { mediaDevices?: unknown }).mediaDevices;
  });
  const withMedia = (media: unknown) => Object.defineProperty(navigator, "mediaDevices", { value: media, configurable: true });
  const camera = { kind: "videoinput", deviceId: "cam-1", label: "Kamera depan" };

  it.each([
    ["no device listing in the web view", undefined, "Daftar kamera tidak didukung oleh WebView pada perangkat ini."],
    ["no camera", { enumerateDevices: async () => [] }, "Kamera tidak ditemukan. Pastikan kamera atau OBS Virtual Camera aktif."],
    ["a failing listing", { enumerateDevices: () => Promise.reject(new Error("bus error")) }, "Gagal membaca kamera: bus error"],
    ["a camera", { enumerateDevices: async () => [camera] }, ""],
  ])("%s: the notice says so, never asking for the camera", async (_name, media, notice) => {
    const getUserMedia = vi.fn();
    withMedia(media === undefined ? undefined : { ...media, getUserMedia });
    const shell = open();
    await waitFor(() => expect(shell.notice.getState().text).toBe(notice));
    if (notice === "") await screen.findByRole("option", { name: "Kamera depan" });
    expect(getUserMedia).not.toHaveBeenCalled();
  });
});

import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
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

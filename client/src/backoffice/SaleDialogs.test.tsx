import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshToken, removeFakeHost, reply } from "../core/testing/fakeHost";
import { installFakeStore } from "../core/testing/fakeStore";
import { appParts } from "../app/parts";
import { ShellContext } from "../shell/context";
import { DialogStack } from "../shell/DialogStack";
import { useKeyTable } from "../shell/keyboard";
import { PartsContext } from "../shell/parts";
import { createShell, shellCommands, type Shell } from "../shell/shellStore";
import { salesHistoryOf } from "./salesHistory";
import { SalesLayer } from "./SalesLayer";
import { startClientAgain } from "../core/testing/freshClient";

/** The dialogs with the window's key table, as the shell draws them. */
function Dialogs({ shell }: { shell: Shell }) {
  useKeyTable(shell);
  useEffect(() => shell.actions.registerCommands(shellCommands(shell)), [shell]);
  return (
    <ShellContext.Provider value={shell}>
      <PartsContext.Provider value={appParts}>
        <DialogStack />
      </PartsContext.Provider>
    </ShellContext.Provider>
  );
}

const settled = { id: 41, reference_no: "SALE-41", grand_total: 50000, paid: 50000, balance: 0, payment_status: "paid" };

beforeEach(() => {
  localStorage.clear();
  startClientAgain();
});
afterEach(() => {
  cleanup();
  removeFakeHost();
});

describe("sale detail", () => {
  it("stays open while it loads, then takes the focus and answers Ctrl+P, Ctrl+S and Ctrl+B from it", async () => {
    let release: (() => void) | null = null;
    let shareAnswer: (() => void) | null = null;
    const host = installFakeStore({
      routes: {
        "GET /go-api/pos/register-summary": () => reply(200, { has_open_register: true }),
        "GET /go-api/sales/41/detail": () =>
          new Promise((r) => (release = () => r(reply(200, { success: true, data: { inv: settled, rows: [], payments: [] } })))),
        "GET /go-api/sales/41/invoice-url": () =>
          new Promise((r) => (shareAnswer = () => r(reply(200, { success: true, data: { invoice_url: "https://t/i/41" } })))),
      },
    });
    const shell = createShell();
    shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
    render(<Dialogs shell={shell} />);
    const area = salesHistoryOf(shell);
    act(() => {
      void area.openDetail(41);
    });
    await screen.findByText("Memuat detail transaksi…");
    await vi.waitFor(() => expect(release).not.toBeNull());

    // Loading: Escape and the backdrop leave it open.
    fireEvent.keyDown(window, { key: "Escape" });
    const backdrop = document.querySelector('[data-dialog="saleDetail"]') as HTMLElement;
    fireEvent.click(backdrop);
    expect(shell.store.getState().dialogs).toContain("saleDetail");

    await act(async () => release?.());
    const card = await screen.findByRole("dialog", { name: "Detail Penjualan" });
    await vi.waitFor(() => expect(document.activeElement).toBe(card));

    // Ctrl+P prints from the card (no printer chosen here: it says so).
    fireEvent.keyDown(card, { key: "p", ctrlKey: true });
    expect(shell.notice.getState().text).toBe("Pilih printer pada Pengaturan POS terlebih dahulu.");
    // Ctrl+B on a settled sale says so.
    fireEvent.keyDown(card, { key: "b", ctrlKey: true });
    expect(shell.notice.getState().text).toBe("Penjualan ini sudah lunas.");
    // One share at a time.
    fireEvent.keyDown(card, { key: "s", ctrlKey: true });
    await vi.waitFor(() => expect(shareAnswer).not.toBeNull());
    fireEvent.keyDown(card, { key: "s", ctrlKey: true });
    expect(host.sent("/go-api/sales/41/invoice-url")).toHaveLength(1);
    await act(async () => shareAnswer?.());

    // Loaded, Escape closes it.
    fireEvent.keyDown(card, { key: "Escape" });
    await vi.waitFor(() => expect(shell.store.getState().dialogs).not.toContain("saleDetail"));
  });
});

describe("sales list", () => {
  it("answers Up, Down and Enter when the list itself has the focus; Enter on a row's button is the button's", async () => {
    const rows = [
      { id: 41, reference_no: "SALE-41", customer: "Warung Budi", grand_total: 50000, paid: 50000, payment_status: "paid" },
      { id: 42, reference_no: "SALE-42", customer: "Toko Rahmat", grand_total: 70000, paid: 0, payment_status: "due" },
    ];
    const host = installFakeStore({
      routes: {
        "GET /go-api/pos/register-summary": () => reply(200, { has_open_register: true }),
        "GET /go-api/sales": () => reply(200, { data: rows }),
        "GET /go-api/sales/42/detail": () => reply(200, { success: true, data: { inv: rows[1], rows: [], payments: [] } }),
      },
    });
    const shell = createShell();
    shell.actions.setSession({ host: "https://t", token: "x", accessToken: freshToken() });
    render(
      <ShellContext.Provider value={shell}>
        <SalesLayer opening={1} />
      </ShellContext.Provider>,
    );
    const list = await screen.findByRole("list", { name: "Daftar penjualan" });
    list.focus();
    fireEvent.keyDown(list, { key: "ArrowDown" });
    fireEvent.keyDown(screen.getByRole("button", { name: "Bagikan SALE-41" }), { key: "Enter" });
    expect(host.sent("/go-api/sales/41/detail")).toHaveLength(0);
    fireEvent.keyDown(list, { key: "Enter" });
    await vi.waitFor(() => expect(host.sent("/go-api/sales/42/detail")).toHaveLength(1));
    expect(shell.store.getState().dialogs).toContain("saleDetail");
  });
});
